#include "ledgermaker.h"
#include "otherconnection.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QTest>

class TestLedgerMaker final : public QObject
{
    Q_OBJECT

private slots:
    void aNewLedgerIsOwnerOnlyFromTheFirstByte();
    void anExistingFileIsNeverTouched_data();
    void anExistingFileIsNeverTouched();
};

void TestLedgerMaker::aNewLedgerIsOwnerOnlyFromTheFirstByte()
{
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
    if (link)
        QVERIFY(QFile::link(other, path));
    else
        QVERIFY(writeFile(path, "not a ledger"));
    QVERIFY(!makeLedgerWithStoredPassword(path, QStringLiteral("管理员"), QStringLiteral("secret")).ok);
    QCOMPARE(readAll(path), QByteArray("not a ledger"));
    QCOMPARE(readAll(other), QByteArray("not a ledger"));
}

QTEST_GUILESS_MAIN(TestLedgerMaker)
#include "test_ledgermaker.moc"
