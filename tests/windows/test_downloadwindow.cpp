/*
 * Exercises DownloadWindow against a local FTP test server whose web folder holds a signed update
 * archive. Pauses and process starts are recorded instead of performed. initTestCase builds the
 * archive and a key pair once. init installs the recorders, starts the server and saves the server
 * settings and public key, which the window reads and connects with when constructed. Clicking the
 * first button starts a 100 ms timer. The tests call onTimer directly, and the ninetieth tick runs
 * the transfer, the signature check, the unpack and the installer start. Success ends at progress
 * 100 with Accepted, and failure ends at 90 with a failure label. Other tests use stalling servers
 * and crafted archives to bound the time taken and to check that the data directory is left as it
 * was.
 */
#include "downloadwindow.h"
#include "ftptestserver.h"
#include "heartbeat.h"
#include "pause.h"
#include "processes.h"
#include "settings.h"
#include "stallingserver.h"
#include "testcontrols.h"
#include "testfiles.h"
#include "testledger.h"
#include "testzip.h"
#include "updatesignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// The credentials the test server is started with. useSettings saves them, or a wrong password in
// place of the second.
const QString user = QStringLiteral("tavrel");
const QString password = QStringLiteral("ftp-secret");
const QString folderName = QStringLiteral("Tavrelbook软件");

// One recorded request to start a program. The defaulted equality lets QCOMPARE match whole lists
// of requests field by field.
struct Started
{
    QString program;
    QString workingDirectory;
    bool operator==(const Started&) const = default;
};

// What the server publishes under web/.
enum class Published { ArchiveAndSignature, ArchiveOnly, Nothing };

// The folder the update archive holds, as the maker packs it.
QList<TestZipEntry> updateFolderEntries()
{
    // Every entry lies under the update folder. The expected contents in
    // onlyAWholeSafeUnpackStartsTheInstaller are built from the File entries of this list.
    return {{QByteArray("Tavrelbook软件/"), {}, TestZipEntry::Kind::Folder, true, 0755},
            {QByteArray("Tavrelbook软件/Tavrelbook软件.exe"), "#!new program", TestZipEntry::Kind::File, true,
             0755},
            {QByteArray("Tavrelbook软件/ACCJZ.mdb"), "new ledger", TestZipEntry::Kind::File, true, 0644},
            {QByteArray("Tavrelbook软件/请先看说明.txt"), "新的说明", TestZipEntry::Kind::File, true, 0644}};
}

TestZipEntry topFile(const QByteArray& name, const QByteArray& data)
{
    // A plain file entry with mode 0644, used for the extra entries each data row adds.
    return {name, data, TestZipEntry::Kind::File, true, 0644};
}

// A file name beside the data directory that a "../" entry aims at.
QByteArray escapedName()
{
    // The process id keeps the name distinct between test processes running at once beside the
    // same directory.
    return "逃出-" + QByteArray::number(QCoreApplication::applicationPid()) + ".txt";
}

// Stands for the data directory's absolute path in an entry name.
const QByteArray dataMark = "@DATA@";

} // namespace

namespace QTest {
// Lets a failing QCOMPARE of Started lists print each program and its working directory.
template <> char* toString(const Started& started)
{
    return qstrdup(qPrintable(started.program + QStringLiteral(" in ") + started.workingDirectory));
}
} // namespace QTest

// These types appear as QTest data columns, and QFETCH needs them registered as metatypes.
Q_DECLARE_METATYPE(Published)
Q_DECLARE_METATYPE(StallingServer::Kind)
Q_DECLARE_METATYPE(QList<TestZipEntry>)

class TestDownloadWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aFailedConnectionIsShownInTheLabel();
    void aConnectionOffersTheDownload();
    void aPlainServerIsRefusedWhenTlsIsRequired();
    void downloadingDisablesTheButtonsAndStartsTheTimer();
    void theTransferWaitsForTheNinetiethTick();
    void aVerifiedArchiveIsUnpackedAndTheInstallerStarted();
    void anyFailureStopsAtNinetyWithNothingRun_data();
    void anyFailureStopsAtNinetyWithNothingRun();
    void laterClosesAtOnce();
    void aSilentFtpServerFailsWithinItsBound();
    void aSlowTransferFailsWithinItsBound_data();
    void aSlowTransferFailsWithinItsBound();
    void onlyAWholeSafeUnpackStartsTheInstaller_data();
    void onlyAWholeSafeUnpackStartsTheInstaller();
    void theWindowPaintsWhileTheArchiveUnpacks();

