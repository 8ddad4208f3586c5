// Opens one window of the program over a small sample ledger, as a user would see it, and saves a
// picture of the whole screen. Not a test: tests/screens/take-screenshots runs it for every window
// under a virtual screen, to look at the windows by eye.
//
//   screenshots WINDOW FILE.png     WINDOW: one of the names listed by `screenshots --list`

#include "categorywindow.h"
#include "chineseui.h"
#include "clock.h"
#include "datefilterwindow.h"
#include "downloadwindow.h"
#include "entrywindow.h"
#include "exportprintwindow.h"
#include "gridcontrol.h"
#include "http.h"
#include "installerwindow.h"
#include "ledgersummarywindow.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "memberwindow.h"
#include "messagebox.h"
#include "passwordwindow.h"
#include "processes.h"
#include "programicon.h"
#include "renamedialog.h"
#include "session.h"
#include "settings.h"
#include "skin.h"
#include "testledger.h"
#include "updatenoticewindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

// Thirteen characters repeated 15 times give 195, and the seven-character suffix makes 202.
// fillSample keeps the first 200 with left(200), so the ledger holds a member name of exactly 200
// characters.
const QString longName =
    QStringLiteral("一个很长很长的记账成员名字").repeated(15) + QStringLiteral("（共200字）");

// Adds one row to a ledger table that sets only the given field. The table and field names arrive
// as UTF-8 literals.
void addName(TestLedger& ledger, const char* table, const char* field, const QString& name)
{
    ledger.addRow(QString::fromUtf8(table), {{QString::fromUtf8(field), name}});
}

// Fills the ledger with three members, three expense and two income categories, and four entries,
// so every window has rows to show. The one entry passed false uses an income category and the
// others use expense categories. Three of the descriptions hold line breaks, which the multi-line
// row and tooltip shots rely on.
void fillSample(TestLedger& ledger)
{
    for (const QString& name : {QStringLiteral("张三"), QStringLiteral("李四"), longName.left(200)})
        addName(ledger, "记账成员表", "记账成员名称", name);
    for (const char* name : {"餐饮", "交通", "日用品"})
        addName(ledger, "支出类别表", "支出类别名称", QString::fromUtf8(name));
    for (const char* name : {"工资", "奖金"})
        addName(ledger, "收入类别表", "收入类别名称", QString::fromUtf8(name));
    // Taking the day only puts every entry at midnight, and the entries fall on the last four days
    // whatever day the program runs.
    const LocalDateTime day = Clock::now().dayOnly();
    ledger.addEntry(true, day.addDays(-2), QStringLiteral("张三"), QStringLiteral("餐饮"), 35.5f,
                    QStringLiteral("午饭"));
    ledger.addEntry(true, day.addDays(-1), QStringLiteral("李四"), QStringLiteral("交通"), 12.5f,
                    QStringLiteral("地铁往返\n第二行：去医院\n第三行：回家"));
    ledger.addEntry(true, day, QStringLiteral("张三"), QStringLiteral("日用品"), 88.0f,
                    QStringLiteral("超市：牙膏、毛巾\n还有洗衣液"));
    ledger.addEntry(false, day.addDays(-3), QStringLiteral("张三"), QStringLiteral("工资"), 8000.0f,
                    QStringLiteral("十二月工资\n含加班费"));
}

// Lets the window system map and the window manager frame the window, then saves the screen.
bool shoot(const QString& file)
{
    // Spins the event loop for 700 ms in slices of at most 50 ms. This lets the 300 ms timers that
    // some shots start fire, and lets their boxes, popups and tooltips paint, before the picture
    // is taken.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 700)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Runs the import command on the root window, so the picture covers the whole screen and not
    // just the shot's window. Any exit code other than 0, including a failure to start the
    // command, gives false.
    return QProcess::execute(QStringLiteral("import"),
                             {QStringLiteral("-window"), QStringLiteral("root"), file}) == 0;
}

// Shows the window and hands back the same pointer with its own type, so a shot can show a window
// and keep using it in one expression. The windows are made with new and never deleted; the
// process ends after the picture.
template <typename W> W* shown(W* window)
{
    window->show();
    return window;
}

// One entry of the shot table: the text that --list prints, and the step that opens the windows
// while the filled sample ledger is at hand.
struct Shot
{
    const char* what;
    std::function<void(TestLedger&)> open;
};

