#pragma once
// The thin layer every SQLite user of the preset code goes through: one
// connection object, prepared statements with typed binds and NULL-safe
// reads, a holder that prepares a fixed statement on demand, a scalar query,
// an existence query for schema objects, RAII transactions, and one error
// model in which every non-zero result code becomes an exception whose class
// names the code.
//
// Values never go into SQL text: every statement that carries a value binds
// it. Structure (table and column names) comes from fixed texts only.
//
// Threads: a Database is opened in serialized mode and may be used from
// several threads; SQLite serialises the calls. A Statement belongs to the
// thread that prepared it. Transactions belong to the connection, so writers
// that need one of their own open a connection of their own.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace OX_Sqlite {

class sqlite_exception : public std::runtime_error {
public:
    explicit sqlite_exception(const char* message, int32_t resultCode = 0, int systemError = 0)
        : std::runtime_error(message), code_(resultCode), systemError_(systemError) {}
    // The whole result code it was thrown for (0 when not known).
    int32_t code() const { return code_; }
    // SQLite's primary code (the low byte): SQLITE_BUSY for every busy case.
    int32_t primaryCode() const { return code_ & 0xFF; }
    // The errno of the system call that failed under it (0 when none or not
    // known): ENOSPC tells a full disk from a refused permission.
    int systemError() const { return systemError_; }
    // The disk (or the user's quota) is full.
    bool diskFull() const;

private:
    int32_t code_;
    int systemError_;
};

// One class per primary result code 1..26; thrown only for exactly that
// code (an extended code such as 266 is a plain sqlite_exception).
namespace exceptions {
#define OX_SQLITE_EXCEPTION_CLASS(name)                                                 \
    class name : public sqlite_exception {                                              \
    public:                                                                             \
        explicit name(const char* m, int32_t c = 0, int e = 0) : sqlite_exception(m, c, e) {} \
    };
OX_SQLITE_EXCEPTION_CLASS(error)
OX_SQLITE_EXCEPTION_CLASS(internal)
OX_SQLITE_EXCEPTION_CLASS(perm)
OX_SQLITE_EXCEPTION_CLASS(abort)
OX_SQLITE_EXCEPTION_CLASS(busy)
OX_SQLITE_EXCEPTION_CLASS(locked)
OX_SQLITE_EXCEPTION_CLASS(nomem)
OX_SQLITE_EXCEPTION_CLASS(readonly)
OX_SQLITE_EXCEPTION_CLASS(interrupt)
OX_SQLITE_EXCEPTION_CLASS(ioerr)
OX_SQLITE_EXCEPTION_CLASS(corrupt)
OX_SQLITE_EXCEPTION_CLASS(notfound)
OX_SQLITE_EXCEPTION_CLASS(full)
OX_SQLITE_EXCEPTION_CLASS(cantopen)
OX_SQLITE_EXCEPTION_CLASS(protocol)
OX_SQLITE_EXCEPTION_CLASS(empty)
OX_SQLITE_EXCEPTION_CLASS(schema)
OX_SQLITE_EXCEPTION_CLASS(toobig)
OX_SQLITE_EXCEPTION_CLASS(constraint)
OX_SQLITE_EXCEPTION_CLASS(mismatch)
OX_SQLITE_EXCEPTION_CLASS(misuse)
OX_SQLITE_EXCEPTION_CLASS(nolfs)
OX_SQLITE_EXCEPTION_CLASS(auth)
OX_SQLITE_EXCEPTION_CLASS(format)
OX_SQLITE_EXCEPTION_CLASS(range)
OX_SQLITE_EXCEPTION_CLASS(notadb)
#undef OX_SQLITE_EXCEPTION_CLASS
}  // namespace exceptions

// Throws the class of the table for `code` (chosen by the whole value), with
// SQLite's generic text for the code as message and the errno of the failed
// system call when the caller knows it. Never returns.
[[noreturn]] void throwResultCode(int32_t code, int systemError = 0);

