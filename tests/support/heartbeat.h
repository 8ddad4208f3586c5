#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Counts the ticks of a timer on the GUI thread while it lives: a wait that holds the thread
// shows no beats, one that lets the thread run shows about one per interval.
class Heartbeat final : public QObject
{
public:
    static constexpr int intervalMilliseconds = 50;

    Heartbeat()
    {
        m_timer.setInterval(intervalMilliseconds);
        connect(&m_timer, &QTimer::timeout, this, [this] { ++m_beats; });
        m_timer.start();
    }

    int beats() const { return m_beats; }
    // At least half the beats a thread that ran freely for that long would show.
    bool keptUpWith(qint64 milliseconds) const { return m_beats >= milliseconds / intervalMilliseconds / 2; }
    QString report(qint64 milliseconds) const
    {
        return QStringLiteral("%1 beats in %2 ms").arg(m_beats).arg(milliseconds);
    }

private:
    QTimer m_timer;
    int m_beats = 0;
};