// Opens the main window as the program would after a login. When withWebServer is set, the server
// settings are saved before MainWindow::open, so the window reads them as it opens.
MainWindow* openMain(bool withWebServer = false)
{
    if (withWebServer)
        SettingsStore::saveServerSettings({QStringLiteral("http://www.tavrel.example"), {}, {}, {}});
    // The version read answers "current", so no download is offered.
    Http::setReaderForTests([](const QString& url) {
        // Only the address ending in the version file's name gets an answer; every other read
        // returns an empty array.
        return url.endsWith(QLatin1String("/qelvatro.txt")) ? QByteArray("qelvatro1.1") : QByteArray();
    });
    return MainWindow::open();
}

// Builds a message box in the program's style and shows it without exec, so the open step returns
// and the picture is taken with the box on screen. release takes the box out of its unique_ptr,
// and WA_DeleteOnClose frees it when it is closed. NonModal keeps the window under the box usable.
void showBox(const QString& text, int style, QWidget* over)
{
    QMessageBox* box = MessageBoxes::build(text, style, over).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

const std::map<QString, Shot>& shots()
{
    // Built once, on the first call, and keyed by the name given on the command line. std::map
    // keeps the keys sorted, so --list prints the shots in that order.
    static const std::map<QString, Shot> all{
        {QStringLiteral("login"),
         {"login, no web server: no link line", [](TestLedger&) { shown(new LoginWindow); }}},
        {QStringLiteral("login-web"),
         {"login with a web server: the link line",
          [](TestLedger&) {
              // main clears the server settings before any shot opens, so saving them here is what
              // gives this login window its link line.
              SettingsStore::saveServerSettings({QStringLiteral("http://www.tavrel.example"), {}, {}, {}});
              shown(new LoginWindow);
          }}},
        {QStringLiteral("main"), {"main window: fits, one-line rows", [](TestLedger&) { openMain(); }}},
        {QStringLiteral("main-tooltip"),
         {"main window: a multi-line description's tooltip",
          [](TestLedger&) {
              MainWindow* main = openMain();
              // The 300 ms wait lets the main window show and fill its grid before the cell's
              // place is read. The tooltip goes at the cell's centre, mapped from viewport to
              // screen coordinates, and shows the text the model gives for the tooltip role.
              QTimer::singleShot(300, main, [main] {
                  QTableView* view = main->grid(EntryKind::Expense)->view();
                  const QModelIndex cell = view->model()->index(1, 4);
                  const QRect rect = view->visualRect(cell);
                  QToolTip::showText(view->viewport()->mapToGlobal(rect.center()),
                                     cell.data(Qt::ToolTipRole).toString(), view->viewport());
              });
          }}},
        {QStringLiteral("expense"),
         {"expense entry with a 200-character member picked",
          [](TestLedger&) {
              MainWindow* main = openMain();
              auto* window = shown(new ExpenseEntryWindow(main));
              auto* members = window->findChild<QComboBox*>(QStringLiteral("组合框1"));
              members->setCurrentIndex(3);
          }}},
        {QStringLiteral("income"),
         {"income entry",
          [](TestLedger&) {
              MainWindow* main = openMain();
              shown(new IncomeEntryWindow(main));
          }}},
        {QStringLiteral("expense-dropdown"),
         {"expense entry: a 2,001-item member list dropped down",
          [](TestLedger& ledger) {
              // A recursive query inserts 成员1 to 成员1998 in one statement. Added to the sample's
              // three members, that makes the 2,001 names of the shot's description. It runs
              // before openMain, so the entry window's list reads them all.
              ledger.execute(QStringLiteral(
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1998) "
                  "INSERT INTO \"记账成员表\" (\"记账成员名称\") SELECT '成员' || i FROM n"));
              MainWindow* main = openMain();
              auto* window = shown(new ExpenseEntryWindow(main));
              auto* members = window->findChild<QComboBox*>(QStringLiteral("组合框1"));
              // The list drops down 300 ms later, once the entry window is on screen.
              QTimer::singleShot(300, members, [members] { members->showPopup(); });
          }}},
        {QStringLiteral("expense-message"),
         {"expense entry: a warning in the skin",
          [](TestLedger&) {
              MainWindow* main = openMain();
              auto* window = shown(new ExpenseEntryWindow(main));
              QTimer::singleShot(300, window, [window] {
                  showBox(QStringLiteral("请选择记账人"), MessageStyle::Warning, window);
              });
          }}},
        {QStringLiteral("question"),
         {"a yes-or-no question: 是 and 否",
          [](TestLedger&) {
              MainWindow* main = openMain();
              auto* window = shown(new ExpenseEntryWindow(main));
              QTimer::singleShot(300, window, [window] {
                  showBox(QStringLiteral("保存成功是否增加下一条支出"), MessageStyle::QuestionYesNo, window);
              });
          }}},
        {QStringLiteral("error"),
         {"an error: 确定",
          [](TestLedger&) {
              MainWindow* main = openMain();
              QTimer::singleShot(
                  300, main, [main] { showBox(QStringLiteral("数据备份失败"), MessageStyle::Error, main); });
          }}},
        {QStringLiteral("member"),
         {"member window", [](TestLedger&) { shown(new MemberWindow(openMain())); }}},
        {QStringLiteral("category"),
         {"category window", [](TestLedger&) { shown(new CategoryWindow(openMain())); }}},
        {QStringLiteral("rename"),
         {"rename dialog over the category window",
          [](TestLedger&) {
              // The category window must exist and its second top-level item must be current
              // before RenameDialog::showForSelection, which works from that selection.
              auto* categories = shown(new CategoryWindow(openMain()));
              auto* list = categories->findChild<QTreeWidget*>(QStringLiteral("超级列表框1"));
              list->setCurrentItem(list->topLevelItem(1));
              RenameDialog::showForSelection();
          }}},
        {QStringLiteral("password"),
         {"password window: labels aligned", [](TestLedger&) { shown(new PasswordWindow(openMain())); }}},
        {QStringLiteral("datefilter"),
         {"date filter window",
          [](TestLedger&) {
              MainWindow* main = openMain();
              shown(new DateFilterWindow(main, main));
          }}},
        {QStringLiteral("summary"),
         {"ledger summary window", [](TestLedger&) { shown(new LedgerSummaryWindow(openMain())); }}},
        {QStringLiteral("export"),
         {"export window: buttons spaced, one-line rows",
          [](TestLedger&) { shown(new ExportPrintWindow(openMain())); }}},
        {QStringLiteral("download"), {"download window", [](TestLedger&) { shown(new DownloadWindow); }}},
        {QStringLiteral("notice"),
         {"update notice window", [](TestLedger&) { shown(new UpdateNoticeWindow); }}},
        {QStringLiteral("installer"),
         {"installer window: skinned, titled",
          [](TestLedger&) {
              // Nothing to end and no update to install: the window alone.
              Processes::setEnderForTests([](const QString&) { return 0; });
              shown(new InstallerWindow);
          }}},
    };
    return all;
}

} // namespace