// Formats `format` ("{}" places: the code, then the message) and logs it.
void logResultCode(std::string_view format, int32_t code, const char* message);

// Installs the process's SQLite log callback; must run before the first
// connection is opened (later calls are refused by SQLite and logged), so
// opening a connection installs it too. Idempotent. Codes 283 (WAL
// recovered) and 284 (automatic index) are dropped; every other message is
// logged, from whichever thread SQLite reports it on.
void installLogCallback();

class Database {
public:
    // The open flags: read-write, create, serialized, private cache.
    static constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX |
                                      SQLITE_OPEN_PRIVATECACHE;
    // How long a statement waits for another connection's write lock.
    static constexpr int kBusyTimeoutMs = 3000;

    // Opens (creating when missing) the file. Throws the result-code
    // exception when it cannot be opened.
    explicit Database(const char* path);
    explicit Database(const std::string& path) : Database(path.c_str()) {}
    // With other open flags (a read-only look, a URI).
    Database(const char* path, int flags);

    sqlite3* get() const { return db.get(); }
    const std::shared_ptr<sqlite3>& handle() const { return db; }

    // Runs plain statements (several may be joined with ";"); no values.
    void exec(const char* sql) const;

    // Whether a "table" or "index" named `name` exists. The name may carry
    // a schema ("tagsDB.tagGroups"); the schema must be one of main, temp or
    // tagsDB, else this throws sqlite_exception. Throws when the schema is
    // not attached.
    bool objectExists(const std::string& name, const std::string& type) const;

    // The file of schema "main" ("" for an in-memory database).
    std::string filePath() const;

private:
    std::shared_ptr<sqlite3> db;
};

class Statement {
public:
    Statement(const Database& db, const std::string& sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&&) noexcept = default;
    ~Statement();

    sqlite3_stmt* get() const { return statement; }

    // Binds by 1-based index; a non-zero result throws.
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bindNull(int index);
    Statement& bind(int index, const std::optional<std::string>& text);
    Statement& bind(int index, const std::optional<int64_t>& value);

    // One step: true for a row, false when done; any other result throws.
    bool step();
    // Steps a statement that must finish without rows (an INSERT, UPDATE).
    void run();
    void reset();
    void clearBindings();

    bool isNull(int column) const;
    // NULL reads as `nullValue`.
    int64_t columnInt64(int column, int64_t nullValue = 0) const;
    // NULL reads as ""; embedded zero bytes are kept.
    std::string columnText(int column) const;
    std::optional<std::string> columnOptionalText(int column) const;

private:
    std::shared_ptr<sqlite3> connection;
    sqlite3_stmt* statement = nullptr;
};

// Prepares `sql` on first use and after every release; `cursor` runs over
// parameters (from 1) while binding and over columns (from 0) while reading.
class CachedStatement {
public:
    CachedStatement(const Database& db, const std::string& sqlText) : connection(&db), sql(&sqlText) {}

    CachedStatement& prepare();
    Statement& get() { return *statement; }
    void release() { statement.reset(); }
    bool isPrepared() const { return statement != nullptr; }

    // Binds at the cursor and advances it.
    template <class T>
    CachedStatement& bindNext(const T& value) {
        statement->bind(cursor++, value);
        return *this;
    }

    int32_t cursor = 0;

private:
    std::unique_ptr<Statement> statement;
    const Database* connection;
    const std::string* sql;
};

// Column 0 of the first row as int64 (0 for NULL). No row throws.
int64_t queryInt64(const Database& db, const std::string& sql);

// "BEGIN IMMEDIATE" at construction (a failure is logged as
// "SQLlite error in BEGIN TRANSACTION: #{}-{}" and thrown); commit() ends
// it; a transaction still open at destruction is rolled back, so a body
// that throws leaves the database as it was.
class Transaction {
public:
    explicit Transaction(const Database& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    void commit();
    void rollback();
    bool isOpen() const { return open; }

private:
    const Database& db;
    bool open = false;
};

}  // namespace OX_Sqlite
