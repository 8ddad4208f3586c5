// Started where there is no display (a text console, ssh without X forwarding), the programs say so
// plainly and end, rather than Qt aborting them.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestNoDisplay final : public QObject
{
    Q_OBJECT

private slots:
    void saysSoAndEnds_data();
    void saysSoAndEnds();
};

void TestNoDisplay::saysSoAndEnds_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("ledger program") << QStringLiteral(PROGRAM) << QStringList{};
    QTest::newRow("installer") << QStringLiteral(INSTALLER) << QStringList{};
    QTest::newRow("ledger maker's window")
        << QStringLiteral(MAKER) << QStringList{"--password-window", "ACCJZ.mdb"};
}

void TestNoDisplay::saysSoAndEnds()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), dir.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.path());
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("没有图形显示")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("No display")), qPrintable(err));
    // Nothing was set up in the folder it was started in.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
}

QTEST_GUILESS_MAIN(TestNoDisplay)
#include "test_nodisplay.moc"
