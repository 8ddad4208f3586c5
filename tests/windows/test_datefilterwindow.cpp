/*
 * Tests the date filter window on a main window opened at fixed times. The start box defaults to
 * the 1st of the month at the current time of day. OK loads the grid of the tab shown for the
 * chosen days and writes that tab's range text, and rangeStart and rangeEnd keep the days for
 * later filter loads. The pair check, which resets only the box whose change crossed the other
 * box, is tested apart from OK, which also takes values set quietly. addDays gives one entry per
 * day, described by its day number, so each grid reads as a list of days, newest first.
 */
#include "clock.h"
#include "datefilterwindow.h"
#include "datepaircheck.h"
#include "gridcontrol.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "recordedmessages.h"
#include "testcontrols.h"
#include "testdates.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using F = MainWindowFixture;

QDateTimeEdit* box(DateFilterWindow& window, int number)
{
    // Date boxes are found by object name: 1 is the start box, 2 the end box.
    return window.findChild<QDateTimeEdit*>(QStringLiteral("日期框%1").arg(number));
}

// Entries on every day from 02-27 to 03-16, each described by its day of the month.
void addDays(TestLedger& ledger, bool expense)
{
    // 18 entries in all: February 27 and 28, then March 1 to 16.
    for (LocalDateTime day = at(2026, 2, 27); day <= at(2026, 3, 16); day = day.addDays(1))
        ledger.addEntry(expense, day, QStringLiteral("A"), QStringLiteral("B"), 1,
                        QString::number(day.date().day()));
}

} // namespace

class TestDateFilterWindow final : public QObject
{
    Q_OBJECT

private slots:
    void okAtOnceLoadsTheMonthThroughToday();
    void theRangeFollowsTheFullValues_data();
    void theRangeFollowsTheFullValues();
    void thePairCheckResetsOnlyTheBoxThatChanged();
    void afterAResetTheRangeListsItsLastShownDay();
    void aOneDayRangePassesAndLoadsThatDay();
    void theRangeServesTheNextFilterOfEitherTab();
    void theCloseBoxAppliesNothing();
    void enterCommitsADateAndLeavesTheWindowOpen();
    void okTakesTheFilterListsAsTheyReadBeforeTheLoad();
};

void TestDateFilterWindow::okAtOnceLoadsTheMonthThroughToday()
{
    F fixture(at(2026, 3, 5, 15, 0));
    addDays(fixture.ledger(), true);
    MainWindow* main = fixture.open();
    const QString countBefore = main->statusPartText(1);
    const QString totalBefore = main->statusPartText(3);
    DateFilterWindow window(main);
    QCOMPARE(window.windowTitle(), QStringLiteral("筛选日期"));
    // The start box opens on the 1st of the month at the fixed time of day, 15:00.
    QCOMPARE(DateBox::value(box(window, 1)), at(2026, 3, 1, 15, 0));
    window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    // Days 5 down to 1, newest first. Entries on the 6th to the 16th lie after today and stay out.
    QCOMPARE(columnTexts(*main->grid(EntryKind::Expense), 4), (QStringList{"5", "4", "3", "2", "1"}));
    QCOMPARE(main->rangeTextBox(EntryKind::Expense)->text(), QStringLiteral("2026-03-01至2026-03-05"));
    // The range left for later filter loads is the days shown.
    QCOMPARE(main->rangeStart, at(2026, 3, 1));
    QCOMPARE(main->rangeEnd, at(2026, 3, 5));
    // After OK, status parts 1 and 3 still read as they did before the window opened.
    QCOMPARE(main->statusPartText(1), countBefore);
    QCOMPARE(main->statusPartText(3), totalBefore);
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
}