int main(int argc, char* argv[])
{
    // The QApplication comes first, because every widget and the text, icon, message-box and skin
    // calls below need it.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrelbook"));
    // --list is answered before the ledger or the settings are touched.
    if (argc == 2 && QByteArray(argv[1]) == "--list") {
        for (const auto& [name, shot] : shots())
            std::printf("%s\t%s\n", qPrintable(name), shot.what);
        return 0;
    }
    // A wrong command line exits with 2, a failed picture with 1, and a picture taken with 0.
    if (argc != 3 || !shots().count(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: screenshots WINDOW FILE.png (screenshots --list)\n");
        return 2;
    }
    useChineseTexts(app);
    useProgramIcon();
    // The setup order matters. The ledger exists before it is filled. The server settings are
    // cleared, so a shot sees a web server only if it saves one itself. The skin is applied before
    // any window opens.
    TestLedger ledger(QStringLiteral("管理员"), QStringLiteral("secret"));
    MessageBoxes::stopRecording(); // boxes show as the user sees them
    SettingsStore::saveServerSettings({});
    loginUserName = QStringLiteral("管理员");
    fillSample(ledger);
    applySkin(loginSkinNumber);
    // at cannot throw here, because the name was checked above.
    shots().at(QString::fromLocal8Bit(argv[1])).open(ledger);
    return shoot(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
