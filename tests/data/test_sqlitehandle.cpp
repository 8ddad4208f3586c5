/*
 * Tests Sqlite::Database and Sqlite::Statement on real files in a temporary directory: opening,
 * executing, reading back, failing to prepare, and closing. Each case uses its own file name in
 * m_dir, which lives as long as the test object.
 */
#include "sqlitehandle.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

class TestSqliteHandle final : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void aMissingFileStaysMissing()
    {
        const QString path = m_dir.filePath(QStringLiteral("无.mdb"));
        const Sqlite::Database db(path, SQLITE_OPEN_READWRITE);
        QVERIFY(!db.isValid());
        // SQLITE_OPEN_READWRITE without SQLITE_OPEN_CREATE refuses a missing file, so the open
        // fails with SQLITE_CANTOPEN and no file appears. firstColumn on the invalid handle gives
        // nullopt, not an empty list.
        QCOMPARE(db.openResult(), SQLITE_CANTOPEN);
        QVERIFY(!db.lastError().isEmpty());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(Sqlite::firstColumn(db, QStringLiteral("SELECT 1")), std::nullopt);
    }

    void writesAndReadsBack()
    {
        const QString path = m_dir.filePath(QStringLiteral("账本.mdb"));
        {
            Sqlite::Database db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            QVERIFY(db.isValid());
            QVERIFY(db.execute(QStringLiteral("CREATE TABLE 表 (名称 TEXT, 数 INTEGER); "
                                              "INSERT INTO 表 VALUES ('张三', 7), (NULL, 8)")));
            // A failing execute returns false and keeps SQLite's message, which names the missing
            // table, in lastError.
            QVERIFY(!db.execute(QStringLiteral("INSERT INTO 无表 VALUES (1)")));
            QVERIFY(db.lastError().contains(QStringLiteral("无表")));
            QVERIFY(db.close());
        }
        const Sqlite::Database db(path, SQLITE_OPEN_READONLY);
        Sqlite::Statement select(db, QStringLiteral("SELECT 名称, 数 FROM 表 ORDER BY rowid"));
        QVERIFY(select.isValid());
        QCOMPARE(select.columnCount(), 2);
        QVERIFY(select.next());
        QCOMPARE(select.text(0), QStringLiteral("张三"));
        QCOMPARE(select.integer(1), 7);
        QVERIFY(select.next());
        QVERIFY(select.isNull(0));
        // An SQL NULL reads as isNull, and text returns a null QString for it rather than only an
        // empty one.
        QVERIFY(select.text(0).isNull());
        QVERIFY(!select.next());
        // firstColumn returns column 0 of every row as text, here the integers 7 and 8 as "7" and
        // "8".
        QCOMPARE(Sqlite::firstColumn(db, QStringLiteral("SELECT 数 FROM 表")), (QStringList{"7", "8"}));
    }

    void aStatementThatDoesNotPrepareSaysWhy()
    {
        const Sqlite::Database db(m_dir.filePath(QStringLiteral("a.db")),
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        Sqlite::Statement bad(db, QStringLiteral("SELEKT 1"));
        QVERIFY(!bad.isValid());
        QVERIFY(bad.lastError().contains(QStringLiteral("syntax error")));
        // An unprepared statement steps to SQLITE_MISUSE, and next() reports no row.
        QCOMPARE(bad.step(), SQLITE_MISUSE);
        QVERIFY(!bad.next());
    }

    void closeWaitsForOpenStatements()
    {
        Sqlite::Database db(m_dir.filePath(QStringLiteral("b.db")),
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        {
            Sqlite::Statement open(db, QStringLiteral("SELECT 1"));
            QVERIFY(open.next());
            // close fails while a statement is still open and keeps the handle; once the
            // statement's scope ends, close succeeds and clears the handle.
            QVERIFY(!db.close());
            QVERIFY(db.handle());
        }
        QVERIFY(db.close());
        QVERIFY(!db.handle());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSqliteHandle)
#include "test_sqlitehandle.moc"
