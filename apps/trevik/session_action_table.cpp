/*
 * Keeps two name-keyed tables, one of session actions and one of print targets, filled by
 * SessionActions objects during static initialization and read by the lookups. Also holds the
 * argument parsers, which report bad input by throwing SessionError through FailLine.
 */
#include "apps/trevik/session_action_table.h"

#include "apps/trevik/session_script.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "platform/com/text.h"

namespace trevik {

namespace {

using Table = std::map<std::string, SessionActionEntry>;

// A function-local static is constructed on first use, so a SessionActions object in another file
// can add to it during static initialization whatever the order of initialization between files.
Table& Actions() {
  static Table table;
  return table;
}
Table& PrintTargets() {
  static Table table;
  return table;
}

void Add(Table& table, const SessionActionEntry& entry, const char* kind) {
  // emplace keeps the first entry and returns false on a repeated name, and the program then
  // aborts.
  if (!table.emplace(entry.name, entry).second) {
    std::fprintf(stderr, "trevik: the session %s '%s' is registered twice\n", kind, entry.name);
    std::abort();
  }
}

const SessionActionEntry* Find(const Table& table, const std::string& name) {
  auto it = table.find(name);
  // Pointers into a std::map stay valid when later entries are inserted.
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

void FailLine(std::wstring message) { throw SessionError{std::move(message)}; }

bool ParseInt(const std::wstring& s, long long* v) {
  try {
    std::size_t used = 0;
    *v = std::stoll(s, &used, 10);
    // Trailing text is refused: for "12x", stoll parses 12 with used at 2, not 3, so the result is
    // false. The catch takes both invalid_argument and out_of_range, since both derive from
    // logic_error.
    return used == s.size();
  } catch (const std::logic_error&) {
    return false;
  }
}

const std::wstring& ArgOrMissing(const std::vector<std::wstring>& args, std::size_t i,
                                 const wchar_t* what) {
  if (args.size() <= i) FailLine(std::wstring(L"missing ") + what);
  return args[i];
}

double ParseNumber(const std::wstring& s, const wchar_t* what) {
  double v = 0.0;
  if (ParseScriptNumber(s, &v)) return v;
  // FailLine never returns, so no value is needed after it.
  FailLine(std::wstring(what) + L" must be a number, not " + s);
}

LONG ParseLong(const std::wstring& s, const wchar_t* what) {
  double v = ParseNumber(s, what);
  // "2.5" fails the floor test and "3e9" fails the bound. Staying within 1e9 keeps the value
  // inside a 32-bit LONG.
  if (v != std::floor(v) || std::fabs(v) > 1e9)
    FailLine(std::wstring(what) + L" must be a whole number, not " + s);
  return static_cast<LONG>(v);
}

std::wstring Number(double v) { return FormatScriptNumber(v, 6); }

const std::wstring& SessionLine::Arg(std::size_t i, const wchar_t* what) const {
  if (args.size() <= i) FailLine(velk::FromUtf8(action) + L" needs " + what);
  return args[i];
}

long long SessionLine::Int(std::size_t i, const wchar_t* what) const {
  long long v = 0;
  if (!ParseInt(Arg(i, what), &v))
    FailLine(velk::FromUtf8(action) + L": " + what + L" must be a number");
  return v;
}

SessionActions::SessionActions(std::initializer_list<SessionActionEntry> actions,
                               std::initializer_list<SessionActionEntry> printTargets) {
  for (const SessionActionEntry& e : actions) Add(Actions(), e, "action");
  for (const SessionActionEntry& e : printTargets) Add(PrintTargets(), e, "print target");
}

const SessionActionEntry* FindSessionAction(const std::string& name) {
  return Find(Actions(), name);
}

const SessionActionEntry* FindPrintTarget(const std::string& name) {
  return Find(PrintTargets(), name);
}

std::vector<std::string> PrintTargetNames() {
  std::vector<std::string> names;
  // The map iterates in key order, so the names come out sorted.
  for (const auto& [name, entry] : PrintTargets()) names.push_back(name);
  return names;
}

}  // namespace trevik