void TestDateFilterWindow::theRangeFollowsTheFullValues_data()
{
    QTest::addColumn<LocalDateTime>("start");
    QTest::addColumn<LocalDateTime>("end");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("rangeText");
    QTest::newRow("one day") << at(2026, 3, 3, 9) << at(2026, 3, 3, 9) << QStringList{"3"}
                             << "2026-03-03至2026-03-03";
    // 10:00 on the 5th is earlier in the day than the start's 15:00, yet the whole of the 5th
    // loads: the end counts by day.
    QTest::newRow("an earlier end time still loads the end's day")
        << at(2026, 3, 1, 15) << at(2026, 3, 5, 10) << QStringList{"5", "4", "3", "2", "1"}
        << "2026-03-01至2026-03-05";
    QTest::newRow("one day, the end earlier in it")
        << at(2026, 3, 5, 15) << at(2026, 3, 5, 10) << QStringList{"5"} << "2026-03-05至2026-03-05";
    // With the end day before the start day, only the start's day, the 2nd, loads. The range text
    // still shows both dates as set.
    QTest::newRow("end before start: the start's day")
        << at(2026, 3, 2, 8) << at(2026, 2, 20, 8) << QStringList{"2"} << "2026-03-02至2026-02-20";
    // Across the month end the rows read 2, 1, 28, 27, newest first.
    QTest::newRow("across months") << at(2026, 2, 27) << at(2026, 3, 2) << QStringList{"2", "1", "28", "27"}
                                   << "2026-02-27至2026-03-02";
}

void TestDateFilterWindow::theRangeFollowsTheFullValues()
{
    QFETCH(LocalDateTime, start);
    QFETCH(LocalDateTime, end);
    QFETCH(QStringList, shown);
    QFETCH(QString, rangeText);
    F fixture(at(2026, 3, 15, 12, 0));
    addDays(fixture.ledger(), false);
    MainWindow* main = fixture.open();
    // Switches to the income tab, where OK applies. The expense range text stays at the month
    // through today, 03-01至03-15.
    main->onToolbarButton(3);
    DateFilterWindow window(main);
    // Set as the program does, without a check: an end left before the start passes unchecked.
    DateBox::setQuietly(box(window, 1), start);
    DateBox::setQuietly(box(window, 2), end);
    window.onOkClicked();
    QCOMPARE(columnTexts(*main->grid(EntryKind::Income), 4), shown);
    QCOMPARE(main->rangeTextBox(EntryKind::Income)->text(), rangeText);
    QCOMPARE(main->rangeTextBox(EntryKind::Expense)->text(), QStringLiteral("2026-03-01至2026-03-15"));
}

void TestDateFilterWindow::thePairCheckResetsOnlyTheBoxThatChanged()
{
    F fixture(at(2026, 3, 15, 12, 0));
    MainWindow* main = fixture.open();
    DateFilterWindow window(main);
    // A start of 03-20 lies after the end, 03-15, so only the start resets, to 03-01 12:00, with
    // an error of style 16.
    box(window, 1)->setDateTime(QDateTime(QDate(2026, 3, 20), QTime(8, 0)));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("开始日期不能大于终止日期"), 16}}));
    QCOMPARE(DateBox::value(box(window, 1)), at(2026, 3, 1, 12, 0));
    // An end of 02-01 lies before the start, 03-01, so only the end resets, to 03-15 12:00.
    box(window, 2)->setDateTime(QDateTime(QDate(2026, 2, 1), QTime(8, 0)));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("终止日期不能小于开始日期"), 16}}));
    QCOMPARE(DateBox::value(box(window, 2)), at(2026, 3, 15, 12, 0));
    // The same day passes, whatever the times of day; the day before does not.
    box(window, 1)->setDateTime(QDateTime(QDate(2026, 3, 15), QTime(12, 0)));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    box(window, 2)->setDateTime(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    box(window, 2)->setDateTime(QDateTime(QDate(2026, 3, 14), QTime(23, 0)));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("终止日期不能小于开始日期"), 16}}));
}

