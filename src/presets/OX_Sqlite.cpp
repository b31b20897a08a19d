/*
 * Puts classes around SQLite's C interface: failing result codes become typed exceptions through
 * throwResultCode, and handles are released by destructors. A Statement keeps its own hold on the
 * connection, so it can outlive the Database it was made from. Its calls go in order: bind
 * (parameters from 1), step, then read columns (from 0), with reset before binding again.
 * Transaction begins in its constructor and rolls back in its destructor unless commit or rollback
 * came first.
 */
#include "presets/OX_Sqlite.h"

#include <cerrno>
#include <mutex>

#include "presets/OX_PresetsLog.h"

namespace OX_Sqlite {

// SQLite may report a full disk or a used-up quota as an I/O error, so the system error behind it
// counts too.
bool sqlite_exception::diskFull() const {
    return primaryCode() == SQLITE_FULL || systemError_ == ENOSPC || systemError_ == EDQUOT;
}

// Never returns, which Statement::step relies on. The cases are SQLite's primary codes; an
// extended one such as 266 (10 + 256) would miss case 10 and leave as a plain sqlite_exception, as
// SQLITE_DONE (101) does.
void throwResultCode(int32_t code, int e) {
    const char* m = sqlite3_errstr(code);
    switch (code) {
        case 1: throw exceptions::error(m, code, e);
        case 2: throw exceptions::internal(m, code, e);
        case 3: throw exceptions::perm(m, code, e);
        case 4: throw exceptions::abort(m, code, e);
        case 5: throw exceptions::busy(m, code, e);
        case 6: throw exceptions::locked(m, code, e);
        case 7: throw exceptions::nomem(m, code, e);
        case 8: throw exceptions::readonly(m, code, e);
        case 9: throw exceptions::interrupt(m, code, e);
        case 10: throw exceptions::ioerr(m, code, e);
        case 11: throw exceptions::corrupt(m, code, e);
        case 12: throw exceptions::notfound(m, code, e);
        case 13: throw exceptions::full(m, code, e);
        case 14: throw exceptions::cantopen(m, code, e);
        case 15: throw exceptions::protocol(m, code, e);
        case 16: throw exceptions::empty(m, code, e);
        case 17: throw exceptions::schema(m, code, e);
        case 18: throw exceptions::toobig(m, code, e);
        case 19: throw exceptions::constraint(m, code, e);
        case 20: throw exceptions::mismatch(m, code, e);
        case 21: throw exceptions::misuse(m, code, e);
        case 22: throw exceptions::nolfs(m, code, e);
        case 23: throw exceptions::auth(m, code, e);
        case 24: throw exceptions::format(m, code, e);
        case 25: throw exceptions::range(m, code, e);
        case 26: throw exceptions::notadb(m, code, e);
        default: throw sqlite_exception(m, code, e);
    }
}

void logResultCode(std::string_view format, int32_t code, const char* message) {
    OX_FilesLog::write(fmt::format(fmt::runtime(format), code, message ? message : ""));
}

namespace {

void logCallback(void*, int code, const char* message) {
    // A replayed write-ahead log and an automatic index are notices, not faults.
    if (code == SQLITE_NOTICE_RECOVER_WAL || code == SQLITE_WARNING_AUTOINDEX) return;
    OX_PresetsLog::printf("sqlite log: (%d) %s\n", code, message ? message : "");
}

}  // namespace

void installLogCallback() {
    static std::once_flag once;
    // SQLite takes this setting only before it is initialised and answers misuse afterwards, so it
    // is made once per process, however many connections open. A refusal is logged and opening
    // goes on.
    std::call_once(once, [] {
        const int rc = sqlite3_config(SQLITE_CONFIG_LOG, &logCallback, nullptr);
        if (rc == SQLITE_OK) OX_PresetsLog::printf("sqlite log installed.\n");
        else OX_PresetsLog::printf("sqlite log install error: %d.\n", rc);
    });
}

Database::Database(const char* path) : Database(path, kOpenFlags) {}

Database::Database(const char* path, int flags) {
    // The hook must be in place before SQLite initialises itself with the
    // first connection of the process.
    installLogCallback();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path, &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still hand out a handle that must be closed.
        const int e = raw ? sqlite3_system_errno(raw) : 0;
        if (raw) sqlite3_close_v2(raw);
        throwResultCode(rc, e);
    }
    // close_v2 puts off the real close until the last statement is finalized, whatever order the
    // owners go in.
    db = std::shared_ptr<sqlite3>(raw, [](sqlite3* h) { sqlite3_close_v2(h); });
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // Keeps result codes to the primary ones that throwResultCode switches on.
    sqlite3_extended_result_codes(raw, 0);
}

// Runs all statements in the text and drops their rows. Those before a failing one stay in effect
// unless an enclosing transaction is rolled back.
void Database::exec(const char* sql) const {
    const int rc = sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throwResultCode(rc, sqlite3_system_errno(db.get()));
}

bool Database::objectExists(const std::string& name, const std::string& type) const {
    // Split at every '.': exactly two parts name a schema and an object; any
    // other count looks the last part up in the main schema's master table.
    std::string schema;
    // "main.searchHistory" gives schema main and object searchHistory, looked up in
    // main.sqlite_master; "a.b.c" leaves the schema empty and looks for c.
    std::string object = name;
    const size_t first = name.find('.');
    if (first != std::string::npos) {
        const size_t last = name.rfind('.');
        object = name.substr(last + 1);
        if (first == last) schema = name.substr(0, first);
    }
    // The schema becomes part of the statement's structure, so only the
    // schemas this system attaches are accepted.
    std::string master = "sqlite_master";
    if (!schema.empty()) {
        if (schema != "main" && schema != "temp" && schema != "tagsDB")
            throw sqlite_exception("unknown schema name");
        master = schema + ".sqlite_master";
    }
    Statement s(*this, "SELECT count(*) FROM " + master + " WHERE type=? AND name=?;");
    s.bind(1, type).bind(2, object);
    if (!s.step() || s.isNull(0)) return false;
    return s.columnInt64(0) != 0;
}

