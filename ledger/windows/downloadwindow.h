#pragma once

#include "ftp.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// Offers a newer client: connects to the FTP server on opening, and on "现在下载" counts a
// progress bar up to 90, fetches the update archive with its signature, checks it, unpacks it
// into the data directory and starts the installer "vorn.exe". Every outcome is a text in the
// message label; the window shows no message boxes.
class DownloadWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit DownloadWindow(QWidget* parent = nullptr);
    ~DownloadWindow() override;
    Q_DISABLE_COPY_MOVE(DownloadWindow)

    void onCreated();
    void onDownloadClicked();
    void onTimer();
    void onLaterClicked();

private:
    void buildControls();
    void connectEvents();
    bool downloadVerifiedArchive();
    void installUpdate();

    QLabel* m_message = nullptr;             // "标签1"
    QLabel* m_progressCaption = nullptr;     // "标签2"
    QProgressBar* m_progress = nullptr;      // "进度条1"
    QPushButton* m_downloadButton = nullptr; // "按钮1"
    QPushButton* m_laterButton = nullptr;    // "按钮2"
    QTimer* m_timer = nullptr;               // "时钟1"
    FtpConnection m_ftp;                     // opened on creation, released with the window
};