private:
    void serve(Published published);
    void publish(const QByteArray& archive);
    void useSettings(const QString& ftpPassword, const QByteArray& publicKey);
    void tick(DownloadWindow& window, int times);
    template <typename T> T* control(DownloadWindow& window, const QString& name)
    {
        return namedControl<T>(&window, name);
    }
    QString label(DownloadWindow& window) { return control<QLabel>(window, QStringLiteral("标签1"))->text(); }
    int progress(DownloadWindow& window)
    {
        return control<QProgressBar>(window, QStringLiteral("进度条1"))->value();
    }
    bool buttonsEnabled(DownloadWindow& window, bool enabled);

    // The archive bytes and signature that serve writes to the server. publish replaces both.
    QByteArray m_archive;
    UpdateSignature::KeyPair m_keys;
    QByteArray m_signature;
    // A server and its root directory are reset in that order, so a server never outlives the
    // files it serves.
    std::unique_ptr<QTemporaryDir> m_serverRoot;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<TestLedger> m_ledger;
    // Durations handed to the pause hook, in call order. The tests count them to tell how far a
    // download went.
    QList<int> m_pauses;
    QList<Started> m_started;
};

void TestDownloadWindow::initTestCase()
{
    QTemporaryDir build;
    const QString path = build.filePath(QStringLiteral("update.zip"));
    // The archive is written to a temporary directory and kept only as bytes, since that directory
    // is removed when this method returns.
    QVERIFY(writeUpdateArchive(path, "#!new program", "new ledger", "新的说明"));
    m_archive = readAll(path);
    const auto keys = UpdateSignature::makeKeyPair();
    QVERIFY(keys);
    m_keys = *keys;
    const auto signature = UpdateSignature::signFile(path, m_keys.secretKey);
    QVERIFY(signature);
    // The signature file is stored with a trailing newline.
    m_signature = *signature + '\n';
}

void TestDownloadWindow::init()
{
    m_ledger = std::make_unique<TestLedger>();
    m_pauses.clear();
    m_started.clear();
    // The hook records the duration instead of waiting, so a 2000 ms pause costs the test nothing.
    Pause::setWaiterForTests([this](int duration) { m_pauses << duration; });
    // Reports every start as successful without running anything, so the window goes on as if the
    // installer launched.
    Processes::setStarterForTests([this](const QString& program, const QString& directory) {
        m_started << Started{program, directory};
        return true;
    });
    // The server must run before useSettings, which reads its address.
    serve(Published::ArchiveAndSignature);
    useSettings(password, m_keys.publicKey);
}

void TestDownloadWindow::cleanup()
{
    m_server.reset();
    m_serverRoot.reset();
    m_ledger.reset();
    Pause::setWaiterForTests({});
    Processes::setStarterForTests({});
    FtpConnection::setTimeoutsForTests(5, 10); // the program's own
}

void TestDownloadWindow::serve(Published published)
{
    // The old server is stopped before its root is replaced, since the new QTemporaryDir
    // assignment deletes the old directory.
    m_server.reset();
    m_serverRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_serverRoot->path()).mkpath(QStringLiteral("web")));
    // With Nothing the web folder stays empty. With ArchiveOnly the zip is there without its .sig.
    if (published != Published::Nothing)
        QVERIFY(writeFile(m_serverRoot->filePath(QStringLiteral("web/Tavrelbook软件.zip")), m_archive));
    if (published == Published::ArchiveAndSignature)
        QVERIFY(writeFile(m_serverRoot->filePath(QStringLiteral("web/Tavrelbook软件.zip.sig")), m_signature));
    m_server = std::make_unique<FtpTestServer>(m_serverRoot->path(), user, password);
    // On failure, the server's own output is printed as the message.
    QVERIFY2(m_server->isRunning(), m_server->output().constData());
}

