// The Debian package as a user gets it: built with cpack from this build, unpacked into a scratch
// root, and its launcher started headless on a fresh data folder.

#include "launcherrun.h"
#include "ledgerquery.h"
#include "password.h"
#include "testfiles.h"
#include "updatenames.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

namespace {

const QString programName = UpdateNames::program;

} // namespace

// The slots run in declaration order after initTestCase, which builds the package once into m_dir
// and unpacks it into m_root; every later slot reads that one unpacked tree or the package file,
// so a failed initTestCase skips them all.
class TestPackage final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namesWhatItNeeds();
    void installsItsFiles();
    void menuEntryAndMetadataValidate();
    void launcherAnswersVersionItself();
    void launcherStartsTheProgramOnAFreshDataFolder();

private:
    // Maps an absolute path inside the package onto the unpacked tree: m_root has no trailing
    // slash, so "/usr/bin/tavrelbook" becomes m_root followed by "/usr/bin/tavrelbook".
    QString root(const QString& path) const { return m_root + path; }
    QString field(const QString& name) const;

    // Holds both the built .deb and the unpacked root, and removes them when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_package;
    QString m_root;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Packed into a folder of the test's own, so a package the developer built stays as it is.
    const ProgramRun cpack =
        runProgram(QStringLiteral(CPACK),
                   {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                    QStringLiteral(CPACK_CONFIG), QStringLiteral("-B"), m_dir.path()},
                   QProcessEnvironment::systemEnvironment(), {}, 280000);
    // The whole cpack output is shown when packing fails.
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
    const QStringList packages =
        QDir(m_dir.path()).entryList({QStringLiteral("tavrelbook_*.deb")}, QDir::Files);
    // Exactly one package must appear, so a stray or missing .deb fails here rather than a later
    // slot reading the wrong file.
    QCOMPARE(packages.size(), 1);
    const QString architecture =
        runProgram(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
    // The name must be tavrelbook_<version>_<architecture>.deb with the architecture dpkg reports
    // for this machine; for example, it ends in _amd64.deb when dpkg prints amd64.
    QCOMPARE(packages.first(), QStringLiteral("tavrelbook_" PROJECT_VERSION "_%1.deb").arg(architecture));
    m_package = m_dir.filePath(packages.first());
    m_root = m_dir.filePath(QStringLiteral("root"));
    // dpkg-deb -x only extracts the files: no maintainer scripts run and nothing is installed on
    // the system.
    const ProgramRun unpack =
        runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, m_root});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.err));
}

// Reads one control field straight from the .deb file, trimmed of the line end dpkg-deb prints
// after it.
QString TestPackage::field(const QString& name) const
{
    return runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package, name}).out.trimmed();
}

void TestPackage::namesWhatItNeeds()
{
    QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("tavrelbook"));
    QCOMPARE(field(QStringLiteral("Version")), QStringLiteral(PROJECT_VERSION));
    QStringList depends;
    // Depends is a comma list whose entries may carry version bounds, such as "libc6 (>= 2.34)";
    // trimming and keeping the text before the first space leaves "libc6", so the checks below
    // ignore versions.
    for (const QString& dependency : field(QStringLiteral("Depends")).split(u','))
        depends << dependency.trimmed().section(u' ', 0, 0);
    // The libraries the programs link, found by dpkg-shlibdeps, and what they only use at run time.
    for (const char* package :
         {"libqt6widgets6", "libqt6printsupport6", "libsqlite3-0", "libcurl4", "libzip4", "libsodium23",
          "fonts-wqy-microhei", "qt6-translations-l10n", "libqt6svg6", "xdg-utils"})
        QVERIFY2(depends.contains(QString::fromLatin1(package)), package);
    // Recommends and Suggests are compared whole, so any added entry there fails the test.
    QCOMPARE(field(QStringLiteral("Recommends")), QStringLiteral("qt6-wayland"));
    QCOMPARE(field(QStringLiteral("Suggests")), QStringLiteral("fcitx5-frontend-qt6"));
}

void TestPackage::installsItsFiles()
{
    // The launcher and the three programs under /usr/lib/tavrelbook must be regular executable
    // files with mode 0755 exactly.
    for (const QString& program :
         {QStringLiteral("/usr/bin/tavrelbook"), QStringLiteral("/usr/lib/tavrelbook/") + programName,
          QStringLiteral("/usr/lib/tavrelbook/vorn.exe"),
          QStringLiteral("/usr/lib/tavrelbook/tavrelbook-make-ledger")}) {
        const QFileInfo info(root(program));
        QVERIFY2(info.isFile() && info.isExecutable(), qPrintable(program));
        QCOMPARE(modeOf(root(program)), mode_t(0755));
    }
    for (const char* file :
         {"/usr/share/applications/tavrelbook.desktop",
          "/usr/share/icons/hicolor/scalable/apps/tavrelbook.svg",
          "/usr/share/metainfo/tavrelbook.metainfo.xml", "/usr/share/man/man1/tavrelbook.1"})
        QVERIFY2(QFileInfo(root(QString::fromUtf8(file))).isFile(), file);
    // The installed icon must be byte for byte the ICON file from the source tree.
    QCOMPARE(readAll(root(QStringLiteral("/usr/share/icons/hicolor/scalable/apps/tavrelbook.svg"))),
             readAll(QStringLiteral(ICON)));
}

