#include "installerwindow.h"

#include "installsequence.h"
#include "messagebox.h"
#include "skin.h"
#include "system.h"

#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int tickMilliseconds = 100;
constexpr int installAt = 100;

} // namespace

InstallerWindow::InstallerWindow(QWidget* parent) : QDialog(parent)
{
    // The same skin as the program it installs; the title is the window's only text.
    applySkin(loginSkinNumber);
    setWindowTitle(QStringLiteral("Tavrelbook 更新"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("进度条1"));
    m_progress->setRange(0, installAt);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("时钟1"));
    m_timer->setInterval(tickMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &InstallerWindow::onTimer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_progress);
    resize(QSize(320, 70).expandedTo(sizeHint()));
    onCreated();
}

void InstallerWindow::onCreated()
{
    InstallSequence::endMainProgram(System::dataDirectory());
    m_timer->start();
}

void InstallerWindow::onTimer()
{
    // Counted here rather than read back from the bar, which ignores values beyond its end: the
    // steps below run at the hundredth tick and never again.
    ++m_ticks;
    m_progress->setValue(qMin(m_ticks, installAt));
    if (m_ticks != installAt)
        return;
    m_timer->stop();
    if (!InstallSequence::installUpdate(System::dataDirectory()))
        MessageBoxes::show(QStringLiteral("此文件不是使用文件！请运行Tavrelbook软件.exe！"),
                           MessageStyle::Error, this);
    done(QDialog::Accepted);
}
