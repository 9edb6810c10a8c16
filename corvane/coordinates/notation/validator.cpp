// GCC 12 reports a false "may be used uninitialized" inside <regex>'s compiler when built with
// the sanitizers; the pattern objects are fully built by the library itself.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "corvane/coordinates/notation/validator.h"

namespace velk::corvane {

// Starts with an empty pattern, which regex_match accepts only for empty text, and with no
// matcher.
Validator::Validator() : pattern_(L"") {}

void Validator::Normalize(BSTR*) {}

void Validator::SetPattern(std::wstring text, std::unique_ptr<SequenceMatcher> matcher) {
  // The temporary is built first, so a malformed pattern throws from the wregex constructor before
  // any member changes.
  pattern_ = std::wregex(text);
  matcher_ = std::move(matcher);
  patternText_ = std::move(text);
}

void Validator::Store(BSTR* text, const std::wstring& value) {
  BSTR fresh = AllocBstr(value);
  SysFreeString(*text);
  *text = fresh;
}

bool Validator::Prepare(std::wstring& text) {
  subMatches_.clear();
  match_ = std::wsmatch();
  // Previous results are cleared first, so a failed check leaves no stale sub-matches.
  std::size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text.size() <= kMaxTextLength;
}

bool Validator::Validate(std::wstring text) {
  if (!matcher_) return ValidateWithPattern(std::move(text));
  if (!Prepare(text)) return false;
  // The matcher fills subMatches_ directly, without going through match_.
  return matcher_->Match(text, subMatches_);
}

bool Validator::ValidateWithPattern(std::wstring text) {
  if (!Prepare(text)) return false;
  // Kept in a member because match_ holds iterators into the matched string.
  lastText_ = std::move(text);
  if (!std::regex_match(lastText_, match_, pattern_)) return false;
  subMatches_.reserve(match_.size());
  for (std::size_t i = 0; i < match_.size(); ++i)
    subMatches_.push_back(match_[i].matched ? match_[i].str() : std::wstring());
  return true;
}

}  // namespace velk::corvane