// Signed with the update key, as the maker would sign whatever archive it built.
void TestDownloadWindow::publish(const QByteArray& archive)
{
    QTemporaryDir build;
    const QString path = build.filePath(QStringLiteral("update.zip"));
    QVERIFY(writeFile(path, archive));
    const auto signature = UpdateSignature::signFile(path, m_keys.secretKey);
    QVERIFY(signature);
    // The member values change only after signing succeeds. A new server is then started, so the
    // settings are saved again for its new address.
    m_archive = archive;
    m_signature = *signature + '\n';
    serve(Published::ArchiveAndSignature);
    useSettings(password, m_keys.publicKey);
}

void TestDownloadWindow::useSettings(const QString& ftpPassword, const QByteArray& publicKey)
{
    // The first field is left at its default. The address is the running server's.
    QVERIFY(SettingsStore::saveServerSettings({{}, m_server->address(), user, ftpPassword}));
    QVERIFY(SettingsStore::saveUpdatePublicKey(QString::fromLatin1(publicKey)));
}

void TestDownloadWindow::tick(DownloadWindow& window, int times)
{
    // Calls onTimer directly instead of waiting on the timer, so ninety ticks run at once and in
    // order.
    for (int i = 0; i < times; ++i)
        window.onTimer();
}

bool TestDownloadWindow::buttonsEnabled(DownloadWindow& window, bool enabled)
{
    // True only when both buttons are in the given state.
    return control<QPushButton>(window, QStringLiteral("按钮1"))->isEnabled() == enabled &&
           control<QPushButton>(window, QStringLiteral("按钮2"))->isEnabled() == enabled;
}

void TestDownloadWindow::aFailedConnectionIsShownInTheLabel()
{
    // A wrong password makes the connection made during construction fail, so the failure shows
    // before any click.
    useSettings(QStringLiteral("wrong"), m_keys.publicKey);
    DownloadWindow window;

    QCOMPARE(window.windowTitle(), QStringLiteral("下载客户端"));
    QCOMPARE(label(window), QStringLiteral("服务器连接失败"));
    QVERIFY(buttonsEnabled(window, true));
    QCOMPARE(progress(window), 0);
    QVERIFY(!control<QTimer>(window, QStringLiteral("时钟1"))->isActive());
}

void TestDownloadWindow::aConnectionOffersTheDownload()
{
    DownloadWindow window;

    QCOMPARE(label(window), QStringLiteral("有新版本是否现在下载？"));
    QCOMPARE(control<QLabel>(window, QStringLiteral("标签2"))->text(), QStringLiteral("进度："));
    QCOMPARE(control<QPushButton>(window, QStringLiteral("按钮1"))->text(), QStringLiteral("现在下载"));
    QCOMPARE(control<QPushButton>(window, QStringLiteral("按钮2"))->text(), QStringLiteral("以后再说"));
    QVERIFY(buttonsEnabled(window, true));
    QCOMPARE(progress(window), 0);
}

// The test server offers no TLS: "try", the default, went on without it above.
void TestDownloadWindow::aPlainServerIsRefusedWhenTlsIsRequired()
{
    ServerSettings settings{{}, m_server->address(), user, password};
    settings.ftpTls = FtpTls::Require;
    QVERIFY(SettingsStore::saveServerSettings(settings));

    DownloadWindow window;

    QCOMPARE(label(window), QStringLiteral("服务器连接失败"));
}

void TestDownloadWindow::downloadingDisablesTheButtonsAndStartsTheTimer()
{
    DownloadWindow window;

    // The click records one 2000 ms pause and disables both buttons before the timer starts.
    control<QPushButton>(window, QStringLiteral("按钮1"))->click();

    QCOMPARE(label(window), QStringLiteral("正在下载请稍候……"));
    QVERIFY(buttonsEnabled(window, false));
    const QTimer* timer = control<QTimer>(window, QStringLiteral("时钟1"));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 100);
    QCOMPARE(m_pauses, QList<int>{2000});
}