void TestDateFilterWindow::afterAResetTheRangeListsItsLastShownDay()
{
    F fixture(at(2026, 3, 15, 12, 0));
    addDays(fixture.ledger(), true);
    MainWindow* main = fixture.open();
    DateFilterWindow window(main);
    // A few minutes later the start is reset to the 1st at the time of the reset, later in the
    // day than the end box's time.
    Clock::setFixed(at(2026, 3, 15, 12, 5));
    // A start of 03-20 lies past the end, 03-15, so the start resets to 03-01 at 12:05. That time
    // of day is later than the end box's 12:00.
    box(window, 1)->setDateTime(QDateTime(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("开始日期不能大于终止日期"), 16}}));
    // Setting only the date keeps the end box's time. The 10th lies after the start's day, so no
    // check fires.
    box(window, 2)->setDate(QDate(2026, 3, 10));
    QCOMPARE(box(window, 2)->text(), QStringLiteral("2026-03-10"));
    window.onOkClicked();
    // All ten days, 10 down to 1, are shown even though the end's 12:00 is earlier in the day than
    // the start's 12:05.
    QCOMPARE(columnTexts(*main->grid(EntryKind::Expense), 4),
             (QStringList{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    QCOMPARE(main->rangeTextBox(EntryKind::Expense)->text(), QStringLiteral("2026-03-01至2026-03-10"));

    // A later filter load covers the same days.
    QComboBox* members = main->memberFilterList(EntryKind::Expense);
    // Activating index 0 of the member list reloads with the stored range.
    emit members->activated(0);
    // rowCount includes header row 0, so 10 data rows give 11, with the 10th on top at row 1.
    QCOMPARE(main->grid(EntryKind::Expense)->rowCount() - 1, 10);
    QCOMPARE(main->grid(EntryKind::Expense)->cellText(1, 4), QStringLiteral("10"));
}

void TestDateFilterWindow::aOneDayRangePassesAndLoadsThatDay()
{
    F fixture(at(2026, 3, 15, 12, 0));
    addDays(fixture.ledger(), false);
    MainWindow* main = fixture.open();
    main->onToolbarButton(3);
    DateFilterWindow window(main);
    // The end is set first, to 03-07 09:00, then the start, to 03-07 18:00. Both fall on the same
    // day, so neither check fires although the start time is later.
    box(window, 2)->setDateTime(QDateTime(QDate(2026, 3, 7), QTime(9, 0), Qt::UTC));
    box(window, 1)->setDateTime(QDateTime(QDate(2026, 3, 7), QTime(18, 0), Qt::UTC));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    QCOMPARE(columnTexts(*main->grid(EntryKind::Income), 4), QStringList{"7"});
    QCOMPARE(main->rangeTextBox(EntryKind::Income)->text(), QStringLiteral("2026-03-07至2026-03-07"));
}

void TestDateFilterWindow::theRangeServesTheNextFilterOfEitherTab()
{
    F fixture(at(2026, 3, 15, 12, 0));
    addDays(fixture.ledger(), true);
    addDays(fixture.ledger(), false);
    fixture.ledger().addRow(QStringLiteral("记账成员表"),
                            {{QStringLiteral("记账成员名称"), QStringLiteral("A")}});
    MainWindow* main = fixture.open();
    DateFilterWindow window(main);
    DateBox::setQuietly(box(window, 1), at(2026, 3, 1, 0, 0));
    // The days 03-01 to 03-03 are applied on the expense tab, which is shown at opening.
    DateBox::setQuietly(box(window, 2), at(2026, 3, 3, 0, 0));
    window.onOkClicked();
    main->onToolbarButton(3);
    QComboBox* members = main->memberFilterList(EntryKind::Income);
    members->setCurrentIndex(1);
    // The income member filter loads only days 1 to 3 from the range kept by the expense tab's OK.
    // The income range text still shows its own month through today.
    emit members->activated(1);
    QCOMPARE(columnTexts(*main->grid(EntryKind::Income), 4), (QStringList{"3", "2", "1"}));
    QCOMPARE(main->rangeTextBox(EntryKind::Income)->text(), QStringLiteral("2026-03-01至2026-03-15"));
}

void TestDateFilterWindow::theCloseBoxAppliesNothing()
{
    F fixture(at(2026, 3, 15, 12, 0));
    addDays(fixture.ledger(), true);
    MainWindow* main = fixture.open();
    const int rows = main->grid(EntryKind::Expense)->rowCount();
    DateFilterWindow window(main);
    window.show();
    QVERIFY(window.close());
    QCOMPARE(main->grid(EntryKind::Expense)->rowCount(), rows);
    // rangeStart still holds the fixture's 03-01 12:00, while OK stores midnight, as the first
    // test shows.
    QCOMPARE(main->rangeStart, at(2026, 3, 1, 12, 0));
}

void TestDateFilterWindow::enterCommitsADateAndLeavesTheWindowOpen()
{
    F fixture(at(2026, 3, 15, 12, 0));
    addDays(fixture.ledger(), true);
    MainWindow* main = fixture.open();
    const QStringList shownBefore = columnTexts(*main->grid(EntryKind::Expense), 4);
    DateFilterWindow window(main);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Enter on a start typed past the end resets the start and shows the error, but closes
    // nothing.
    typeDateAndPressEnter(box(window, 1), QStringLiteral("2026-03-20"));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("开始日期不能大于终止日期"), 16}}));
    QCOMPARE(DateBox::value(box(window, 1)), at(2026, 3, 1, 12, 0));
    QVERIFY(window.isVisible());
    // Enter did not accept the dialog, so its result stays Rejected.
    QCOMPARE(window.result(), int(QDialog::Rejected));
    QCOMPARE(main->rangeTextBox(EntryKind::Expense)->text(), QStringLiteral("2026-03-01至2026-03-15"));
    QCOMPARE(columnTexts(*main->grid(EntryKind::Expense), 4), shownBefore);

    // A date in order is taken as typed, and still nothing is applied.
    typeDateAndPressEnter(box(window, 1), QStringLiteral("2026-03-10"));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(DateBox::value(box(window, 1)).date(), QDate(2026, 3, 10));
    QVERIFY(window.isVisible());
    QCOMPARE(main->rangeTextBox(EntryKind::Expense)->text(), QStringLiteral("2026-03-01至2026-03-15"));

    // The button keeps its click.
    window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    QVERIFY(!window.isVisible());
    // OK takes the start typed earlier, 03-10, and the end through today, then closes the window.
    QCOMPARE(main->rangeTextBox(EntryKind::Expense)->text(), QStringLiteral("2026-03-10至2026-03-15"));
}

