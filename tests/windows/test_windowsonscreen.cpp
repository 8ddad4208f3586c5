// What a user sees of the windows' sizes and places, on a 1366 × 768 screen.

#include "categorywindow.h"
#include "datefilterwindow.h"
#include "downloadwindow.h"
#include "entrywindow.h"
#include "exportprintwindow.h"
#include "ledgersummarywindow.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "memberwindow.h"
#include "passwordwindow.h"
#include "renamedialog.h"
#include "screenfit.h"
#include "skin.h"
#include "testcontrols.h"
#include "testdates.h"
#include "updatenoticewindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <functional>
#include <memory>

namespace {

using F = MainWindowFixture;

// The available geometry main() gives the offscreen platform. Every fit check measures frame
// rectangles against it, and theScreenIsSmall confirms that the platform really reports it.
const QRect smallScreen(0, 0, 1366, 768);

// A name as long as a user may type into the member window's box.
const QString longName = QStringLiteral("很长的名字").repeated(40);

// True only when the whole frame, title bar and borders included, lies within the 1366 × 768
// rectangle. A window that reaches 1 pixel past the bottom fails.
bool onScreen(const QWidget* window)
{
    return smallScreen.contains(window->frameGeometry());
}

// Formats a frame for failure messages. For example, x 50, y 0, width 551 and height 732 read
// "50,0 551×732".
QString place(const QWidget* window)
{
    const QRect r = window->frameGeometry();
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Adds one member row per name, in list order.
void addMembers(TestLedger& ledger, const QStringList& names)
{
    for (const QString& name : names)
        ledger.addRow(QStringLiteral("记账成员表"), {{QStringLiteral("记账成员名称"), name}});
}

using WindowMaker = std::function<QWidget*()>;

} // namespace

// Registers the std::function type with the meta-type system, so QTest can hold it in a data
// column and QFETCH can copy it out.
Q_DECLARE_METATYPE(WindowMaker)

class TestWindowsOnScreen final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void theScreenIsSmall();
    void fittedGeometry_data();
    void fittedGeometry();
    void mainWindowFitsTheScreen();
    void everyWindowFitsTheScreen_data();
    void everyWindowFitsTheScreen();
    void aLongNameKeepsTheWindowsOnTheScreen_data();
    void aLongNameKeepsTheWindowsOnTheScreen();
    void aLongListDropsDownWithinTheScreen();
    void theExportButtonsStandApart();
    void thePasswordLabelsLineUp();
};

// Applies the skin once before any test, so every size measured below is the size under that skin.
void TestWindowsOnScreen::initTestCase()
{
    applySkin(loginSkinNumber);
}

// deleteLater only queues deletion, and these tests never run an event loop. Sending the
// DeferredDelete events at once destroys every top-level window, so the next test starts with none
// left over.
void TestWindowsOnScreen::cleanup()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        window->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Fails when main() did not get the offscreen platform to use the configured screen. In that case
// every other fit check would be measuring a different screen.
void TestWindowsOnScreen::theScreenIsSmall()
{
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), smallScreen);
}

// The expected rects take the place as the frame's corner and the size as the inside, so the frame
// adds 8 to the width and 36 to the height. On 1366×768 the main window needs 759 + 36 = 795 >
// 768, so its height becomes 768 − 36 = 732 at y 0. On 1280×800 the 795 fits, but 50 + 795 > 800,
// so y moves to 800 − 795 = 5.
void TestWindowsOnScreen::fittedGeometry_data()
{
    QTest::addColumn<QRect>("design");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("fitted");
    // A frame of 4, 32, 4, 4 pixels around each; the place is the frame's.
    QTest::newRow("main window, 1366×768")
        << QRect(50, 50, 551, 759) << QRect(0, 0, 1366, 768) << QSize() << QRect(50, 0, 551, 732);
    QTest::newRow("main window, 1280×800")
        << QRect(50, 50, 551, 759) << QRect(0, 0, 1280, 800) << QSize() << QRect(50, 5, 551, 759);
    QTest::newRow("room enough: as designed")
        << QRect(50, 50, 551, 759) << QRect(0, 0, 1920, 1080) << QSize() << QRect(50, 50, 551, 759);
    // The free area starts at y 27 and is 741 high, so the height is 741 − 36 = 705 and y is 27,
    // not 0.
    QTest::newRow("below a top panel")
        << QRect(50, 50, 551, 759) << QRect(0, 27, 1366, 741) << QSize() << QRect(50, 27, 551, 705);
    // The frame width 788 + 8 = 796 fits in 1366, so only x moves, to 1366 − 796 = 570, and
    // nothing is cut.
    QTest::newRow("too wide: moved left, then cut")
        << QRect(900, 50, 788, 665) << QRect(0, 0, 1366, 768) << QSize() << QRect(570, 50, 788, 665);
    // Cutting would give 600 − 36 = 564, but the minimum of 650 wins, so the frame reaches below
    // the 600-pixel area.
    QTest::newRow("never below the layout's minimum")
        << QRect(50, 50, 551, 759) << QRect(0, 0, 800, 600) << QSize(400, 650) << QRect(50, 0, 551, 650);
}

