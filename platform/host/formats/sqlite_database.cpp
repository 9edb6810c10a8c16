/*
 * Thin wrappers over the SQLite C API. A SqliteStatement prepares its SQL once; when preparing
 * fails its pointer stays null, so binds do nothing, Row gives false and Changes 0. Row keeps each
 * step's result so that Done can tell the end of the rows from an error. SqliteDatabase opens an
 * existing file and prepares a fresh statement for each Run, Pairs or HasTable call, binding the
 * texts to parameters 1, 2 and so on.
 */
#include "platform/host/formats/sqlite_database.h"

#include <sqlite3.h>

namespace velk::host {

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) {
  // On failure SQLite leaves s_ null, which operator bool reports.
  sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr);
}

// Finalizing a null statement is a no-op in SQLite.
SqliteStatement::~SqliteStatement() { sqlite3_finalize(s_); }

SqliteStatement& SqliteStatement::Bind(int i, const char* text) {
  // Length -1 reads up to the terminating NUL; SQLITE_TRANSIENT makes SQLite copy the text.
  if (s_) sqlite3_bind_text(s_, i, text, -1, SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::BindText(int i, std::string_view text) {
  // The explicit size keeps embedded NULs and needs no terminator; SQLITE_STATIC means no copy is
  // made.
  if (s_) sqlite3_bind_text64(s_, i, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  return *this;
}

SqliteStatement& SqliteStatement::BindNull(int i) {
  if (s_) sqlite3_bind_null(s_, i);
  return *this;
}

SqliteStatement& SqliteStatement::BindInteger(int i, std::int64_t value) {
  if (s_) sqlite3_bind_int64(s_, i, value);
  return *this;
}

SqliteStatement& SqliteStatement::BindReal(int i, double value) {
  if (s_) sqlite3_bind_double(s_, i, value);
  return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int i, const void* bytes, std::size_t size) {
  if (s_) sqlite3_bind_blob64(s_, i, bytes, size, SQLITE_STATIC);
  return *this;
}

bool SqliteStatement::Row() {
  if (!s_) return false;
  rc_ = sqlite3_step(s_);
  return rc_ == SQLITE_ROW;
}

bool SqliteStatement::Done() const { return rc_ == SQLITE_DONE; }

int SqliteStatement::Changes() const { return s_ ? sqlite3_changes(sqlite3_db_handle(s_)) : 0; }

// rc_ goes back to 0 so that Done is false until the statement runs to its end again;
// sqlite3_reset leaves the bindings.
void SqliteStatement::Reset() {
  if (s_) sqlite3_reset(s_);
  rc_ = 0;
}

bool SqliteStatement::IsNull(int i) const { return sqlite3_column_type(s_, i) == SQLITE_NULL; }

double SqliteStatement::Real(int i) const { return sqlite3_column_double(s_, i); }

std::int64_t SqliteStatement::Integer(int i) const { return sqlite3_column_int64(s_, i); }

std::string SqliteStatement::Text(int i) const {
  const unsigned char* t = sqlite3_column_text(s_, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

int SqliteStatement::Type(int i) const { return s_ ? sqlite3_column_type(s_, i) : SQLITE_NULL; }

std::string_view SqliteStatement::Bytes(int i) const {
  if (!s_) return {};
  // The pointer is fetched before the byte count, so the count is of the form the pointer holds; a
  // null column gives an empty view.
  const void* bytes = sqlite3_column_type(s_, i) == SQLITE_BLOB ? sqlite3_column_blob(s_, i)
                                                                : sqlite3_column_text(s_, i);
  const int size = sqlite3_column_bytes(s_, i);
  return bytes ? std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
               : std::string_view();
}

SqliteDatabase::SqliteDatabase(const std::string& path) {
  // Without SQLITE_OPEN_CREATE a missing file fails; SQLite can still hand back a handle then,
  // which is closed.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
  } else {
    sqlite3_busy_timeout(db_, 10000);
  }
}

SqliteDatabase::~SqliteDatabase() {
  if (db_) sqlite3_close(db_);
}

bool SqliteDatabase::Exec(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string SqliteDatabase::Error() const {
  return db_ ? sqlite3_errmsg(db_) : "cannot open the database";
}

bool SqliteDatabase::Run(const std::string& sql, const std::vector<std::string>& texts, int* rows) {
  SqliteStatement st(db_, sql);
  if (!st) return false;
  for (std::size_t i = 0; i < texts.size(); ++i) st.Bind(static_cast<int>(i + 1), texts[i].c_str());
  int n = 0;
  while (st.Row()) ++n;
  if (rows) *rows = n;
  // A step that stops on an error gives false here, even if rows were counted.
  return st.Done();
}

std::vector<std::pair<std::string, std::string>> SqliteDatabase::Pairs(
    const std::string& sql, const std::vector<std::string>& texts) {
  std::vector<std::pair<std::string, std::string>> rows;
  SqliteStatement st(db_, sql);
  if (!st) return rows;
  for (std::size_t i = 0; i < texts.size(); ++i) st.Bind(static_cast<int>(i + 1), texts[i].c_str());
  while (st.Row()) rows.emplace_back(st.Text(0), st.Text(1));
  return rows;
}

bool SqliteDatabase::HasTable(const std::string& table) {
  int rows = 0;
  // lower on both sides makes the name match case-insensitive for ASCII letters.
  return Run("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)", {table},
             &rows) &&
         rows > 0;
}

}  // namespace velk::host
