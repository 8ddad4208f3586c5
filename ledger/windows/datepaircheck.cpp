#include "datepaircheck.h"

#include "clock.h"
#include "messagebox.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace {

// The box holds the ledger's wall-clock values as they are; UTC is only the label that keeps Qt
// from moving a time that a daylight-saving change skips.
QDateTime boxValue(const LocalDateTime& value)
{
    return QDateTime(value.date(), value.time(), Qt::UTC);
}

// Enter in a date box commits the typed date and ends there. A spin box passes Enter on to its
// window, where a dialog would press its default button and start whatever that button does.
class EnterCommitsTheDate final : public QObject
{
public:
    explicit EnterCommitsTheDate(QDateTimeEdit* box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_box || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        m_box->interpretText();
        m_box->selectAll();
        return true;
    }

private:
    QDateTimeEdit* m_box;
};

} // namespace

namespace DateBox {

void setUp(QDateTimeEdit* box)
{
    box->setTimeSpec(Qt::UTC);
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    box->setDateTimeRange(boxValue(LocalDateTime::minimum()), boxValue(LocalDateTime::maximum()));
    // A value arrives when the user has finished typing it, not at every digit of a year.
    box->setKeyboardTracking(false);
    box->installEventFilter(new EnterCommitsTheDate(box));
}

LocalDateTime value(const QDateTimeEdit* box)
{
    const QDateTime shown = box->dateTime();
    return LocalDateTime::fromDate(shown.date(), shown.time());
}

void setQuietly(QDateTimeEdit* box, const LocalDateTime& value)
{
    const QSignalBlocker blocker(box);
    box->setDateTime(boxValue(value));
}

} // namespace DateBox

DatePairCheck::DatePairCheck(QDateTimeEdit* start, QDateTimeEdit* end, Handler onStartChanged,
                             Handler onEndChanged, QObject* parent)
    : QObject(parent), m_start(start), m_end(end)
{
    connect(m_start, &QDateTimeEdit::dateTimeChanged, this,
            [handler = std::move(onStartChanged)] { handler(); });
    connect(m_end, &QDateTimeEdit::dateTimeChanged, this, [handler = std::move(onEndChanged)] { handler(); });
}

LocalDateTime DatePairCheck::start() const
{
    return DateBox::value(m_start).clamped();
}

LocalDateTime DatePairCheck::end() const
{
    return DateBox::value(m_end).clamped();
}

bool DatePairCheck::checkStart(const ResetValue& startReset)
{
    return check(start().dayOnly() > end().dayOnly(), QStringLiteral("开始日期不能大于终止日期"), m_start,
                 startReset);
}

bool DatePairCheck::checkEnd()
{
    return check(end().dayOnly() < start().dayOnly(), QStringLiteral("终止日期不能小于开始日期"), m_end,
                 [] { return Clock::now(); });
}

bool DatePairCheck::check(bool outOfOrder, const QString& message, QDateTimeEdit* box,
                          const ResetValue& reset)
{
    if (m_checking || !outOfOrder)
        return true;
    m_checking = true;
    MessageBoxes::show(message, MessageStyle::Error, box->window());
    DateBox::setQuietly(box, reset());
    m_checking = false;
    return false;
}