void TestWindowsOnScreen::fittedGeometry()
{
    QFETCH(QRect, design);
    QFETCH(QRect, available);
    QFETCH(QSize, minimum);
    QFETCH(QRect, fitted);
    // Passes the same 4, 32, 4, 4 frame that the rows assume.
    QCOMPARE(::fittedGeometry(design, available, QMargins(4, 32, 4, 4), minimum), fitted);
}

void TestWindowsOnScreen::mainWindowFitsTheScreen()
{
    // The fixture opens the main window at a fixed moment rather than at the clock's time.
    F fixture(at(2026, 3, 15, 10, 30));
    MainWindow* main = fixture.open();
    main->show();
    QVERIFY2(onScreen(main), qPrintable(place(main)));
    // Its bottom line, the status bar, shows.
    const QWidget* status = namedControl<QWidget>(main, QStringLiteral("状态条1"));
    QVERIFY(status->isVisible());
    // mapToGlobal gives the status bar's top-left in screen coordinates. Together with its size,
    // that is the bar's screen rectangle, which must lie within the screen and not only within the
    // window.
    QVERIFY(smallScreen.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())));
}

void TestWindowsOnScreen::everyWindowFitsTheScreen_data()
{
    QTest::addColumn<WindowMaker>("make");
    // Each row stores a maker rather than a window, so the window is built inside the test, after
    // that row's ledger exists.
    QTest::newRow("login") << WindowMaker([] { return new LoginWindow; });
    QTest::newRow("expense entry") << WindowMaker([] { return new ExpenseEntryWindow(nullptr); });
    QTest::newRow("income entry") << WindowMaker([] { return new IncomeEntryWindow(nullptr); });
    QTest::newRow("member") << WindowMaker([] { return new MemberWindow(nullptr); });
    QTest::newRow("category") << WindowMaker([] { return new CategoryWindow(nullptr); });
    QTest::newRow("rename") << WindowMaker([] { return new RenameDialog; });
    QTest::newRow("password") << WindowMaker([] { return new PasswordWindow; });
    QTest::newRow("date filter") << WindowMaker([] { return new DateFilterWindow(nullptr); });
    QTest::newRow("ledger summary") << WindowMaker([] { return new LedgerSummaryWindow; });
    QTest::newRow("export") << WindowMaker([] { return new ExportPrintWindow; });
    QTest::newRow("download") << WindowMaker([] { return new DownloadWindow; });
    QTest::newRow("update notice") << WindowMaker([] { return new UpdateNoticeWindow; });
}

void TestWindowsOnScreen::everyWindowFitsTheScreen()
{
    QFETCH(WindowMaker, make);
    // Declared before make(), so the ledger is in place while the window is built.
    TestLedger ledger;
    QWidget* window = make();
    window->show();
    QVERIFY2(onScreen(window), qPrintable(place(window)));
}

void TestWindowsOnScreen::aLongNameKeepsTheWindowsOnTheScreen_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QString>("exitButton"); // empty: the window has none
    QTest::newRow("expense entry") << WindowMaker([] { return new ExpenseEntryWindow(nullptr); })
                                   << QStringLiteral("按钮2");
    QTest::newRow("income entry") << WindowMaker([] { return new IncomeEntryWindow(nullptr); })
                                  << QStringLiteral("按钮2");
    // These rows have no exit button to check, so the column is left empty.
    QTest::newRow("ledger summary") << WindowMaker([] { return new LedgerSummaryWindow; }) << QString();
    QTest::newRow("export") << WindowMaker([] { return new ExportPrintWindow; }) << QString();
}

void TestWindowsOnScreen::aLongNameKeepsTheWindowsOnTheScreen()
{
    QFETCH(WindowMaker, make);
    QFETCH(QString, exitButton);
    TestLedger ledger;
    // The long name goes in as the second member and as both category names, so whichever of these
    // the list shows, it includes the 200-character name.
    addMembers(ledger, {QStringLiteral("张三"), longName});
    ledger.addRow(QStringLiteral("支出类别表"), {{QStringLiteral("支出类别名称"), longName}});
    ledger.addRow(QStringLiteral("收入类别表"), {{QStringLiteral("收入类别名称"), longName}});
    QWidget* window = make();
    window->show();
    QVERIFY2(onScreen(window), qPrintable(place(window)));
    auto* list = namedControl<QComboBox>(window, QStringLiteral("组合框1"));
    QVERIFY(list->findText(longName) > 0); // the whole name is the item; only its showing is cut
    // Choosing the long item can change what the closed list shows, so the window is checked again
    // afterwards.
    list->setCurrentIndex(list->findText(longName));
    QVERIFY2(onScreen(window), qPrintable(place(window)));
    if (!exitButton.isEmpty()) {
        const auto* exit = namedControl<QPushButton>(window, exitButton);
        QCOMPARE(exit->text(), QStringLiteral("退出"));
        // The exit button's rectangle, in window coordinates, must lie wholly inside the window,
        // so a wide list cannot push it out of reach.
        QVERIFY(window->rect().contains(QRect(exit->mapTo(window, QPoint(0, 0)), exit->size())));
    }
}