void TestDateFilterWindow::okTakesTheFilterListsAsTheyReadBeforeTheLoad()
{
    F fixture(at(2026, 3, 15, 12, 0));
    TestLedger& ledger = fixture.ledger();
    for (const char* member : {"A", "B"}) {
        ledger.addRow(QStringLiteral("记账成员表"),
                      {{QStringLiteral("记账成员名称"), QString::fromUtf8(member)}});
        ledger.addEntry(true, at(2026, 3, 2), QString::fromUtf8(member), QStringLiteral("餐饮"), 1,
                        QString::fromUtf8(member));
    }
    MainWindow* main = fixture.open();
    // The list reads "B", but no pick has reached the filter value yet.
    main->memberFilterList(EntryKind::Expense)->setCurrentIndex(2);
    // setCurrentIndex alone leaves the filter value empty.
    QCOMPARE(main->memberFilterValue(EntryKind::Expense), QString());
    DateFilterWindow window(main);
    window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    // OK reads the list into the filter value before loading, so only B's row shows.
    QCOMPARE(main->memberFilterValue(EntryKind::Expense), QStringLiteral("B"));
    QCOMPARE(columnTexts(*main->grid(EntryKind::Expense), 4), QStringList{"B"});
}

QTEST_MAIN(TestDateFilterWindow)
#include "test_datefilterwindow.moc"
