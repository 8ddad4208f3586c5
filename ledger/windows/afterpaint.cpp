#include "afterpaint.h"

#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <chrono>

namespace {

// Watches one widget for its next paint event, then leaves. The action is queued rather than run
// inside the paint event, so it comes after the whole window was painted and flushed.
class PaintWatcher final : public QObject
{
public:
    PaintWatcher(QWidget* widget, std::function<void()> action) : QObject(widget), m_action(std::move(action))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_fired) {
            m_fired = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, std::move(m_action));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_action;
    bool m_fired = false;
};

} // namespace

void afterNextPaint(QWidget* widget, std::function<void()> action)
{
    if (widget)
        new PaintWatcher(widget, std::move(action));
}

void markNextPaint(QWidget* widget, const char* what)
{
    const QByteArray path = qgetenv("TAVRELBOOK_PAINT_MARKS");
    if (path.isEmpty())
        return;
    const QByteArray name(what);
    afterNextPaint(widget, [path, name] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        QFile marks(QString::fromLocal8Bit(path));
        if (marks.open(QIODevice::WriteOnly | QIODevice::Append))
            marks.write(name + ' ' +
                        QByteArray::number(
                            qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())) +
                        '\n');
    });
}