void TestDownloadWindow::theTransferWaitsForTheNinetiethTick()
{
    DownloadWindow window;
    control<QPushButton>(window, QStringLiteral("按钮1"))->click();

    // After 89 ticks, progress equals the tick count and no archive has reached the data directory
    // yet.
    tick(window, 89);

    QCOMPARE(progress(window), 89);
    QVERIFY(control<QTimer>(window, QStringLiteral("时钟1"))->isActive());
    QVERIFY(!QFile::exists(m_ledger->directory() + QStringLiteral("/Tavrelbook软件.zip")));
    QCOMPARE(label(window), QStringLiteral("正在下载请稍候……"));
}

void TestDownloadWindow::aVerifiedArchiveIsUnpackedAndTheInstallerStarted()
{
    const QDir data(m_ledger->directory());
    DownloadWindow window;
    window.show();
    control<QPushButton>(window, QStringLiteral("按钮1"))->click();

    // The ninetieth tick finishes everything. A second 2000 ms pause comes before the unpack, and
    // progress jumps to 100.
    tick(window, 90);

    QCOMPARE(progress(window), 100);
    QVERIFY(!control<QTimer>(window, QStringLiteral("时钟1"))->isActive());
    QCOMPARE(m_pauses, (QList<int>{2000, 2000}));
    QCOMPARE(readAll(data.filePath(QStringLiteral("Tavrelbook软件.zip"))), m_archive);
    QCOMPARE(readAll(data.filePath(folderName + QStringLiteral("/Tavrelbook软件.exe"))),
             QByteArray("#!new program"));
    QCOMPARE(readAll(data.filePath(folderName + QStringLiteral("/ACCJZ.mdb"))), QByteArray("new ledger"));
    QCOMPARE(readAll(data.filePath(folderName + QStringLiteral("/请先看说明.txt"))), QByteArray("新的说明"));
    // The installer is the data directory's vorn.exe, started with that directory as its working
    // directory.
    QCOMPARE(m_started, (QList<Started>{{data.filePath(QStringLiteral("vorn.exe")), data.path()}}));
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(!window.isVisible());
}

void TestDownloadWindow::anyFailureStopsAtNinetyWithNothingRun_data()
{
    QTest::addColumn<Published>("published");
    QTest::addColumn<QString>("ftpPassword");
    QTest::addColumn<QByteArray>("publicKey");
    // A second key pair. Checking the published signature against its public key must fail.
    const auto other = UpdateSignature::makeKeyPair();
    QVERIFY(other);
    QTest::newRow("no connection") << Published::ArchiveAndSignature << QStringLiteral("wrong")
                                   << m_keys.publicKey;
    QTest::newRow("no archive on the server") << Published::Nothing << password << m_keys.publicKey;
    QTest::newRow("no signature on the server") << Published::ArchiveOnly << password << m_keys.publicKey;
    QTest::newRow("signed with another key")
        << Published::ArchiveAndSignature << password << other->publicKey;
    // An empty public key stands for an update key that was never set.
    QTest::newRow("no update key set") << Published::ArchiveAndSignature << password << QByteArray();
}

void TestDownloadWindow::anyFailureStopsAtNinetyWithNothingRun()
{
    QFETCH(Published, published);
    QFETCH(QString, ftpPassword);
    QFETCH(QByteArray, publicKey);
    serve(published);
    useSettings(ftpPassword, publicKey);
    DownloadWindow window;
    window.show();
    control<QPushButton>(window, QStringLiteral("按钮1"))->click();

    tick(window, 90);

    QCOMPARE(label(window), QStringLiteral("下载失败！"));
    // Every failure leaves progress at 90, both buttons disabled and the window open. Only the
    // click's pause is recorded, and the data directory keeps just its two original entries.
    QCOMPARE(progress(window), 90);
    QVERIFY(buttonsEnabled(window, false));
    QVERIFY(!control<QTimer>(window, QStringLiteral("时钟1"))->isActive());
    QVERIFY(window.isVisible());
    QCOMPARE(m_started, QList<Started>());
    QCOMPARE(m_pauses, QList<int>{2000});
    const QStringList expectedFiles{QStringLiteral("ACCJZ.mdb"), QStringLiteral("settings.ini")};
    QCOMPARE(QDir(m_ledger->directory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), expectedFiles);
}

