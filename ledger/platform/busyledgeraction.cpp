#include "busyledgeraction.h"

#include "messagebox.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QThread>
#include <chrono>

namespace {

int actionsUnderWay = 0;

// Between the pauses of a wait for a held ledger the windows paint, and nothing else runs.
// QCoreApplication::processEvents is not used, not even without user input: it would run
// timers, queued calls, deferred deletions and window-system events (a close box, focus moving
// away from a date box), whose handlers may read or write the ledger from inside the busy
// handler of the statement that waits, which SQLite forbids, or delete the window whose action
// waits. So only the repaints that windows have asked for (update()) are delivered: they run
// paint events alone, which read what the widgets hold and never the ledger. Each window's last
// painted image is also put on screen again now and then, which mends what another window
// uncovered. Input, timers and queued calls stay queued until the action is over.
void paintWindows()
{
    using Clock = std::chrono::steady_clock;
    static Clock::time_point lastShown;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    if (Clock::now() - lastShown < std::chrono::milliseconds(100))
        return;
    lastShown = Clock::now();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        QBackingStore* store = window->isVisible() ? window->backingStore() : nullptr;
        if (store && window->windowHandle() && window->windowHandle()->isExposed())
            store->flush(QRect(QPoint(), window->size()), window->windowHandle());
    }
}

bool onGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread() &&
           qobject_cast<const QApplication*>(application);
}

} // namespace

BusyLedgerAction::BusyLedgerAction(QWidget* parent, Telling telling)
    : m_limit(limit), m_givenUpBefore(BusyWait::timesGivenUp()), m_parent(parent),
      m_outermost(actionsUnderWay == 0), m_telling(telling),
      m_previousWhileWaiting(BusyWait::setWhileWaiting(onGuiThread() ? &paintWindows : nullptr))
{
    ++actionsUnderWay;
}

BusyLedgerAction::~BusyLedgerAction()
{
    --actionsUnderWay;
    BusyWait::setWhileWaiting(m_previousWhileWaiting);
    if (m_outermost && m_telling == Telling::Warning && busy())
        MessageBoxes::show(QStringLiteral("账本正被其他程序使用，请稍后再试"), MessageStyle::Warning,
                           m_parent);
}

bool BusyLedgerAction::busy() const
{
    return BusyWait::timesGivenUp() != m_givenUpBefore;
}
