// Two connections on one file write at the same time: the busy timeout and
// BEGIN IMMEDIATE make both succeed instead of one failing with "busy".
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "TestEnv.h"
#include "presets/OX_Sqlite.h"

TEST(SqliteThreads, TwoConnectionsWritingAtOnceBothSucceed) {
    const std::string path = velorin::test::makeTempDir("sqlthreads") + "/shared.db";
    {
        OX_Sqlite::Database db(path);
        db.exec("CREATE TABLE t(writer INTEGER, n INTEGER);");
    }
    constexpr int kRows = 40;
    std::latch start(2);
    std::atomic<int> failures{0};
    auto writer = [&](int id) {
        OX_Sqlite::Database db(path);
        start.arrive_and_wait();
        try {
            for (int n = 0; n < kRows; ++n) {
                OX_Sqlite::Transaction tr(db);
                OX_Sqlite::Statement s(db, "INSERT INTO t(writer, n) VALUES(?,?);");
                s.bind(1, int64_t{id}).bind(2, int64_t{n}).run();
                tr.commit();
            }
        } catch (const std::exception&) {
            ++failures;
        }
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    OX_Sqlite::Database db(path);
    EXPECT_EQ(OX_Sqlite::queryInt64(db, "SELECT count(*) FROM t;"), 2 * kRows);
}