void TestWindowsOnScreen::aLongListDropsDownWithinTheScreen()
{
    TestLedger ledger;
    addMembers(ledger, {longName});
    // The recursive query counts i from 1 while i < 1999, inserting names that end in 1 to 1999.
    // With the long name, that makes 2000 member rows.
    ledger.execute(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
                       "INSERT INTO \"记账成员表\" (\"记账成员名称\") SELECT '成员' || i FROM n"));
    ExpenseEntryWindow window(nullptr);
    window.show();
    auto* list = namedControl<QComboBox>(&window, QStringLiteral("组合框1"));
    QCOMPARE(list->count(), 2001);
    list->showPopup();
    const QWidget* popup = list->view()->window();
    QVERIFY(popup->isVisible());
    // At most half the screen each way: 384 pixels high and 683 wide, however many items there are
    // and however long the longest is.
    QVERIFY2(popup->height() <= smallScreen.height() / 2, qPrintable(place(popup)));
    QVERIFY2(popup->width() <= smallScreen.width() / 2, qPrintable(place(popup)));
    QVERIFY(smallScreen.contains(popup->frameGeometry()));
    list->hidePopup();
}

void TestWindowsOnScreen::theExportButtonsStandApart()
{
    TestLedger ledger;
    ExportPrintWindow window;
    window.show();
    const auto* exportButton = namedControl<QPushButton>(&window, QStringLiteral("超级按钮1"));
    const auto* printButton = namedControl<QPushButton>(&window, QStringLiteral("超级按钮2"));
    QCOMPARE(exportButton->text(), QStringLiteral("导出EXCEL"));
    QCOMPARE(printButton->text(), QStringLiteral("打印数据"));
    // This is the gap between the export button's right edge and the print button's left edge. It
    // must be at least 8 pixels, and it is negative when the buttons overlap.
    QVERIFY(printButton->x() - (exportButton->x() + exportButton->width()) >= 8);
}

void TestWindowsOnScreen::thePasswordLabelsLineUp()
{
    TestLedger ledger;
    PasswordWindow window;
    window.show();
    QList<int> labelEnds;
    QList<int> textEnds;
    for (const QString& name : {QStringLiteral("标签1"), QStringLiteral("标签2"), QStringLiteral("标签3")}) {
        const auto* label = namedControl<QLabel>(&window, name);
        // QRect::right() is x + width − 1, but only equality matters here.
        labelEnds << label->geometry().right();
        // Where the text ends inside its label, as it is drawn.
        const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
        // A right-aligned text ends at the label's right edge, and any other ends textWidth from
        // its left. For a label at x 10, 100 wide, with text 60 wide, the end is 110 when
        // right-aligned and 70 otherwise.
        const int textLeft = label->alignment().testFlag(Qt::AlignRight) ? label->width() - textWidth : 0;
        textEnds << label->x() + textLeft + textWidth;
    }
    // Both the label boxes and the drawn texts must end at the same x, because equal boxes alone
    // do not line up texts with different alignments.
    QCOMPARE(labelEnds[0], labelEnds[1]);
    QCOMPARE(labelEnds[1], labelEnds[2]);
    QCOMPARE(textEnds[0], textEnds[1]);
    QCOMPARE(textEnds[1], textEnds[2]);
}

// The test sees a 1366 × 768 screen: the offscreen platform reads its screens from a file.
int main(int argc, char* argv[])
{
    // The XXXXXX becomes a unique name. QTemporaryFile removes the file when it is destroyed, at
    // the end of main, so it exists while the platform reads it.
    QTemporaryFile config(QDir::tempPath() + QStringLiteral("/screen-XXXXXX.json"));
    if (!config.open())
        return 1;
    // windowFrameMargins gives windows a frame, so frameGeometry includes borders, as the fit
    // checks expect.
    config.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true,
        "screens": [{"name": "Small", "x": 0, "y": 0, "width": 1366, "height": 768,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Flushed so the bytes are in the file before the platform plugin reads it.
    config.flush();
    // Must be set before QApplication is constructed, since that is when the platform plugin is
    // chosen and given the config file.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    QApplication app(argc, argv);
    TestWindowsOnScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_windowsonscreen.moc"
