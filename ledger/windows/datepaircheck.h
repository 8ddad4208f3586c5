#pragma once

#include "localdatetime.h"

#include <QObject>
#include <functional>

class QDateTimeEdit;

// Date boxes as the ledger's windows use them: they show the day in the program's date form,
// keep the time of day of the value they hold, reach back to the first day a ledger date may
// take, and count wall-clock time (no daylight-saving shifts between the box and the ledger).
namespace DateBox {

void setUp(QDateTimeEdit* box);
LocalDateTime value(const QDateTimeEdit* box);
// Sets a box from the program without raising its value-changed event.
void setQuietly(QDateTimeEdit* box, const LocalDateTime& value);

} // namespace DateBox

// Keeps a start date box from lying after its end box. Each box's value change runs the window's
// own handler, and the handler runs the check of its side; only the box that changed is reset.
// The boxes show days, so their days are compared, whatever time of day they keep: a start day
// after the end day fails, the same day passes.
//
// The resets are made quietly and a change that arrives while a check is still running (its
// message box open) is ignored, so a reset that still leaves the pair out of order never starts
// the check again.
class DatePairCheck final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void()>;
    using ResetValue = std::function<LocalDateTime()>;

    // Wires the boxes' value changes to the handlers. Build it after both boxes hold their first
    // values, so the window does not greet the user with a message.
    DatePairCheck(QDateTimeEdit* start, QDateTimeEdit* end, Handler onStartChanged, Handler onEndChanged,
                  QObject* parent);

    // A start later than the end: "开始日期不能大于终止日期" (error style), and the start box gets
    // what startReset gives (the window's first day of the month). True when the start passed.
    bool checkStart(const ResetValue& startReset);
    // An end earlier than the start: "终止日期不能小于开始日期" (error style), and the end box gets
    // now. True when the end passed.
    bool checkEnd();

    LocalDateTime start() const;
    LocalDateTime end() const;

private:
    bool check(bool outOfOrder, const QString& message, QDateTimeEdit* box, const ResetValue& reset);

    QDateTimeEdit* m_start;
    QDateTimeEdit* m_end;
    bool m_checking = false;
};
