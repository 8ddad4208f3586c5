#pragma once

#include <QDialog>

class QProgressBar;
class QTimer;

// The installer's only window: it ends the main program on creation, fills a progress bar over
// one hundred 100 ms ticks and then puts the update in place. It has no text and no buttons.
class InstallerWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit InstallerWindow(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(InstallerWindow)

    void onCreated();
    void onTimer();

private:
    QProgressBar* m_progress = nullptr; // "进度条1"
    QTimer* m_timer = nullptr;          // "时钟1"
    int m_ticks = 0;
};
