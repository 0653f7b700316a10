/*
 * Keeps a registry hive in a SQLite database: keys form a tree through parent ids under a root row
 * with id 1, and values are rows keyed by key id and name, with names compared without ASCII case.
 * Open without create only connects to an existing file, falling back to read-only, and probes for
 * the root. With create it makes the folder, connects, switches to WAL and builds the schema,
 * moving a corrupt file aside and trying once more. Each operation prepares a fresh Statement, and
 * only the first failure on a hive is logged, through Fail.
 */
#include "platform/registry_hive.h"

#include <unistd.h>

#include <cstdio>

#include "foundation/log.h"
#include "foundation/path.h"
#include "platform/file_system.h"

namespace {

// While another connection holds a lock, SQLite retries for up to 10 seconds before reporting
// busy.
constexpr int kBusyTimeoutMs = 10000;

// Names compare with SQLite's NOCASE (ASCII letters) and keep their case.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB,"
    "  PRIMARY KEY(key, name)) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO keys(id, parent, name) VALUES(1, 0, '');";

// A prepared statement that finalises itself.
class Statement {
 public:
  // A preparation error stays in rc_. Every later Bind and Step then does nothing and passes that
  // error on, so a chained call reports the first failure.
  Statement(sqlite3* db, const char* sql) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  int rc() const { return rc_; }
  Statement& Bind(int i, int64_t v) {
    if (ok())
      rc_ = sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& Bind(int i, std::string_view v) {
    if (ok())
      rc_ = sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return ok() ? sqlite3_step(stmt_) : rc_; }
  int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  int Type(int col) { return sqlite3_column_type(stmt_, col); }
  std::string Text(int col) {
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    // The byte count is read after the text pointer. A NULL column gives an empty string.
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, col))
             : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

bool IsCorruption(int rc) {
  // Extended result codes are on, so the primary code sits in the low byte: SQLITE_CORRUPT_VTAB,
  // 267, masks to 11, which is SQLITE_CORRUPT.
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

void FillValue(Statement& s, int type_col, int data_col, RegValue* value) {
  // The stored type is taken as it is: REG_DWORD data comes from the integer column, and every
  // other type is read as text.
  value->type = static_cast<RegType>(s.Int(type_col));
  value->text.clear();
  value->dword = 0;
  if (value->type == kRegDword)
    value->dword = static_cast<uint32_t>(s.Int(data_col));
  else
    value->text = s.Text(data_col);
}

}  // namespace

RegistryHive::~RegistryHive() {
  sqlite3_close_v2(db_);
}

std::shared_ptr<RegistryHive> RegistryHive::Connect(const std::string& path, bool create, int* rc) {
  // NOFOLLOW refuses a path that is a symbolic link.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;
  if (create)
    flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  *rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (*rc != SQLITE_OK && !create) {
    // A user may read the machine hive without being allowed to write it.
    sqlite3_close_v2(db);
    db = nullptr;
    *rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  }
  if (*rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  // The WAL files stay when the last writer closes, so that users who may
  // read the machine hive but not write its folder can still open it.
  int persist = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  return std::shared_ptr<RegistryHive>(new RegistryHive(db, path));
}

bool RegistryHive::InitSchema(int* rc) {
  // WAL lets readers go on while another process writes.
  *rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
  if (*rc != SQLITE_OK)
    return false;
  *rc = sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
  if (*rc != SQLITE_OK)
    return false;
  *rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
  if (*rc != SQLITE_OK) {
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    return false;
  }
  *rc = sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
  return *rc == SQLITE_OK;
}

std::shared_ptr<RegistryHive> RegistryHive::Open(const std::string& path, bool create) {
  if (path.empty())
    return nullptr;
  if (!create) {
    // Reading never creates a file: a missing hive is simply absent and is not logged.
    if (!FileExists(path))
      return nullptr;
    int rc = SQLITE_OK;
    std::shared_ptr<RegistryHive> hive = Connect(path, false, &rc);
    if (!hive) {
      LOG_ERROR("[ERROR] registry, open hive=[%s] failed, err=[%s].", path.c_str(),
                sqlite3_errstr(rc));
      return nullptr;
    }
    // Probes for the root row the schema inserts, to tell a usable hive from an empty file.
    Statement probe(hive->db_, "SELECT 1 FROM keys WHERE id=1;");
    // rc is the step result, while probe.rc() stays the preparation result. Only a preparation
    // SQLITE_ERROR without corruption, as for a missing table, goes unlogged. Any other failure,
    // including a hive without its root row, is logged through Fail.
    rc = probe.Step();
    if (rc == SQLITE_ROW)
      return hive;
    // A database without our tables (a file just being created) reads as
    // empty without complaint.
    if ((probe.rc() & 0xff) != SQLITE_ERROR || IsCorruption(rc))
      hive->Fail(rc, "open");
    return nullptr;
  }

  // The folder chain is made with mode 0755 before connecting, since SQLite does not create
  // folders.
  if (!CreateFolderChain(FolderOf(path), 0755))
    return nullptr;
  // Two attempts: a corrupt file found by the first is moved aside, so the second builds a fresh
  // hive.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int rc = SQLITE_OK;
    std::shared_ptr<RegistryHive> hive = Connect(path, true, &rc);
    if (hive && hive->InitSchema(&rc))
      return hive;
    // Failures other than corruption, such as a busy or unreadable file, end the open at once.
    if (!IsCorruption(rc)) {
      LOG_ERROR("[ERROR] registry, open hive=[%s] failed, err=[%s].", path.c_str(),
                sqlite3_errstr(rc));
      return nullptr;
    }
    // The connection is closed before the file is renamed.
    hive.reset();
    std::string aside = path + ".corrupt";
    LOG_ERROR("[ERROR] registry, hive=[%s] is corrupt, moved to [%s].", path.c_str(),
              aside.c_str());
    // An earlier .corrupt file is replaced. The old -wal and -shm files are removed too, so the
    // new database does not pick up the moved file's journal.
    rename(path.c_str(), aside.c_str());
    unlink((path + "-wal").c_str());
    unlink((path + "-shm").c_str());
  }
  // Reached when the freshly created file is reported corrupt as well.
  return nullptr;
}

bool RegistryHive::Fail(int rc, const char* what) {
  // Only the first failure per hive object is logged, so a repeating error is reported once.
  if (!reported_) {
    reported_ = true;
    LOG_ERROR("[ERROR] registry, hive=[%s] %s failed, err=[%s].", path_.c_str(), what,
              sqlite3_errstr(rc));
  }
  // Always false, so callers can return Fail(...) directly as their result.
  return false;
}

bool RegistryHive::FindChild(int64_t parent, std::string_view name, int64_t* id) {
  Statement s(db_, "SELECT id FROM keys WHERE parent=?1 AND name=?2;");
  s.Bind(1, parent).Bind(2, name);
  int rc = s.Step();
  if (rc == SQLITE_ROW) {
    *id = s.Int(0);
    return true;
  }
  // No row is a plain miss and is not logged.
  return rc == SQLITE_DONE ? false : Fail(rc, "read");
}

bool RegistryHive::CreateChild(int64_t parent, std::string_view name, int64_t* id) {
  // Inserts only under an existing parent, and does nothing for a name already present in any
  // case. The FindChild after it returns the id, new or old, and fails when the parent is missing.
  Statement s(db_,
              "INSERT INTO keys(parent, name) SELECT ?1, ?2 "
              "WHERE EXISTS(SELECT 1 FROM keys WHERE id=?1) "
              "ON CONFLICT(parent, name) DO NOTHING;");
  s.Bind(1, parent).Bind(2, name);
  int rc = s.Step();
  if (rc != SQLITE_DONE)
    return Fail(rc, "write");
  return FindChild(parent, name, id);
}

bool RegistryHive::ChildAt(int64_t parent, uint32_t index, std::string* name) {
  // A key never lists itself among its children, even a row whose parent is its own id. Sorting by
  // the NOCASE name keeps the order fixed between calls, so index 0, 1, 2 walks the children one
  // by one.
  Statement s(db_,
              "SELECT name FROM keys WHERE parent=?1 AND id<>?1 ORDER BY name LIMIT 1 OFFSET ?2;");
  s.Bind(1, parent).Bind(2, static_cast<int64_t>(index));
  int rc = s.Step();
  if (rc == SQLITE_ROW) {
    *name = s.Text(0);
    return true;
  }
  return rc == SQLITE_DONE ? false : Fail(rc, "read");
}

bool RegistryHive::ValueAt(int64_t key, uint32_t index, std::string* name, RegValue* value) {
  Statement s(db_,
              "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY name LIMIT 1 OFFSET ?2;");
  s.Bind(1, key).Bind(2, static_cast<int64_t>(index));
  int rc = s.Step();
  if (rc == SQLITE_ROW) {
    *name = s.Text(0);
    FillValue(s, 1, 2, value);
    return true;
  }
  return rc == SQLITE_DONE ? false : Fail(rc, "read");
}

bool RegistryHive::ReadValue(int64_t key, std::string_view name, RegValue* value) {
  Statement s(db_, "SELECT type, data FROM vals WHERE key=?1 AND name=?2;");
  s.Bind(1, key).Bind(2, name);
  int rc = s.Step();
  if (rc == SQLITE_ROW) {
    FillValue(s, 0, 1, value);
    return true;
  }
  return rc == SQLITE_DONE ? false : Fail(rc, "read");
}

bool RegistryHive::WriteValue(int64_t key, std::string_view name, const RegValue& value) {
  // An existing value keeps the name as first written.
  Statement s(db_,
              "INSERT INTO vals(key, name, type, data) SELECT ?1, ?2, ?3, ?4 "
              "WHERE EXISTS(SELECT 1 FROM keys WHERE id=?1) "
              "ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data;");
  // A DWORD is bound as a zero-extended integer; every other type binds its text. An unknown key
  // inserts nothing, so sqlite3_changes is 0 and the result is false. An update of an existing
  // value counts as a change.
  s.Bind(1, key).Bind(2, name).Bind(3, static_cast<int64_t>(value.type));
  if (value.type == kRegDword)
    s.Bind(4, static_cast<int64_t>(value.dword));
  else
    s.Bind(4, std::string_view(value.text));
  int rc = s.Step();
  if (rc != SQLITE_DONE)
    return Fail(rc, "write");
  return sqlite3_changes(db_) > 0;
}

bool RegistryHive::DeleteValue(int64_t key, std::string_view name) {
  Statement s(db_, "DELETE FROM vals WHERE key=?1 AND name=?2;");
  s.Bind(1, key).Bind(2, name);
  int rc = s.Step();
  if (rc != SQLITE_DONE)
    return Fail(rc, "write");
  // False when no such value existed.
  return sqlite3_changes(db_) > 0;
}

bool RegistryHive::DeleteTree(int64_t key) {
  // The root row is never deleted.
  if (key == kRootId)
    return false;
  // Values and keys go in one transaction, so a failure leaves both as they were.
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK)
    return Fail(rc, "write");
  // t collects the key and all its descendants: with key 5, child 7 and grandchild 9 it holds 5, 7
  // and 9. Values are deleted first, while the key rows the query walks still exist.
  const char* kTree =
      "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL "
      "SELECT keys.id FROM keys JOIN t ON keys.parent=t.id) ";
  std::string values = std::string(kTree) + "DELETE FROM vals WHERE key IN t;";
  std::string keys = std::string(kTree) + "DELETE FROM keys WHERE id IN t;";
  Statement a(db_, values.c_str());
  rc = a.Bind(1, key).Step();
  int changed = 0;
  if (rc == SQLITE_DONE) {
    Statement b(db_, keys.c_str());
    rc = b.Bind(1, key).Step();
    // Counts the keys removed. It is 0 when the key was already gone, which makes the result false
    // even though the transaction commits.
    changed = sqlite3_changes(db_);
  }
  if (rc != SQLITE_DONE) {
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    return Fail(rc, "write");
  }
  rc = sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
  // A failed COMMIT is rolled back so the connection does not stay inside the transaction.
  if (rc != SQLITE_OK) {
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    return Fail(rc, "write");
  }
  return changed > 0;
}
