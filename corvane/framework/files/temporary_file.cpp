/*
 * Hands out temporary names made of up to three prefix characters and a hexadecimal number, each
 * claimed in a folder. A process-wide counter, seeded from the steady clock, gives the numbers in
 * turn. The constructor tries names from it until the claim reports one held and skips names
 * reported taken. It raises a COM error when the folder cannot be marked or every attempt is
 * taken.
 */
#include "corvane/framework/files/temporary_file.h"

#include <atomic>
#include <chrono>
#include <cwchar>

#include "platform/com/unknown.h"

namespace velk::corvane {

namespace {

// The next number of the service, from a position the clock chooses.
std::wstring NextNumber() {
  // Seeded once per process from the clock's low 16 bits; the atomic increment keeps concurrent
  // constructors from drawing the same position.
  static std::atomic<unsigned> counter{
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFF)};
  return TemporaryNameNumber(counter++);
}

std::wstring WithSeparator(std::wstring folder) {
  // Only a non-empty folder without a trailing separator gets "/" appended; an empty folder stays
  // empty.
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
  return folder;
}

}  // namespace

std::wstring TemporaryNameNumber(unsigned position) {
  wchar_t number[16];
  // Positions wrap every 0xFFFF: 0 gives "1", 0xFFFE gives "FFFF" and 0xFFFF gives "1" again, so
  // the number is never 0 and always fits the buffer.
  std::swprintf(number, 16, L"%X", position % 0xFFFFu + 1u);
  return number;
}

TemporaryNameClaim::TemporaryNameClaim(const std::wstring& folder, std::wstring_view prefix) {
  folder_ = WithSeparator(folder);
  const std::wstring letters(prefix.substr(0, 3));
  // 0x10000 attempts outnumber the 0xFFFF distinct numbers, so ending the loop means every number
  // for this prefix came back taken.
  for (unsigned attempt = 0; attempt < 0x10000u; ++attempt) {
    std::wstring name = letters + NextNumber();
    switch (claim_.TryClaim(folder, {name})) {
      case host::NameClaim::Outcome::kHeld:
        name_ = std::move(name);
        marker_ = folder_ + name_ + L".claim";
        return;
      case host::NameClaim::Outcome::kTaken: continue;
      // A name neither held nor taken means the folder could not be marked, and no other name
      // would mend that.
      case host::NameClaim::Outcome::kUnmarked:
        ThrowComError(E_FAIL, L"Cannot create a temporary file in " + folder);
    }
  }
  ThrowComError(E_FAIL, L"No free temporary file name in " + folder);
}

void TemporaryNameClaim::Release() { claim_.Release(); }

}  // namespace velk::corvane