void TestDownloadWindow::laterClosesAtOnce()
{
    DownloadWindow window;
    window.show();

    // Rejects at once: no pause, no download, no start.
    control<QPushButton>(window, QStringLiteral("按钮2"))->click();

    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
    QCOMPARE(progress(window), 0);
    QCOMPARE(m_pauses, QList<int>());
    QCOMPARE(m_started, QList<Started>());
}

// Connecting waits a few seconds at most, the window's thread running meanwhile.
void TestDownloadWindow::aSilentFtpServerFailsWithinItsBound()
{
    StallingServer silent(StallingServer::Kind::Silent);
    QVERIFY(silent.isRunning());
    QVERIFY(SettingsStore::saveServerSettings({{}, silent.address(), user, password}));
    QElapsedTimer clock;
    const Heartbeat heartbeat;

    clock.start();
    DownloadWindow window;

    const qint64 waited = clock.elapsed();
    QCOMPARE(label(window), QStringLiteral("服务器连接失败"));
    // The bound is checked on the time the constructor took, since the connection attempt happens
    // there.
    QVERIFY2(waited < 8000, qPrintable(QString::number(waited)));
    QVERIFY2(heartbeat.keptUpWith(waited), qPrintable(heartbeat.report(waited)));
}

void TestDownloadWindow::aSlowTransferFailsWithinItsBound_data()
{
    QTest::addColumn<StallingServer::Kind>("kind");
    QTest::addColumn<long>("floorWindowSeconds");
    QTest::addColumn<qint64>("bound");
    // Nothing at all ends after the stalled time (10 s).
    QTest::newRow("stalled") << StallingServer::Kind::FtpStallingTransfer << 30L << qint64{13000};
    // 32 bytes a second would keep the window waiting for hours; under the floor of 1 KB/s for
    // the floor's window (shortened here) the transfer ends. The server trickles for 20 s:
    // ending before that is the floor's doing.
    QTest::newRow("trickling") << StallingServer::Kind::FtpTricklingTransfer << 3L << qint64{8000};
}

// The window paints meanwhile.
void TestDownloadWindow::aSlowTransferFailsWithinItsBound()
{
    QFETCH(StallingServer::Kind, kind);
    QFETCH(long, floorWindowSeconds);
    QFETCH(qint64, bound);
    StallingServer slow(kind);
    QVERIFY(slow.isRunning());
    QVERIFY(SettingsStore::saveServerSettings({{}, slow.address(), user, password}));
    // The third argument comes from the data row and sets the seconds over which the transfer rate
    // floor is measured.
    FtpConnection::setTimeoutsForTests(5, 10, floorWindowSeconds);
    DownloadWindow window;
    window.show();
    QCOMPARE(label(window), QStringLiteral("有新版本是否现在下载？"));
    control<QPushButton>(window, QStringLiteral("按钮1"))->click();
    // The first 89 ticks do no transfer, so only the ninetieth tick, which does, is timed.
    tick(window, 89);
    QElapsedTimer clock;
    const Heartbeat heartbeat;

    clock.start();
    window.onTimer();

    const qint64 waited = clock.elapsed();
    QCOMPARE(label(window), QStringLiteral("下载失败！"));
    QCOMPARE(progress(window), 90);
    QVERIFY(window.isVisible());
    QVERIFY2(waited < bound, qPrintable(QString::number(waited)));
    QVERIFY2(heartbeat.keptUpWith(waited), qPrintable(heartbeat.report(waited)));
    QCOMPARE(m_started, QList<Started>());
    // A transfer that failed leaves no partial archive in the data directory.
    QVERIFY(!QFile::exists(QDir(m_ledger->directory()).filePath(QStringLiteral("Tavrelbook软件.zip"))));
}

