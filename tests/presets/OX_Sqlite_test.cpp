// The SQLite layer: result codes become the exception of exactly that code,
// statements bind values and read NULLs safely, transactions roll back when
// their body throws.
#include <gtest/gtest.h>

#include <typeinfo>

#include "TestEnv.h"
#include "presets/OX_Sqlite.h"

using namespace OX_Sqlite;

namespace {

std::string freshDatabase(const char* name = "t.db") { return velorin::test::makeTempDir("sql") + "/" + name; }

// Catches by reference to the base class and compares the dynamic type, so a class derived from E
// does not count as E. With E = sqlite_exception it therefore proves that no more specific class
// was chosen. If nothing is thrown the result is false.
template <class E>
bool throwsExactly(int code) {
    try {
        throwResultCode(code);
    } catch (const sqlite_exception& e) {
        return typeid(e) == typeid(E);
    }
    return false;
}

}  // namespace

TEST(SqliteLayer, ResultCodesChooseTheClassByTheWholeValue) {
    EXPECT_TRUE(throwsExactly<exceptions::busy>(5));
    EXPECT_TRUE(throwsExactly<exceptions::error>(1));
    EXPECT_TRUE(throwsExactly<exceptions::notadb>(26));
    EXPECT_TRUE(throwsExactly<exceptions::cantopen>(14));
    EXPECT_TRUE(throwsExactly<sqlite_exception>(101));  // SQLITE_DONE is no error class
    // 266 is 256 + 10, and 10 alone is the primary I/O error code. A lookup that masked the value
    // down to its low byte would pick ioerr here.
    EXPECT_TRUE(throwsExactly<sqlite_exception>(266));  // extended I/O code: not ioerr
    EXPECT_TRUE(throwsExactly<sqlite_exception>(27));
    try {
        throwResultCode(101);
    } catch (const sqlite_exception& e) {
        EXPECT_STREQ(e.what(), "no more rows available");
    }
}

// SQLite creates a missing database file when it opens one, but not a missing folder, so the path
// needs the extra folder level to fail.
TEST(SqliteLayer, OpeningInAMissingFolderThrowsCantOpen) {
    try {
        Database db(velorin::test::makeTempDir("sql") + "/missing/x.db");
        FAIL() << "opened";
    } catch (const exceptions::cantopen& e) {
        EXPECT_STREQ(e.what(), "unable to open database file");
    }
}

TEST(SqliteLayer, StatementsBindAndReadNullsAndEmbeddedZeros) {
    Database db(freshDatabase());
    db.exec("CREATE TABLE t(a INTEGER, b TEXT);");
    // The explicit length is needed: built from the literal alone, the string would stop at the
    // zero byte and hold just "ab".
    const std::string withZero("ab\0cd", 5);
    {
        Statement s(db, "INSERT INTO t(a,b) VALUES(?,?);");
        s.bind(1, int64_t{7}).bind(2, withZero).run();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
        // further row needs the reset first.
        s.reset();
        s.bindNull(1).bind(2, std::optional<std::string>()).run();
        s.reset();
        // A value that looks like SQL stays a value.
        s.bind(1, int64_t{9}).bind(2, "x'); DROP TABLE t; --").run();
    }
    Statement q(db, "SELECT a, b FROM t ORDER BY rowid;");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.columnInt64(0), 7);
    EXPECT_EQ(q.columnText(1), withZero);
    ASSERT_TRUE(q.step());
    // The second row holds NULLs. An integer NULL reads as 0 unless the caller passes its own
    // default, here -1, which tells a NULL from a stored 0.
    EXPECT_EQ(q.columnInt64(0), 0);
    EXPECT_EQ(q.columnInt64(0, -1), -1);
    EXPECT_EQ(q.columnText(1), "");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.columnText(1), "x'); DROP TABLE t; --");
    EXPECT_FALSE(q.step());
    EXPECT_EQ(queryInt64(db, "SELECT count(*) FROM t;"), 3);
    // A row holding NULL gives 0, while a query without a row throws, so callers can't mistake "no
    // row" for zero.
    EXPECT_EQ(queryInt64(db, "SELECT NULL;"), 0);
    EXPECT_THROW(queryInt64(db, "SELECT a FROM t WHERE a = 1000;"), sqlite_exception);
    EXPECT_THROW(Statement(db, "SELEC nonsense"), exceptions::error);
}

TEST(SqliteLayer, ObjectExistsSplitsSchemaAndRefusesUnknownSchemas) {
    Database db(freshDatabase());
    db.exec("CREATE TABLE globals(x); CREATE INDEX idi ON globals(x);");
    EXPECT_TRUE(db.objectExists("main.globals", "table"));
    EXPECT_TRUE(db.objectExists("globals", "table"));
    EXPECT_TRUE(db.objectExists("idi", "index"));
    EXPECT_FALSE(db.objectExists("idi", "table"));
    EXPECT_FALSE(db.objectExists("main.nothing", "table"));
    EXPECT_TRUE(db.objectExists("a.b.globals", "table"));  // two dots: last part in main's master table
    EXPECT_THROW(db.objectExists("tagsDB.tags", "table"), sqlite_exception);  // not attached: prepare fails
    EXPECT_THROW(db.objectExists("x'--.tags", "table"), sqlite_exception);    // never part of the SQL
}

TEST(SqliteLayer, CachedStatementCompilesAgainAfterRelease) {
    Database db(freshDatabase());
    db.exec("CREATE TABLE t(a INTEGER);");
    static const std::string sql = "INSERT INTO t(a) VALUES(?);";
    CachedStatement c(db, sql);
    // The second round is the point: after release() the statement must compile again with its
    // cursor back at 1, not at the 2 the first round left. Both rows arriving gives 3 + 4 = 7.
    for (int64_t v : {int64_t{3}, int64_t{4}}) {
        c.prepare();
        EXPECT_EQ(c.cursor, 1);
        c.bindNext(v);
        EXPECT_EQ(c.cursor, 2);
        c.get().run();
        c.release();
        EXPECT_FALSE(c.isPrepared());
    }
    EXPECT_EQ(queryInt64(db, "SELECT sum(a) FROM t;"), 7);
}

TEST(SqliteLayer, TransactionRollsBackAThrowingBody) {
    Database db(freshDatabase());
    db.exec("CREATE TABLE t(a INTEGER);");
    // The exception leaves the scope before any commit, so unwinding destroys the transaction and
    // that rolls the insert back. The count runs on the same connection, which would still see the
    // row if the transaction were merely left open.
    try {
        Transaction tr(db);
        Statement(db, "INSERT INTO t(a) VALUES(1);").run();
        throw std::runtime_error("body failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(queryInt64(db, "SELECT count(*) FROM t;"), 0);
    {
        // The inner scope ends the transaction object before the count, which shows that its
        // destructor does not undo a committed insert.
        Transaction tr(db);
        Statement(db, "INSERT INTO t(a) VALUES(2);").run();
        tr.commit();
    }
    EXPECT_EQ(queryInt64(db, "SELECT count(*) FROM t;"), 1);
    // A second connection sees the committed row.
    Database other(db.filePath());
    EXPECT_EQ(queryInt64(other, "SELECT a FROM t;"), 2);
}
