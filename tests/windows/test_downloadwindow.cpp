#include "downloadwindow.h"
#include "ftptestserver.h"
#include "pause.h"
#include "processes.h"
#include "settings.h"
#include "testcontrols.h"
#include "testfiles.h"
#include "testledger.h"
#include "testzip.h"
#include "updatesignature.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString user = QStringLiteral("tavrel");
const QString password = QStringLiteral("ftp-secret");
const QString folderName = QStringLiteral("Tavrelbook软件");

struct Started
{
    QString program;
    QString workingDirectory;
    bool operator==(const Started&) const = default;
};



// What the server publishes under web/.
enum class Published { ArchiveAndSignature, ArchiveOnly, Nothing };

} // namespace

namespace QTest {
template <> char* toString(const Started& started)
{
    return qstrdup(qPrintable(started.program + QStringLiteral(" in ") + started.workingDirectory));
}
} // namespace QTest

Q_DECLARE_METATYPE(Published)

class TestDownloadWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aFailedConnectionIsShownInTheLabel();
    void aConnectionOffersTheDownload();
    void downloadingDisablesTheButtonsAndStartsTheTimer();
    void theTransferWaitsForTheNinetiethTick();
    void aVerifiedArchiveIsUnpackedAndTheInstallerStarted();
    void anyFailureStopsAtNinetyWithNothingRun_data();
    void anyFailureStopsAtNinetyWithNothingRun();
    void laterClosesAtOnce();

private:
    void serve(Published published);
    void useSettings(const QString& ftpPassword, const QByteArray& publicKey);
    void tick(DownloadWindow& window, int times);
    template <typename T> T* control(DownloadWindow& window, const QString& name)
    {
        return namedControl<T>(&window, name);
    }
    QString label(DownloadWindow& window) { return control<QLabel>(window, QStringLiteral("标签1"))->text(); }
    int progress(DownloadWindow& window) { return control<QProgressBar>(window, QStringLiteral("进度条1"))->value(); }
    bool buttonsEnabled(DownloadWindow& window, bool enabled);

    QByteArray m_archive;
    UpdateSignature::KeyPair m_keys;
    QByteArray m_signature;
    std::unique_ptr<QTemporaryDir> m_serverRoot;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<TestLedger> m_ledger;
    QList<int> m_pauses;
    QList<Started> m_started;
};

void TestDownloadWindow::initTestCase()
{
    QTemporaryDir build;
    const QString path = build.filePath(QStringLiteral("update.zip"));
    QVERIFY(writeUpdateArchive(path, "#!new program", "new ledger", "新的说明"));
    m_archive = readAll(path);
    const auto keys = UpdateSignature::makeKeyPair();
    QVERIFY(keys);
    m_keys = *keys;
    const auto signature = UpdateSignature::signFile(path, m_keys.secretKey);
    QVERIFY(signature);
    m_signature = *signature + '\n';
}

void TestDownloadWindow::init()
{
    m_ledger = std::make_unique<TestLedger>();
    m_pauses.clear();
    m_started.clear();
    Pause::setWaiterForTests([this](int duration) { m_pauses << duration; });
    Processes::setStarterForTests([this](const QString& program, const QString& directory) {
        m_started << Started{program, directory};
        return true;
    });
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
}

void TestDownloadWindow::serve(Published published)
{
    m_server.reset();
    m_serverRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_serverRoot->path()).mkpath(QStringLiteral("web")));
    if (published != Published::Nothing)
        QVERIFY(writeFile(m_serverRoot->filePath(QStringLiteral("web/Tavrelbook软件.zip")), m_archive));
    if (published == Published::ArchiveAndSignature)
        QVERIFY(writeFile(m_serverRoot->filePath(QStringLiteral("web/Tavrelbook软件.zip.sig")), m_signature));
    m_server = std::make_unique<FtpTestServer>(m_serverRoot->path(), user, password);
    QVERIFY2(m_server->isRunning(), m_server->output().constData());
}

void TestDownloadWindow::useSettings(const QString& ftpPassword, const QByteArray& publicKey)
{
    QVERIFY(SettingsStore::saveServerSettings({{}, m_server->address(), user, ftpPassword}));
    QVERIFY(SettingsStore::saveUpdatePublicKey(QString::fromLatin1(publicKey)));
}

void TestDownloadWindow::tick(DownloadWindow& window, int times)
{
    for (int i = 0; i < times; ++i)
        window.onTimer();
}

bool TestDownloadWindow::buttonsEnabled(DownloadWindow& window, bool enabled)
{
    return control<QPushButton>(window, QStringLiteral("按钮1"))->isEnabled() == enabled &&
           control<QPushButton>(window, QStringLiteral("按钮2"))->isEnabled() == enabled;
}

void TestDownloadWindow::aFailedConnectionIsShownInTheLabel()
{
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

void TestDownloadWindow::downloadingDisablesTheButtonsAndStartsTheTimer()
{
    DownloadWindow window;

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

    tick(window, 90);

    QCOMPARE(progress(window), 100);
    QVERIFY(!control<QTimer>(window, QStringLiteral("时钟1"))->isActive());
    QCOMPARE(m_pauses, (QList<int>{2000, 2000}));
    QCOMPARE(readAll(data.filePath(QStringLiteral("Tavrelbook软件.zip"))), m_archive);
    QCOMPARE(readAll(data.filePath(folderName + QStringLiteral("/Tavrelbook软件.exe"))), QByteArray("#!new program"));
    QCOMPARE(readAll(data.filePath(folderName + QStringLiteral("/ACCJZ.mdb"))), QByteArray("new ledger"));
    QCOMPARE(readAll(data.filePath(folderName + QStringLiteral("/请先看说明.txt"))), QByteArray("新的说明"));
    QCOMPARE(m_started, (QList<Started>{{data.filePath(QStringLiteral("vorn.exe")), data.path()}}));
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(!window.isVisible());
}

void TestDownloadWindow::anyFailureStopsAtNinetyWithNothingRun_data()
{
    QTest::addColumn<Published>("published");
    QTest::addColumn<QString>("ftpPassword");
    QTest::addColumn<QByteArray>("publicKey");
    const auto other = UpdateSignature::makeKeyPair();
    QVERIFY(other);
    QTest::newRow("no connection") << Published::ArchiveAndSignature << QStringLiteral("wrong") << m_keys.publicKey;
    QTest::newRow("no archive on the server") << Published::Nothing << password << m_keys.publicKey;
    QTest::newRow("no signature on the server") << Published::ArchiveOnly << password << m_keys.publicKey;
    QTest::newRow("signed with another key") << Published::ArchiveAndSignature << password << other->publicKey;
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

    control<QPushButton>(window, QStringLiteral("按钮2"))->click();

    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
    QCOMPARE(progress(window), 0);
    QCOMPARE(m_pauses, QList<int>());
    QCOMPARE(m_started, QList<Started>());
}

QTEST_MAIN(TestDownloadWindow)
#include "test_downloadwindow.moc"