void TestDownloadWindow::onlyAWholeSafeUnpackStartsTheInstaller_data()
{
    QTest::addColumn<QList<TestZipEntry>>("extraEntries");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<bool>("linksPlanted");
    QTest::addColumn<bool>("installerStarted");
    // One parent step from the data directory, aiming at the name checked for afterwards.
    const QByteArray escape = "../" + escapedName();
    const QList<TestZipEntry> none;
    QTest::newRow("a parent step") << QList<TestZipEntry>{topFile(escape, "evil")} << false << false << false;
    QTest::newRow("an absolute path")
        << QList<TestZipEntry>{topFile(dataMark + "/ACCJZ.mdb", "evil")} << false << false << false;
    // A link entry named vorn.exe whose target is the ledger.
    QTest::newRow("a link entry") << QList<TestZipEntry>{{"vorn.exe", "ACCJZ.mdb", TestZipEntry::Kind::Link,
                                                          true, 0777}}
                                  << false << false << false;
    QTest::newRow("the ledger at the top")
        << QList<TestZipEntry>{topFile("ACCJZ.mdb", "evil")} << false << false << false;
    QTest::newRow("the backup") << QList<TestZipEntry>{topFile("数据备份/ACCJZ.mdb", "evil")} << false
                                << false << false;
    QTest::newRow("a folder beside the update")
        << QList<TestZipEntry>{topFile("其他/x.txt", "x")} << false << false << false;
    // Half the archive, signed as it stands, so the signature check passes and only the unpack can
    // refuse it.
    QTest::newRow("truncated") << none << true << false << false;
    // Zeros pack about a thousand to one.
    QTest::newRow("unpacking a thousand times its size")
        << QList<TestZipEntry>{topFile("Tavrelbook软件/zeros.bin", QByteArray(4 << 20, '\0'))} << false
        << false << false;
    // The only row that starts the installer. Links placed at the target paths beforehand must be
    // replaced by the new files, not written through.
    QTest::newRow("links planted at the target paths")
        << QList<TestZipEntry>{topFile("vorn.exe", "#!new installer")} << false << true << true;
}

// The archive passes its signature check in every case: what decides is what it would unpack.
void TestDownloadWindow::onlyAWholeSafeUnpackStartsTheInstaller()
{
    QFETCH(QList<TestZipEntry>, extraEntries);
    QFETCH(bool, truncated);
    QFETCH(bool, linksPlanted);
    QFETCH(bool, installerStarted);
    const QDir data(m_ledger->directory());
    // A backup ledger with known contents, so any row that wrote through to it would show.
    QVERIFY(data.mkdir(QStringLiteral("数据备份")));
    QVERIFY(writeFile(data.filePath(QStringLiteral("数据备份/ACCJZ.mdb")), "the backup"));
    QList<TestZipEntry> entries = updateFolderEntries();
    for (TestZipEntry entry : extraEntries) {
        // Turns the absolute-path row's marker into the real data path. Other names pass through
        // unchanged.
        entry.rawName.replace(dataMark, data.path().toUtf8());
        entries << entry;
    }
    QTemporaryDir build;
    const QString built = build.filePath(QStringLiteral("update.zip"));
    QVERIFY(writeTestZip(built, entries));
    const QByteArray archive = readAll(built);
    // publish signs whatever bytes it is given, truncated or not.
    publish(truncated ? archive.left(archive.size() / 2) : archive);
    if (linksPlanted) {
        // QFile::link creates its second argument as a link to its first. vorn.exe and the archive
        // name point at the ledger, and the update folder's ledger points at the backup.
        QVERIFY(QFile::link(data.filePath(QStringLiteral("ACCJZ.mdb")),
                            data.filePath(QStringLiteral("vorn.exe"))));
        QVERIFY(QFile::link(data.filePath(QStringLiteral("ACCJZ.mdb")),
                            data.filePath(QStringLiteral("Tavrelbook软件.zip"))));
        QVERIFY(data.mkdir(folderName));
        QVERIFY(QFile::link(data.filePath(QStringLiteral("数据备份/ACCJZ.mdb")),
                            data.filePath(folderName + QStringLiteral("/ACCJZ.mdb"))));
    }
    // A snapshot of every file, taken before the window exists.
    const DirectoryContents before = contentsOf(data.path());
    DownloadWindow window;
    window.show();
    control<QPushButton>(window, QStringLiteral("按钮1"))->click();

    tick(window, 90);

    // In every row, the ledger and backup keep their contents and nothing escapes to the parent
    // directory.
    QCOMPARE(readAll(data.filePath(QStringLiteral("ACCJZ.mdb"))), before.value(QStringLiteral("ACCJZ.mdb")));
    QCOMPARE(readAll(data.filePath(QStringLiteral("数据备份/ACCJZ.mdb"))), QByteArray("the backup"));
    QVERIFY(
        !QFile::exists(QDir(data.filePath(QStringLiteral(".."))).filePath(QString::fromUtf8(escapedName()))));
    if (!installerStarted) {
        // Refused before the pause, as a download that failed: told, and nothing unpacked.
        QCOMPARE(label(window), QStringLiteral("下载失败！"));
        QCOMPARE(progress(window), 90);
        QVERIFY(buttonsEnabled(window, false));
        QVERIFY(window.isVisible());
        QCOMPARE(m_pauses, QList<int>{2000});
        QCOMPARE(m_started, QList<Started>());
        // The contents and the listing, hidden entries included, match the state from before, so
        // nothing unpacked is left behind.
        QCOMPARE(contentsOf(data.path()), before);
        QCOMPARE(data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("ACCJZ.mdb"), QStringLiteral("settings.ini"),
                              QStringLiteral("数据备份")}));
        return;
    }
    QCOMPARE(progress(window), 100);
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(!window.isVisible());
    QCOMPARE(m_started, (QList<Started>{{data.filePath(QStringLiteral("vorn.exe")), data.path()}}));
    // Success adds the archive, the new installer and the update folder's files. The ledger,
    // settings and backup are left as they were.
    DirectoryContents expected{{QStringLiteral("ACCJZ.mdb"), before.value(QStringLiteral("ACCJZ.mdb"))},
                               {QStringLiteral("settings.ini"), before.value(QStringLiteral("settings.ini"))},
                               {QStringLiteral("数据备份/ACCJZ.mdb"), "the backup"},
                               {QStringLiteral("Tavrelbook软件.zip"), m_archive},
                               {QStringLiteral("vorn.exe"), "#!new installer"}};
    for (const TestZipEntry& entry : updateFolderEntries()) {
        if (entry.kind == TestZipEntry::Kind::File)
            expected.insert(QString::fromUtf8(entry.rawName), entry.data);
    }
    QCOMPARE(contentsOf(data.path()), expected);
    // Each planted link has become a regular file.
    for (const QString& name : {QStringLiteral("vorn.exe"), QStringLiteral("Tavrelbook软件.zip"),
                                folderName + QStringLiteral("/ACCJZ.mdb")})
        QVERIFY2(!QFileInfo(data.filePath(name)).isSymLink(), qPrintable(name));
}

