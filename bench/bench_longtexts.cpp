// A ledger whose texts are megabytes long (made or filled by another program): the login window,
// the login up to the main window filled and painted, and the windows that list the names, each
// timed beside its goal. Not a test: it prints the table and always ends with 0.
//
//   bench_longtexts            10 MB texts
//   bench_longtexts MEGABYTES  texts of that size

#include "chineseui.h"
#include "exportprintwindow.h"
#include "ledgermaker.h"
#include "ledgersummarywindow.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "memberwindow.h"
#include "settings.h"
#include "skin.h"
#include "sqlitehandle.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

// Each of the three entry tables gets this many rows, each holding the long text.
constexpr int entryCount = 20;

// The statement is prepared and stepped once; text is bound to the first parameter only when the
// SQL has one, and the result is true only on SQLITE_DONE.
bool execute(const Sqlite::Database& db, const char* sql, const QString& text = {})
{
    Sqlite::Statement statement(db, QByteArray(sql));
    if (!statement.isValid())
        return false;
    const QByteArray bytes = text.toUtf8();
    if (sqlite3_bind_parameter_count(statement.handle()) > 0)
        sqlite3_bind_text(statement.handle(), 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    return statement.step() == SQLITE_DONE;
}

// The user, one member, one category of each kind and every description hold a long text; the
// long texts have line breaks, as pasted texts do.
bool makeLongTextLedger(const QString& path, int megabytes)
{
    // The login fields are filled with this user name and password at 808 and 809.
    if (!makeLedgerWithStoredPassword(path, QStringLiteral("管理员"), QStringLiteral("secret")).ok)
        return false;
    const QString line = QStringLiteral("很长的说明文字，") + QString(40, u'x') + u'\n';
    // The line is repeated floor(megabytes × 1,048,576 / its UTF-8 size) times; the line is 65
    // bytes, so 10 MB gives 161,319 lines, or 10,485,735 bytes.
    const QString longText = line.repeated(megabytes * 1024 * 1024 / int(line.toUtf8().size()));
    const Sqlite::Database db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db.isValid())
        return false;
    // Each step runs only while ok holds, so the first failure skips the remaining statements,
    // including COMMIT.
    bool ok = execute(db, "BEGIN");
    ok = ok && execute(db, "INSERT INTO 用户表 (用户名, 密码) VALUES (?1, 'x')", longText);
    // The short member 张三 is the recorder named by every entry below; the second member carries
    // the long name.
    ok = ok && execute(db, "INSERT INTO 记账成员表 (记账成员名称) VALUES ('张三')");
    ok = ok && execute(db, "INSERT INTO 记账成员表 (记账成员名称) VALUES (?1)", longText);
    ok = ok && execute(db, "INSERT INTO 支出类别表 (支出类别名称) VALUES (?1)", longText);
    ok = ok && execute(db, "INSERT INTO 收入类别表 (收入类别名称) VALUES (?1)", longText);
    // Each pass adds one expense row, one income row and one export row, and the loop stops as
    // soon as a pass fails.
    for (int i = 0; i < entryCount && ok; ++i) {
        ok = execute(db,
                     "INSERT INTO 支出明细表 (日期, 记账人, 支出类别, 支出金额, 支出说明) "
                     "VALUES (date('now'), '张三', '餐饮', 1, ?1)",
                     longText) &&
             execute(db,
                     "INSERT INTO 收入明细表 (日期, 记账人, 收入类别, 收入金额, 收入说明) "
                     "VALUES (date('now'), '张三', '工资', 1, ?1)",
                     longText) &&
             execute(db,
                     "INSERT INTO 导出打印表 (日期, 记账人, 支出类别, 支出金额, 收支说明) "
                     "VALUES (date('now'), '张三', '餐饮', 1, ?1)",
                     longText);
    }
    ok = ok && execute(db, "COMMIT");
    return ok;
}

double timedMs(const std::function<void()>& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Events are processed after show so pending layout happens first; repaint then paints
// synchronously inside the timed span.
void paintNow(QWidget* window)
{
    window->show();
    QApplication::processEvents();
    window->repaint();
}

void report(const char* what, double ms, double goal)
{
    // A goal counts as met only when the time is strictly below it.
    std::printf("%-52s %9.1f ms   goal < %6.0f ms   %s\n", what, ms, goal, ms < goal ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // atoi gives 0 for non-numeric text, and the max raises that to 1 MB.
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    const QString ledger = QDir(dir.path()).filePath(QStringLiteral("ACCJZ.mdb"));
    // A failure still returns 0, in keeping with the bench always ending with 0.
    if (!dir.isValid() || !makeLongTextLedger(ledger, megabytes)) {
        std::printf("could not make the ledger\n");
        return 0;
    }
    QDir::setCurrent(dir.path());
    // The settings file is kept inside the temporary directory, and empty server settings are
    // saved there before any window opens.
    SettingsStore::setPath(QDir(dir.path()).filePath(QStringLiteral("settings.ini")));
    SettingsStore::saveServerSettings({});
    useChineseTexts(app);
    std::printf("Texts of %d MB: one user, one member, a category of each kind, %d descriptions in each of "
                "three tables.\n",
                megabytes, entryCount);

    LoginWindow* login = nullptr;
    // login is created inside the timed lambda, so its construction counts toward the 300 ms goal.
    report("login window opened and painted", timedMs([&] {
               login = new LoginWindow;
               paintNow(login);
           }),
           300);
    login->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("管理员"));
    login->findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(QStringLiteral("secret"));
    MainWindow* main = nullptr;
    report("login to the main window filled and painted", timedMs([&] {
               // After the click, the top-level widgets are searched for the first MainWindow; if
               // none is found, main stays null and nothing is painted.
               login->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
               for (QWidget* window : QApplication::topLevelWidgets())
                   if ((main = qobject_cast<MainWindow*>(window)))
                       break;
               if (main)
                   paintNow(main);
           }),
           1000);
    report("member window opened and painted", timedMs([&] {
               // The window is a local inside the lambda, so its destruction is timed along with
               // its opening and painting.
               MemberWindow members(main);
               paintNow(&members);
           }),
           300);
    report("ledger summary opened and painted", timedMs([&] {
               LedgerSummaryWindow summary;
               paintNow(&summary);
           }),
           1000);
    report("export window opened and painted", timedMs([&] {
               ExportPrintWindow exportWindow;
               paintNow(&exportWindow);
           }),
           1000);
    delete main;
    return 0;
}
