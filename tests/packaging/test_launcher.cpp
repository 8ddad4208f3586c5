// The `tavrelbook` launcher, run from the build tree on programs that stand in for the real ones:
// what it copies into the data folder, when it asks for the first ledger's password, and how it
// starts the program. The real programs' first start is in test_package.

#include "launcherrun.h"
#include "testfiles.h"
#include "updatenames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString programName = UpdateNames::program;
const QString installerName = UpdateNames::installer;
const QString makerName = QStringLiteral("tavrelbook-make-ledger");

// A program that says which one it is, where it runs and how many arguments it got.
QByteArray standInProgram(const QByteArray& tag)
{
    return "#!/bin/sh\necho \"" + tag + " cwd=$(pwd) args=$#\"\n";
}

// A maker that writes its arguments and the password it got (a line read, or "window") into the
// home, and "makes" the ledger when it got one.
const QByteArray standInMaker = "#!/bin/sh\n"
                                "for last; do :; done\n"
                                "if [ \"$1\" = --password-window ]; then line=window\n"
                                "else IFS= read -r line || line='(none)'; fi\n"
                                "printf '%s\\n' \"$*\" \"$line\" > \"$HOME/maker-call\"\n"
                                "[ -n \"$line\" ] && [ \"$line\" != '(none)' ] || exit 1\n"
                                ": > \"$last\"\n";

// A made-up home and installation: the launcher's programs are stand-ins written by the test.
class Installation final
{
public:
    Installation()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("home"));
        QDir(m_dir.path()).mkpath(QStringLiteral("lib"));
        setInstalledProgram("package-1");
        writeFile(libPath(installerName), standInProgram("vorn"), true);
        writeFile(libPath(makerName), standInMaker, true);
    }

    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString dataDir() const { return home() + QStringLiteral("/.local/share/Tavrelbook"); }
    QString dataPath(const QString& name) const { return dataDir() + u'/' + name; }
    QString libPath(const QString& name) const { return m_dir.filePath(QStringLiteral("lib/") + name); }
    QProcessEnvironment environment() const { return launcherEnvironment(home(), m_dir.filePath("lib")); }
    void setInstalledProgram(const QByteArray& tag)
    {
        writeFile(libPath(programName), standInProgram(tag), true);
    }
    QString makerCall() const { return QString::fromUtf8(readAll(home() + QStringLiteral("/maker-call"))); }

    ProgramRun run(const QByteArray& input = "pw\n", const QStringList& arguments = {}) const
    {
        return runProgram(QStringLiteral(LAUNCHER), arguments, environment(), input);
    }

private:
    QTemporaryDir m_dir;
};

// What the stand-in program with this tag prints when the launcher started it in the data folder.
QString startedIn(const QString& tag, const QString& dataDir)
{
    return tag + QStringLiteral(" cwd=") + dataDir + QStringLiteral(" args=0\n");
}

} // namespace

class TestLauncher final : public QObject
{
    Q_OBJECT

private slots:
    void answersVersionAndHelpItself();
    void refusesUnknownArguments();
    void saysSoWithoutADisplay();
    void firstStartMakesAnOwnerOnlyFolderWithTheProgramsAndALedger();
    void followsXdgDataHome();
    void makesAnExistingFolderOwnerOnly();
    void asksInAWindowWithoutATerminalOrInput();
    void noLedgerMadeMeansNoStart();
    void keepsOrRenewsTheProgramCopy_data();
    void keepsOrRenewsTheProgramCopy();
};

void TestLauncher::answersVersionAndHelpItself()
{
    Installation installation;
    const ProgramRun version = installation.run({}, {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("tavrelbook " PROJECT_VERSION "\n"));

    const ProgramRun help = installation.run({}, {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.contains(QStringLiteral("Usage: tavrelbook")), qPrintable(help.out));
    QVERIFY2(help.out.contains(installation.dataDir()), qPrintable(help.out));
    // Neither sets anything up nor starts the program.
    QVERIFY(!QFileInfo::exists(installation.dataDir()));
}

void TestLauncher::refusesUnknownArguments()
{
    Installation installation;
    for (const QStringList& arguments :
         {QStringList{"--user"}, QStringList{"ACCJZ.mdb"}, QStringList{"--version", "--help"}}) {
        const ProgramRun run = installation.run({}, arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains(QStringLiteral("Usage: tavrelbook")));
    }
    QVERIFY(!QFileInfo::exists(installation.dataDir()));
}

void TestLauncher::saysSoWithoutADisplay()
{
    Installation installation;
    QProcessEnvironment environment = installation.environment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const ProgramRun run = runProgram(QStringLiteral(LAUNCHER), {}, environment, "pw\n");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("No display")), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("没有图形显示")));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFileInfo::exists(installation.dataDir()));
}