// The unpack runs off the window's thread: a timer set just before it runs before the installer
// is started, which a blocked thread could not do.
void TestDownloadWindow::theWindowPaintsWhileTheArchiveUnpacks()
{
    // Bytes from a fixed seed barely compress, so the 2 MB entry makes the unpack take measurable
    // time while the archive stays the same on every run.
    QByteArray noise(2 << 20, Qt::Uninitialized);
    QRandomGenerator generator(19);
    for (char& byte : noise)
        byte = static_cast<char>(generator.bounded(256));
    QTemporaryDir build;
    const QString built = build.filePath(QStringLiteral("update.zip"));
    QVERIFY(writeTestZip(built, updateFolderEntries() << topFile("Tavrelbook软件/noise.bin", noise)));
    publish(readAll(built));
    bool ranDuringTheUnpack = false;
    bool ran = false;
    // This replaces init's hook. At the second pause, a zero-delay timer is queued, and it can
    // fire only if events are processed while the unpack runs. An empty m_started at that moment
    // means the installer had not yet been started.
    Pause::setWaiterForTests([&](int duration) {
        m_pauses << duration;
        if (m_pauses.size() == 2) // the pause before the unpack
            QTimer::singleShot(0, this, [&] {
                ran = true;
                ranDuringTheUnpack = m_started.isEmpty();
            });
    });
    DownloadWindow window;
    window.show();
    control<QPushButton>(window, QStringLiteral("按钮1"))->click();

    tick(window, 90);

    QVERIFY(ran);
    QVERIFY(ranDuringTheUnpack);
    QCOMPARE(m_started.size(), 1);
    // The large entry is unpacked whole and byte for byte.
    QCOMPARE(readAll(QDir(m_ledger->directory()).filePath(folderName + QStringLiteral("/noise.bin"))), noise);
}

QTEST_MAIN(TestDownloadWindow)
#include "test_downloadwindow.moc"
