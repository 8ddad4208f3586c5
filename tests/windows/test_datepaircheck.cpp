/*
 * Drives a DatePairCheck over two QDateTimeEdit boxes, with a fixed clock and recorded message
 * boxes. Each test changes one box as a user would, then asserts which message was shown and what
 * each box holds. init builds a fresh window, sets the start to the first of the month and the end
 * to the fixed now without raising events, and wires each box's handler to its own check.
 * DateBox::setQuietly arranges a case without running any check, while change runs one. cleanup
 * destroys the window, drains the recorded messages and restores the real clock.
 */
#include "clock.h"
#include "datepaircheck.h"
#include "recordedmessages.h"
#include "testdates.h"
#include "textforms.h"

#include <QDateTimeEdit>
#include <QTest>
#include <memory>

namespace {

// A user's change of a box: the value changes and the box raises its event.
void change(QDateTimeEdit* box, const LocalDateTime& value)
{
    // The QDateTime is built in UTC from the wall-clock date and time, so the fields reach the box
    // as given with no local-zone conversion. setDateTime raises the box's change event, and that
    // event runs the check wired to this box in init.
    box->setDateTime(QDateTime(value.date(), value.time(), Qt::UTC));
}

QString shownValue(const QDateTimeEdit* box)
{
    // A value built from a date alone prints as the date, and one with a time of day adds
    // hh:mm:ss, as the expectations below show.
    return dateToText(DateBox::value(box));
}

// Expected when the start check rejects a start later than the end. Both fields of each recorded
// ShownMessage are compared.
const ShownMessage startTooLate{QStringLiteral("开始日期不能大于终止日期"), 16};
const ShownMessage endTooEarly{QStringLiteral("终止日期不能小于开始日期"), 16};

} // namespace

// Two date boxes wired the way the windows wire theirs: each handler runs its side's check.
class TestDatePairCheck final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aStartAfterTheEndIsReset();
    void anEndBeforeTheStartIsResetToNow();
    void equalValuesPass();
    void daysCompareWhateverTheTimeOfDay();
    void aResetThatLeavesThePairOutOfOrderShowsOneMessage();
    void programmedValuesRaiseNoCheck();
    void boxesKeepWallClockTimesOfDay();

private:
    // The boxes and the check are created as children of this window, so resetting it in cleanup
    // deletes all three.
    std::unique_ptr<QWidget> m_window;
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    DatePairCheck* m_check = nullptr;
    // Counts calls to the start check's reset callback, so a test can tell that a rejection asked
    // for the reset value exactly once.
    int m_startResets = 0;
};

void TestDatePairCheck::init()
{
    // With the clock fixed, the initial end value and every reset to now are known values, here
    // 2026-03-15 10:30.
    Clock::setFixed(at(2026, 3, 15, 10, 30));
    MessageBoxes::startRecording();
    m_window = std::make_unique<QWidget>();
    m_start = new QDateTimeEdit(m_window.get());
    m_end = new QDateTimeEdit(m_window.get());
    DateBox::setUp(m_start);
    DateBox::setUp(m_end);
    // Set quietly so that arranging the pair raises no event and records no message before a test
    // begins.
    DateBox::setQuietly(m_start, at(2026, 3, 1, 10, 30));
    DateBox::setQuietly(m_end, Clock::now());
    m_startResets = 0;
    // The handlers read m_check. No event reaches them before this assignment completes, because
    // only a test's change raises one.
    m_check = new DatePairCheck(
        m_start, m_end,
        [this] {
            // checkStart takes a callback that yields the value to reset the start to. It is
            // called only when the start is rejected.
            m_check->checkStart([this] {
                ++m_startResets;
                return at(2026, 3, 1, 10, 30);
            });
        },
        [this] { m_check->checkEnd(); }, m_window.get());
}

void TestDatePairCheck::cleanup()
{
    // The window goes first, taking the check with it. takeShown then discards any message a test
    // did not take, so the next test starts from an empty record.
    m_window.reset();
    MessageBoxes::takeShown();
    MessageBoxes::stopRecording();
    // nullopt lets Clock::now return the real time again.
    Clock::setFixed(std::nullopt);
}

void TestDatePairCheck::aStartAfterTheEndIsReset()
{
    // Start 2026-03-20 is past end 2026-03-15. The start is put back to 03-01 10:30 through the
    // callback, and the end is left alone.
    change(m_start, at(2026, 3, 20));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{startTooLate});
    QCOMPARE(shownValue(m_start), QStringLiteral("2026-03-01 10:30:00"));
    QCOMPARE(shownValue(m_end), QStringLiteral("2026-03-15 10:30:00"));
    QCOMPARE(m_startResets, 1);

    // 2026-02-03 lies before the end, so it stands as entered, with no message.
    change(m_start, at(2026, 2, 3));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(shownValue(m_start), QStringLiteral("2026-02-03"));
}

