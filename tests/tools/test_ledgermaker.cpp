/*
 * Tests makeLedgerWithStoredPassword against real files: a new ledger must be owner-only and pass
 * an integrity check, an existing file or link at the path must be left alone, and rowids must
 * survive VACUUM. The checks use helpers that read a file's mode, its integrity result and query
 * columns, and OtherConnection for writes made through a separate connection.
 */
#include "ledgermaker.h"
#include "otherconnection.h"
#include "testfiles.h"

#include <QMap>
#include <QTemporaryDir>
#include <QTest>

class TestLedgerMaker final : public QObject
{
    Q_OBJECT

private slots:
    void aNewLedgerIsOwnerOnlyFromTheFirstByte();
    void anExistingFileIsNeverTouched_data();
    void anExistingFileIsNeverTouched();
    void aVacuumKeepsTheKeyOfEveryRow();
};

void TestLedgerMaker::aNewLedgerIsOwnerOnlyFromTheFirstByte()
{
    // With umask 022 an ordinary create would give 0644, so a 0600 result shows the maker sets the
    // mode itself.
    const Umask umask(022);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ACCJZ.mdb"));
    QVERIFY(makeLedgerWithStoredPassword(path, QStringLiteral("管理员"), QStringLiteral("secret")).ok);
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(integrityOf(path), QStringLiteral("ok"));
    QCOMPARE(queryColumn(path, QStringLiteral("SELECT \"用户名\" FROM \"用户表\"")), QStringList{"管理员"});
}

void TestLedgerMaker::anExistingFileIsNeverTouched_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("a file") << false;
    QTest::newRow("a link to a file elsewhere") << true;
}

void TestLedgerMaker::anExistingFileIsNeverTouched()
{
    QFETCH(bool, link);
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    const QString path = dir.filePath(QStringLiteral("ACCJZ.mdb"));
    QVERIFY(writeFile(other, "not a ledger"));
    // In the link case the ledger path is a symbolic link to other.txt, and neither the link's
    // target nor the file itself may change.
    if (link)
        QVERIFY(QFile::link(other, path));
    else
        QVERIFY(writeFile(path, "not a ledger"));
    QVERIFY(!makeLedgerWithStoredPassword(path, QStringLiteral("管理员"), QStringLiteral("secret")).ok);
    QCOMPARE(readAll(path), QByteArray("not a ledger"));
    QCOMPARE(readAll(other), QByteArray("not a ledger"));
}

void TestLedgerMaker::aVacuumKeepsTheKeyOfEveryRow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ACCJZ.mdb"));
    QVERIFY(makeLedgerWithStoredPassword(path, QStringLiteral("管理员"), QStringLiteral("secret")).ok);
    const QStringList tables = queryColumn(
        path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    QCOMPARE(tables.size(), 7);
    QStringList script;
    for (const QString& table : tables)
        script << QStringLiteral("INSERT INTO \"%1\" DEFAULT VALUES; INSERT INTO \"%1\" DEFAULT VALUES; "
                                 "INSERT INTO \"%1\" DEFAULT VALUES; DELETE FROM \"%1\" WHERE rowid = 1;")
                      .arg(table);
    OtherConnection other(path);
    QVERIFY(other.execute(script.join(u' ')));
    const auto keysOf = [&](const QString& table) {
        return queryColumn(path, QStringLiteral("SELECT rowid FROM \"%1\" ORDER BY rowid").arg(table));
    };
    QMap<QString, QStringList> before;
    for (const QString& table : tables) {
        before[table] = keysOf(table);
        // A first key of 2 confirms that the gap exists before VACUUM runs.
        QCOMPARE(before[table].first(), QStringLiteral("2"));
    }
    // SQLite's VACUUM may renumber the rowids of tables without an INTEGER PRIMARY KEY, so the
    // keys must come through it unchanged.
    QVERIFY(other.execute(QStringLiteral("VACUUM")));
    // The rows keep the keys the program's grids hold, and their stored order.
    for (const QString& table : tables)
        QCOMPARE(keysOf(table), before[table]);
}

QTEST_GUILESS_MAIN(TestLedgerMaker)
#include "test_ledgermaker.moc"