void TestPackage::menuEntryAndMetadataValidate()
{
    const ProgramRun desktop =
        runProgram(QStringLiteral("desktop-file-validate"),
                   {root(QStringLiteral("/usr/share/applications/tavrelbook.desktop"))});
    QVERIFY2(desktop.exitCode == 0 && desktop.out.isEmpty(), qPrintable(desktop.out + desktop.err));

    const ProgramRun metadata =
        runProgram(QStringLiteral("appstreamcli"),
                   {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--no-color"),
                    root(QStringLiteral("/usr/share/metainfo/tavrelbook.metainfo.xml"))});
    // Only a negative exit code fails here; a nonzero exit for validation findings passes, and
    // those findings are judged line by line below.
    QVERIFY2(metadata.exitCode >= 0, qPrintable(metadata.err));
    // The component is named like the package, its launcher and its menu entry; AppStream would
    // rather have a reversed domain name, which this program has none of.
    const QRegularExpression issue(QStringLiteral("^[EW]: \\S+ (\\S+)"), QRegularExpression::MultilineOption);
    // Each error or warning line reads "E: <component> <tag> …" or "W: …"; the second word is
    // captured as the tag, and only cid-desktopapp-is-not-rdns is allowed, while other kinds of
    // lines do not match at all.
    for (const QRegularExpressionMatch& found : issue.globalMatch(metadata.out))
        QVERIFY2(found.captured(1) == QStringLiteral("cid-desktopapp-is-not-rdns"), qPrintable(metadata.out));
}

void TestPackage::launcherAnswersVersionItself()
{
    // A throwaway home and the unpacked library folder make the launcher use the package's own
    // programs, not anything installed on the machine.
    QTemporaryDir home;
    const ProgramRun version =
        runProgram(root(QStringLiteral("/usr/bin/tavrelbook")), {QStringLiteral("--version")},
                   launcherEnvironment(home.path(), root(QStringLiteral("/usr/lib/tavrelbook"))));
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("tavrelbook " PROJECT_VERSION "\n"));
}

void TestPackage::launcherStartsTheProgramOnAFreshDataFolder()
{
    QTemporaryDir home;
    const QString dataDir = home.filePath(QStringLiteral(".local/share/Tavrelbook"));
    QProcess launcher;
    launcher.setProcessEnvironment(
        launcherEnvironment(home.path(), root(QStringLiteral("/usr/lib/tavrelbook"))));
    launcher.start(root(QStringLiteral("/usr/bin/tavrelbook")), {});
    QVERIFY(launcher.waitForStarted(10000));
    // Piped input is taken as the first ledger's password, so no window is asked for; closing the
    // write channel ends that input.
    launcher.write("秘密 pw\n");
    launcher.closeWriteChannel();

    // The launcher becomes the program; it has shown its login once it wrote its skin library
    // beside itself.
    const QString copy = dataDir + u'/' + programName;
    // The login counts as shown only when the skin library exists in the data folder and the
    // launcher's own process id now runs the program copy there, meaning the launcher replaced
    // itself with it.
    const auto loginShown = [&] {
        return QFileInfo::exists(dataDir + QStringLiteral("/SkinH_EL.dll")) &&
               viewProcess(launcher.processId()).executable == copy;
    };
    // Polls for up to 60 seconds but also stops early if the process ends, so a crash fails at
    // once with its output rather than after the full wait.
    QTRY_VERIFY2_WITH_TIMEOUT(loginShown() || launcher.state() == QProcess::NotRunning, "no start", 60000);
    QVERIFY2(launcher.state() == QProcess::Running,
             qPrintable(launcher.readAllStandardOutput() + launcher.readAllStandardError()));
    QVERIFY(loginShown());
    // The same process id as the launcher is inspected, so this checks the replaced process and
    // not a child: it must run in the data folder with no arguments.
    const ProcessView program = viewProcess(launcher.processId());
    QCOMPARE(program.workingDirectory, dataDir);
    QCOMPARE(program.arguments, QStringList{});
    // Once its start is checked, the program is killed; the files it set up are inspected
    // afterwards.
    launcher.kill();
    launcher.waitForFinished();

    QCOMPARE(modeOf(dataDir), mode_t(0700));
    for (const QString& name : {programName, UpdateNames::installer})
        QCOMPARE(readAll(dataDir + u'/' + name),
                 readAll(root(QStringLiteral("/usr/lib/tavrelbook/") + name)));
    const QString ledger = dataDir + QStringLiteral("/ACCJZ.mdb");
    QCOMPARE(modeOf(ledger), mode_t(0600));
    // The ledger made from the piped password must hold one user row, returned as "name|password";
    // the stored password is checked through passwordMatches rather than compared as text.
    const QStringList users = queryLedgerFile(ledger, QStringLiteral("SELECT 用户名, 密码 FROM 用户表"));
    QCOMPARE(users.size(), 1);
    QCOMPARE(users.first().section(u'|', 0, 0), QStringLiteral("管理员"));
    QVERIFY(passwordMatches(QStringLiteral("秘密 pw"), users.first().section(u'|', 1)));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