std::string Database::filePath() const {
    const char* f = sqlite3_db_filename(db.get(), "main");
    return f ? f : "";
}

// Only the first statement in the text is compiled; exec takes several. When this throws, the
// destructor doesn't run, so the error path cleans up itself, reading the system error before it
// lets go of the connection.
Statement::Statement(const Database& db, const std::string& sql) : connection(db.handle()) {
    const int rc = sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        const int e = sqlite3_system_errno(connection.get());
        sqlite3_finalize(statement);
        statement = nullptr;
        connection.reset();
        throwResultCode(rc, e);
    }
}

Statement::~Statement() {
    if (statement) sqlite3_finalize(statement);
}

namespace {
void check(int rc) {
    if (rc != SQLITE_OK) throwResultCode(rc);
}
}  // namespace

Statement& Statement::bind(int index, int64_t value) {
    check(sqlite3_bind_int64(statement, index, value));
    return *this;
}

// A default string_view has a null data pointer, which SQLite would bind as NULL; the "" in its
// place keeps an empty text an empty text.
Statement& Statement::bind(int index, std::string_view text) {
    // The length is given, so texts with zero bytes stay whole; SQLite copies.
    check(sqlite3_bind_text64(statement, index, text.data() ? text.data() : "", text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(sqlite3_bind_null(statement, index));
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

Statement& Statement::bind(int index, const std::optional<int64_t>& value) {
    return value ? bind(index, *value) : bindNull(index);
}

bool Statement::step() {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throwResultCode(rc, sqlite3_system_errno(connection.get()));
}

// Steps once: a row counts as success and is left unread, so this suits statements run for their
// effect.
void Statement::run() {
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throwResultCode(rc, sqlite3_system_errno(connection.get()));
}

// The code sqlite3_reset returns repeats the failure of the last step, already reported there, so
// it is ignored. Bindings survive a reset.
void Statement::reset() { sqlite3_reset(statement); }
void Statement::clearBindings() { sqlite3_clear_bindings(statement); }

bool Statement::isNull(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }

int64_t Statement::columnInt64(int column, int64_t nullValue) const {
    if (isNull(column)) return nullValue;
    return sqlite3_column_int64(statement, column);
}

std::string Statement::columnText(int column) const {
    if (isNull(column)) return {};
    // The text call comes first because it may convert the value, and the byte count has to be
    // that of the converted text. The result is copied because SQLite's buffer doesn't outlast the
    // next step.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int bytes = sqlite3_column_bytes(statement, column);
    if (!text || bytes <= 0) return {};
    return std::string(text, static_cast<size_t>(bytes));
}

std::optional<std::string> Statement::columnOptionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return columnText(column);
}

// Compiles on the first call and reuses the statement later. Clearing the bindings makes a
// parameter left unset NULL instead of its value from the previous run.
CachedStatement& CachedStatement::prepare() {
    if (statement) {
        statement->reset();
        statement->clearBindings();
    } else {
        statement = std::make_unique<Statement>(*connection, *sql);
    }
    cursor = 1;
    return *this;
}

// For queries sure to give a row, such as a count: no row at all also throws, with SQLITE_DONE as
// the code.
int64_t queryInt64(const Database& db, const std::string& sql) {
    Statement s(db, sql);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) throwResultCode(rc, sqlite3_system_errno(db.get()));
    return s.columnInt64(0);
}

// IMMEDIATE takes the write lock now, so a busy database shows here and not halfway through the
// writes. Transactions don't nest: a BEGIN inside another fails. When this throws there is nothing
// to roll back.
Transaction::Transaction(const Database& database) : db(database) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db.get(), "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        logResultCode("SQLlite error in BEGIN TRANSACTION: #{}-{}", rc, message);
        sqlite3_free(message);
        throwResultCode(rc, sqlite3_system_errno(db.get()));
    }
    open = true;
}

Transaction::~Transaction() {
    if (open) {
        // Nothing may leave a destructor; a failed rollback leaves SQLite to
        // roll the transaction back when the connection closes.
        sqlite3_exec(db.get(), "ROLLBACK TRANSACTION;", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    if (!open) return;
    const int rc = sqlite3_exec(db.get(), "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // A failed COMMIT (busy) leaves the transaction open: roll it back
        // so the connection is usable again, and report the failure.
        const int e = sqlite3_system_errno(db.get());
        rollback();
        throwResultCode(rc, e);
    }
    open = false;
}

void Transaction::rollback() {
    if (!open) return;
    // Cleared first, so if the rollback below throws, the destructor doesn't try a second one.
    open = false;
    const int rc = sqlite3_exec(db.get(), "ROLLBACK TRANSACTION;", nullptr, nullptr, nullptr);
    // Autocommit on means SQLite has already ended the transaction by itself, as it may after a
    // full disk, so the failed ROLLBACK has nothing left to undo.
    if (rc != SQLITE_OK && sqlite3_get_autocommit(db.get()) == 0) throwResultCode(rc);
}

}  // namespace OX_Sqlite