void TestDatePairCheck::anEndBeforeTheStartIsResetToNow()
{
    // The clock is moved after init, so the end's reset to 11:45 shows that the check reads now at
    // the moment it rejects, not at setup.
    Clock::setFixed(at(2026, 3, 15, 11, 45));
    change(m_end, at(2026, 2, 27));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{endTooEarly});
    QCOMPARE(shownValue(m_end), QStringLiteral("2026-03-15 11:45:00"));
    QCOMPARE(shownValue(m_start), QStringLiteral("2026-03-01 10:30:00"));

    change(m_end, at(2026, 4, 2));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(shownValue(m_end), QStringLiteral("2026-04-02"));
}

void TestDatePairCheck::equalValuesPass()
{
    // A start equal to the end is accepted, and so is an end equal to the start.
    change(m_start, at(2026, 3, 15, 10, 30));
    change(m_end, at(2026, 3, 15, 10, 30));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(shownValue(m_start), QStringLiteral("2026-03-15 10:30:00"));
}

void TestDatePairCheck::daysCompareWhateverTheTimeOfDay()
{
    // One shown day passes both ways, whatever time of day the boxes keep.
    DateBox::setQuietly(m_end, at(2026, 3, 5, 10, 0));
    // Start 15:00 and end 10:00 on the same day pass, because only the days are compared.
    change(m_start, at(2026, 3, 5, 15, 0));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    change(m_end, at(2026, 3, 5, 14, 59));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(shownValue(m_end), QStringLiteral("2026-03-05 14:59:00"));

    // A day apart fails, however close the times.
    change(m_end, at(2026, 3, 4, 23, 59));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{endTooEarly});
    // The rejected end is reset to now, 2026-03-15 10:30, not to anything near the value entered.
    QCOMPARE(shownValue(m_end), QStringLiteral("2026-03-15 10:30:00"));
    DateBox::setQuietly(m_end, at(2026, 3, 5, 0, 0));
    change(m_start, at(2026, 3, 6, 0, 0));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{startTooLate});
}

void TestDatePairCheck::aResetThatLeavesThePairOutOfOrderShowsOneMessage()
{
    // The end lies before the first of the month: the start's reset is still too late, and the
    // end's reset to now is still too early for a start set in the future.
    DateBox::setQuietly(m_end, at(2026, 2, 10));
    change(m_start, at(2026, 2, 20));
    // The reset start 03-01 still lies after the end 02-10, yet only one message is shown and the
    // reset is asked for once. The reset value is not checked again.
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{startTooLate});
    QCOMPARE(shownValue(m_start), QStringLiteral("2026-03-01 10:30:00"));
    QCOMPARE(m_startResets, 1);

    DateBox::setQuietly(m_start, at(2027, 1, 1));
    change(m_end, at(2026, 12, 1));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{endTooEarly});
    // The end's reset to 2026-03-15 is still before the 2027 start, and again only one message
    // appears.
    QCOMPARE(shownValue(m_end), QStringLiteral("2026-03-15 10:30:00"));
}

void TestDatePairCheck::programmedValuesRaiseNoCheck()
{
    // A start after the end set this way raises no check, so programmed values are kept even out
    // of order.
    DateBox::setQuietly(m_start, at(2027, 1, 1));
    DateBox::setQuietly(m_end, at(2020, 1, 1));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(shownValue(m_start), QStringLiteral("2027-01-01"));
    QCOMPARE(shownValue(m_end), QStringLiteral("2020-01-01"));
}

void TestDatePairCheck::boxesKeepWallClockTimesOfDay()
{
    // 02:30 on the last Sunday of March does not exist in Berlin; the box holds it all the same.
    const LocalDateTime skipped = at(2026, 3, 29, 2, 30);
    DateBox::setQuietly(m_end, skipped);
    QCOMPARE(DateBox::value(m_end), skipped);
    // The box shows only the date, while value still returns the full time of day held behind it.
    QCOMPARE(m_end->text(), QStringLiteral("2026-03-29"));
    // The lowest LocalDateTime also survives a round trip through the box unchanged.
    DateBox::setQuietly(m_start, LocalDateTime::minimum());
    QCOMPARE(DateBox::value(m_start), LocalDateTime::minimum());
}

QTEST_MAIN(TestDatePairCheck)
#include "test_datepaircheck.moc"