void TestLauncher::firstStartMakesAnOwnerOnlyFolderWithTheProgramsAndALedger()
{
    Installation installation;
    const ProgramRun run = installation.run("secret pw\n");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, startedIn(QStringLiteral("package-1"), installation.dataDir()));
    QCOMPARE(modeOf(installation.dataDir()), mode_t(0700));
    for (const QString& name : {programName, installerName}) {
        QCOMPARE(readAll(installation.dataPath(name)), readAll(installation.libPath(name)));
        QCOMPARE(modeOf(installation.dataPath(name)), mode_t(0700));
    }
    // Piped input is the password, and the ledger goes into the data folder.
    QCOMPARE(installation.makerCall(),
             installation.dataPath(QStringLiteral("ACCJZ.mdb")) + QStringLiteral("\nsecret pw\n"));
    QCOMPARE(modeOf(installation.dataPath(QStringLiteral("ACCJZ.mdb"))), mode_t(0600));

    // A second start asks nothing: the ledger is there.
    QFile::remove(installation.home() + QStringLiteral("/maker-call"));
    QCOMPARE(installation.run({}).out, startedIn(QStringLiteral("package-1"), installation.dataDir()));
    QVERIFY(!QFileInfo::exists(installation.home() + QStringLiteral("/maker-call")));
}

void TestLauncher::followsXdgDataHome()
{
    Installation installation;
    QProcessEnvironment environment = installation.environment();
    const QString dataHome = installation.home() + QStringLiteral("/data home");
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    const ProgramRun run = runProgram(QStringLiteral(LAUNCHER), {}, environment, "pw\n");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, startedIn(QStringLiteral("package-1"), dataHome + QStringLiteral("/Tavrelbook")));
    QVERIFY(!QFileInfo::exists(installation.dataDir()));

    // A relative XDG_DATA_HOME is not a base directory: the default stands.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("relative"));
    QCOMPARE(runProgram(QStringLiteral(LAUNCHER), {}, environment, "pw\n").out,
             startedIn(QStringLiteral("package-1"), installation.dataDir()));
}

void TestLauncher::makesAnExistingFolderOwnerOnly()
{
    Installation installation;
    QVERIFY(QDir().mkpath(installation.dataDir()));
    QVERIFY(QFile::setPermissions(installation.dataDir(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ExeOwner | QFile::ReadOther |
                                                              QFile::ExeOther));
    QCOMPARE(installation.run().exitCode, 0);
    QCOMPARE(modeOf(installation.dataDir()), mode_t(0700));
}

void TestLauncher::asksInAWindowWithoutATerminalOrInput()
{
    // Started from the menu: standard input is neither a terminal nor a pipe.
    Installation installation;
    const ProgramRun run = installation.run({});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(installation.makerCall(), QStringLiteral("--password-window ") +
                                           installation.dataPath(QStringLiteral("ACCJZ.mdb")) +
                                           QStringLiteral("\nwindow\n"));
}

void TestLauncher::noLedgerMadeMeansNoStart()
{
    // The maker fails (here: no password given; in the window: closed).
    Installation installation;
    const ProgramRun run = installation.run("\n");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    QVERIFY(!QFileInfo::exists(installation.dataPath(QStringLiteral("ACCJZ.mdb"))));
}

void TestLauncher::keepsOrRenewsTheProgramCopy_data()
{
    QTest::addColumn<QByteArray>("before");     // the data folder's program before the start; empty: missing
    QTest::addColumn<bool>("launcherCopiedIt"); // the launcher put "before" there on an earlier start
    QTest::addColumn<QString>("started");

    QTest::newRow("missing: copied") << QByteArray() << false << "package-2";
    QTest::newRow("the launcher's copy, the package changed: renewed")
        << QByteArray("package-1") << true << "package-2";
    QTest::newRow("installed by an update: kept") << QByteArray("update") << false << "update";
    QTest::newRow("the launcher's copy replaced by an update: kept")
        << QByteArray("update") << true << "update";
}

void TestLauncher::keepsOrRenewsTheProgramCopy()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, launcherCopiedIt);
    QFETCH(QString, started);

    Installation installation;
    QCOMPARE(installation.run().exitCode, 0); // first start: the launcher copies package-1
    const QString copy = installation.dataPath(programName);
    if (before.isEmpty())
        QVERIFY(QFile::remove(copy));
    else if (before != "package-1")
        QVERIFY(writeFile(copy, standInProgram(before), true));
    if (!launcherCopiedIt)
        QDir(installation.dataPath(QStringLiteral(".tavrelbook-copies"))).removeRecursively();
    installation.setInstalledProgram("package-2");

    const ProgramRun run = installation.run({});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, startedIn(started, installation.dataDir()));
    // The installed program is never touched.
    QCOMPARE(readAll(installation.libPath(programName)), standInProgram("package-2"));
}

QTEST_GUILESS_MAIN(TestLauncher)
#include "test_launcher.moc"
