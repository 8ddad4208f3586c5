#include "downloadwindow.h"

#include "backgroundwait.h"
#include "formname.h"
#include "pause.h"
#include "processes.h"
#include "screenfit.h"
#include "settings.h"
#include "system.h"
#include "updatenames.h"
#include "updatesignature.h"
#include "ziparchive.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

const QString remoteArchive = QStringLiteral("web/") + UpdateNames::archive;
constexpr int tickMilliseconds = 100;
constexpr int transferAt = 90;
constexpr int installPauseMilliseconds = 2000;
constexpr qsizetype largestSignatureFile = 1024; // base64 of 64 bytes and a line end

// An update may put files only into its own folder and the installer beside it: an archive with
// anything else (a ledger, a backup, another folder) is refused whole.
bool isUpdatePlace(const QString& path, bool directory)
{
    if (path == UpdateNames::folder)
        return directory;
    return path.startsWith(UpdateNames::folder + u'/') || (path == UpdateNames::installer && !directory);
}

} // namespace

DownloadWindow::DownloadWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("下载客户端"));
    buildControls();
    connectEvents();
    onCreated();
}

DownloadWindow::~DownloadWindow() = default;

void DownloadWindow::buildControls()
{
    m_message = named(new QLabel(this), QStringLiteral("标签1"));
    m_message->setWordWrap(true);
    m_progressCaption = named(new QLabel(QStringLiteral("进度："), this), QStringLiteral("标签2"));
    m_progress = named(new QProgressBar(this), QStringLiteral("进度条1"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_downloadButton = named(new QPushButton(QStringLiteral("现在下载"), this), QStringLiteral("按钮1"));
    m_laterButton = named(new QPushButton(QStringLiteral("以后再说"), this), QStringLiteral("按钮2"));
    // Enter must not press a button for the user: the buttons start the download or close.
    m_downloadButton->setAutoDefault(false);
    m_laterButton->setAutoDefault(false);
    m_timer = named(new QTimer(this), QStringLiteral("时钟1"));
    m_timer->setInterval(tickMilliseconds);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_downloadButton);
    buttons->addStretch(1);
    buttons->addWidget(m_laterButton);
    buttons->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setVerticalSpacing(14);
    grid->setColumnStretch(1, 1);
    grid->addWidget(m_message, 0, 0, 1, 2);
    grid->addWidget(m_progressCaption, 1, 0);
    grid->addWidget(m_progress, 1, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);

    resize(QSize(360, 150).expandedTo(sizeHint()));
    fitOnScreen(this);
}

void DownloadWindow::connectEvents()
{
    connect(m_downloadButton, &QPushButton::clicked, this, &DownloadWindow::onDownloadClicked);
    connect(m_laterButton, &QPushButton::clicked, this, &DownloadWindow::onLaterClicked);
    connect(m_timer, &QTimer::timeout, this, &DownloadWindow::onTimer);
}

void DownloadWindow::onCreated()
{
    const ServerSettings server = SettingsStore::serverSettings();
    const bool connected =
        m_ftp.connectTo(server.ftpServer, server.ftpUser, server.ftpPassword, server.ftpTls).ok;
    m_message->setText(connected ? QStringLiteral("有新版本是否现在下载？")
                                 : QStringLiteral("服务器连接失败"));
}

void DownloadWindow::onDownloadClicked()
{
    m_message->setText(QStringLiteral("正在下载请稍候……"));
    m_downloadButton->setEnabled(false);
    m_laterButton->setEnabled(false);
    m_timer->start();
    Pause::milliseconds(installPauseMilliseconds);
}

void DownloadWindow::onTimer()
{
    m_progress->setValue(m_progress->value() + 1);
    if (m_progress->value() != transferAt)
        return;
    // Stopped before the transfer, so no tick can come back in while it blocks.
    m_timer->stop();
    if (!downloadVerifiedArchive()) {
        m_message->setText(QStringLiteral("下载失败！"));
        return;
    }
    m_progress->setValue(100);
    Pause::milliseconds(installPauseMilliseconds);
    installUpdate();
    done(QDialog::Accepted);
}

void DownloadWindow::onLaterClicked()
{
    done(QDialog::Rejected);
}

// Succeeds only when the archive has arrived whole, its signature, published beside it on the
// server, matches the update key of the settings, and its entries would all unpack (names, kinds,
// places, sizes and how far they unpack beyond the archive's own size). An archive that fails is
// removed so that nothing unpacks it later.
bool DownloadWindow::downloadVerifiedArchive()
{
    const QString archive = System::dataPath(UpdateNames::archive);
    if (!m_ftp.download(remoteArchive, archive).ok)
        return false;
    const auto signature = m_ftp.fetch(UpdateSignature::signaturePathOf(remoteArchive), largestSignatureFile);
    const QString key = SettingsStore::updatePublicKey();
    // Reading a large archive through takes a moment: the window paints meanwhile.
    const bool verified = signature && BackgroundWait::result<bool>([&] {
                              return UpdateSignature::verifyFile(archive, *signature, key).ok &&
                                     ZipArchive::check(archive, {}, &isUpdatePlace).ok;
                          });
    if (!verified)
        QFile::remove(archive);
    return verified;
}

// The installer runs only after a whole, clean unpack, done off the window's thread. An unpack
// that fails after the checks (a full disk) leaves nothing behind and the archive is removed; the
// window closes as on success and the program runs on, as it does when the installer is missing
// or cannot be started (that result is not looked at).
void DownloadWindow::installUpdate()
{
    const QString dataDirectory = System::dataDirectory();
    const QString archive = System::dataPath(UpdateNames::archive);
    const bool unpacked = BackgroundWait::result<bool>(
        [&] { return ZipArchive::extract(archive, dataDirectory, {}, &isUpdatePlace).ok; });
    if (!unpacked) {
        QFile::remove(archive);
        return;
    }
    Processes::startDetached(System::dataPath(UpdateNames::installer), dataDirectory);
}
