/*
 * Tests the login window under QtTest. Each test builds a ledger with TestLedger, opens a
 * LoginWindow, drives its named controls as a user would, then checks the messages shown, the
 * login globals and whether the main-window opener hook ran. init installs an opener that counts
 * its calls and notes whether the login window was still visible. cleanup deletes the window, runs
 * queued deletions and resets the opener and HTTP reader hooks, so a test may change those hooks
 * and leave the reset to cleanup. DownloadOffers polls for download windows raised inside modal
 * loops and dismisses each one, and takeMainWindowTitles collects and deletes real main windows
 * where a test clears the opener.
 */
#include "downloadwindow.h"
#include "http.h"
#include "hyperlinkbox.h"
#include "ledgerschema.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "oldledgerfiles.h"
#include "otherconnection.h"
#include "password.h"
#include "recordedmessages.h"
#include "session.h"
#include "settings.h"
#include "skin.h"
#include "testcontrols.h"
#include "testfiles.h"
#include "testledger.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace {

// Watches for download windows while modal windows really run, and answers each with "以后再说".
// The first one seen is first handed to onFirst, which may do what a user would do meanwhile.
class DownloadOffers final : public QObject
{
public:
    // onFirst is optional. With the default empty function, each offer is only dismissed.
    explicit DownloadOffers(std::function<void()> onFirst = {}) : m_onFirst(std::move(onFirst))
    {
        // Polling rather than a signal, because the download window appears inside a nested modal
        // event loop, and Qt timers still fire there.
        connect(&m_watch, &QTimer::timeout, this, &DownloadOffers::look);
        m_watch.start(10);
    }

    // Counts distinct download windows that were ever visible, including ones since deleted,
    // because their entries stay in m_seen as null pointers.
    int seen() const { return static_cast<int>(m_seen.size()); }

private:
    void look()
    {
        for (DownloadWindow* offer : windowsOf<DownloadWindow>()) {
            // A window is recorded only once it is visible, and only the first time, so each offer
            // is answered exactly once even though look runs every 10 ms.
            if (!offer->isVisible() || m_seen.contains(offer))
                continue;
            m_seen << offer;
            // Guarded so the delayed lambda sees null if the window was closed and deleted before
            // it runs, for example by what onFirst did.
            const QPointer<DownloadWindow> guarded(offer);
            // On a timer of its own, so this watch goes on while the user's action runs.
            QTimer::singleShot(0, this, [this, guarded, first = m_seen.size() == 1] {
                // first was fixed when the window was recorded: right after the first append
                // m_seen.size() is 1, so only that window runs onFirst; the second gives 2, and so
                // on. onFirst runs before the dismissal, so the user's action happens while the
                // offer still stands.
                if (first && m_onFirst)
                    m_onFirst();
                // Clicks "按钮2", the "以后再说" answer named in the class comment, only if the window
                // still exists.
                if (guarded)
                    clickAsUser(namedControl<QPushButton>(guarded, QStringLiteral("按钮2")));
            });
        }
    }

    // Empty unless the test passed an action.
    std::function<void()> m_onFirst;
    QTimer m_watch;
    // QPointer entries turn null on deletion, and that null still counts toward seen().
    QList<QPointer<DownloadWindow>> m_seen;
};

} // namespace

// Test fixture. m_window holds the window under test, and the opener hook writes m_openerCalls and
// m_loginShownWhenOpened. openUrl receives the addresses that QDesktopServices would hand to a
// browser.
class TestLoginWindow final : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the browser.
    void openUrl(const QUrl& url) { m_openedUrls.append(url.toString()); }

private slots:
    // Runs before every test function and every data row, so the counters start at zero each time.
    void init();
    // Runs after every test or row, even after a failed check, which is why hook resets live here
    // and not in the tests.
    void cleanup();

    void skinAppliedAtCreation();
    void controlsAndTexts();
    void controlTextsFitTheirBoxes();
    void usersListedInStoredOrder();
    void pickingAUserCopiesItIntoTheNameBox();
    void programmaticListChangeDoesNotCopy();
    // QtTest runs refusals once per row added here, with init and cleanup around each row.
    void refusals_data();
    void refusals();
    void wrongPasswordKeepsNameAndSelection();
    void aLedgerHeldByAnotherProgramIsToldNotAMissingUser();
    void logins_data();
    void logins();
    void typedNameLogsIn();
    void enterInThePasswordBoxLogsIn_data();
    void enterInThePasswordBoxLogsIn();
    void hashedPasswords();
    void firstOfTwoSameNamedRowsIsCompared();
    void emptyUserTable();
    void unusableLedger_data();
    void unusableLedger();
    void anOldAccessLedgerIsConvertedBeforeTheLogin();
    void anOldLedgerThatCannotBeConvertedLeavesAnEmptyList();
    void leftOverUpdateFolderRemoved();
    void linkToUpdateFolderLosesOnlyTheLink();
    void exitClosesWithoutOpening();
    void siteLinkShowsAndOpensWebAddresses_data();
    void siteLinkShowsAndOpensWebAddresses();
    void siteLineHiddenWithoutAWebServer();
    void oneMainWindowWhileTheCreationWaits();
    void noVersionCheckWithoutAWebServer();

private:
    // The window is kept only through a QPointer, so tests can see it delete itself after a login
    // or exit. It stays alive otherwise until cleanup.
    LoginWindow* openWindow();
    // Looks a child up by object name inside the current window.
    template <typename T> T* control(const QString& name) const { return namedControl<T>(m_window, name); }
    QLineEdit* nameBox() const { return control<QLineEdit>(QStringLiteral("编辑框1")); }
    QComboBox* userList() const { return control<QComboBox>(QStringLiteral("组合框1")); }
    QLineEdit* passwordBox() const { return control<QLineEdit>(QStringLiteral("编辑框2")); }
    // Sets both boxes directly, without key events, then clicks "按钮1". The result is read
    // afterwards from shown messages and the opener counter.
    void attemptLogin(const QString& name, const QString& typedPassword);
    void pickUser(int index);
    // Runs the deletions a closed window queued.
    static void processDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The titles of the main windows the logins made; the windows go, so the next test has none.
    static QStringList takeMainWindowTitles();

    // Becomes null once the window is deleted, so delete and checks on it are harmless after the
    // window has gone.
    QPointer<LoginWindow> m_window;
    // Each successful login calls the opener once, so 0 means refused and 1 means logged in.
    int m_openerCalls = 0;
    // Captured inside the opener, so it shows the order of steps: true means the main window was
    // asked for while the login window still showed.
    bool m_loginShownWhenOpened = false;
    // Filled by openUrl while this object is registered as URL handler in the site-link test.
    QStringList m_openedUrls;
};

void TestLoginWindow::init()
{
    m_openerCalls = 0;
    m_loginShownWhenOpened = false;
    m_openedUrls.clear();
    releaseSessionTexts();
    // Replaces the program's hand-off to a real main window, so most logins here create no
    // MainWindow. The last two tests clear it to get the real behaviour.
    LoginWindow::setMainWindowOpener([this] {
        ++m_openerCalls;
        // m_window may already be null, so the pointer is checked before isVisible.
        m_loginShownWhenOpened = m_window && m_window->isVisible();
    });
}

void TestLoginWindow::cleanup()
{
    // Deleting a null QPointer does nothing, so this also holds when the window already closed
    // itself.
    delete m_window;
    // Flushes deleteLater calls the window or its dialogs queued, before the next test starts.
    processDeletions();
    LoginWindow::setMainWindowOpener({});
    // An empty reader restores the normal HTTP path for later tests.
    Http::setReaderForTests({});
}

QStringList TestLoginWindow::takeMainWindowTitles()
{
    QStringList titles;
    // Deletes each main window after taking its title, so windows made by one test never reach the
    // next.
    for (MainWindow* window : windowsOf<MainWindow>()) {
        titles << window->windowTitle();
        delete window;
    }
    return titles;
}

LoginWindow* TestLoginWindow::openWindow()
{
    // Assigned to the QPointer before show, so the opener hook can already see the window during
    // anything show triggers.
    m_window = new LoginWindow;
    m_window->show();
    return m_window;
}

void TestLoginWindow::attemptLogin(const QString& name, const QString& typedPassword)
{
    nameBox()->setText(name);
    passwordBox()->setText(typedPassword);
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮1")), Qt::LeftButton);
}

void TestLoginWindow::pickUser(int index)
{
    // A pick by keyboard raises the same "item selected" as a pick from the open list.
    pickByKeyboard(userList(), index);
}

// The style sheet is cleared first, so equality proves the window applied the skin while it was
// being created.
void TestLoginWindow::skinAppliedAtCreation()
{
    TestLedger ledger;
    qApp->setStyleSheet(QString());
    openWindow();
    QCOMPARE(qApp->styleSheet(), skinStyleSheet(13));
}

// Checks the fixed texts and the layout trick that lays the editable name box over the
// non-editable list.
void TestLoginWindow::controlsAndTexts()
{
    TestLedger ledger;
    openWindow();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tavrelbook"));
    QCOMPARE(control<QLabel>(QStringLiteral("标签1"))->text(), QStringLiteral("用户名："));
    QCOMPARE(control<QLabel>(QStringLiteral("标签2"))->text(), QStringLiteral("密码："));
    QCOMPARE(control<QLabel>(QStringLiteral("标签3"))->text(), QStringLiteral("Tavrel官网："));
    QCOMPARE(control<QPushButton>(QStringLiteral("按钮1"))->text(), QStringLiteral("登录"));
    QCOMPARE(control<QPushButton>(QStringLiteral("按钮2"))->text(), QStringLiteral("退出"));
    QCOMPARE(passwordBox()->echoMode(), QLineEdit::Password);
    // The list is not editable; typing goes into the separate name box placed on top of it.
    QVERIFY(!userList()->isEditable());

    // The name box covers the list's text part and leaves its arrow uncovered.
    const QRect box = nameBox()->geometry();
    const QRect list = userList()->geometry();
    QCOMPARE(nameBox()->parentWidget(), userList()->parentWidget());
    QCOMPARE(box.topLeft(), list.topLeft());
    QCOMPARE(box.height(), list.height());
    QVERIFY(box.width() < list.width());
    // The uncovered strip on the right is at most 40 pixels, the part left for the list's arrow.
    QVERIFY(list.width() - box.width() <= 40);
    // The window is at least 312 by 202.
    QVERIFY(m_window->width() >= 312 && m_window->height() >= 202);
}

// Labels must fit their size hints in both directions, and buttons only in width.
void TestLoginWindow::controlTextsFitTheirBoxes()
{
    TestLedger ledger;
    openWindow();
    for (const QString& name : {QStringLiteral("标签1"), QStringLiteral("标签2"), QStringLiteral("标签3")}) {
        const QLabel* label = control<QLabel>(name);
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name));
        QVERIFY2(label->height() >= label->sizeHint().height(), qPrintable(name));
    }
    for (const QString& name : {QStringLiteral("按钮1"), QStringLiteral("按钮2")}) {
        const QPushButton* button = control<QPushButton>(name);
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(name));
    }
}

void TestLoginWindow::usersListedInStoredOrder()
{
    // The first user comes from the constructor and the rest from addUser. The expected list
    // equals that insertion order, including the name with an apostrophe.
    TestLedger ledger(QStringLiteral("王五"), QStringLiteral("1"));
    ledger.addUser(QStringLiteral("张三"), QStringLiteral("2"));
    ledger.addUser(QStringLiteral("O'Brien"), QStringLiteral("3"));
    ledger.addUser(QStringLiteral("李四"), QStringLiteral("4"));
    openWindow();
    QCOMPARE(comboItems(userList()), (QStringList{QStringLiteral("王五"), QStringLiteral("张三"),
                                                  QStringLiteral("O'Brien"), QStringLiteral("李四")}));
    // Nothing is selected on opening, so the name box starts empty.
    QCOMPARE(userList()->currentIndex(), -1);
    QVERIFY(nameBox()->text().isEmpty());
}

void TestLoginWindow::pickingAUserCopiesItIntoTheNameBox()
{
    TestLedger ledger(QStringLiteral("王五"), QStringLiteral("1"));
    ledger.addUser(QStringLiteral("张三"), QStringLiteral("2"));
    ledger.addUser(QStringLiteral("李四"), QStringLiteral("3"));
    openWindow();
    // Picks in the order 0, 2, 1, so each pick must replace the previous text, not keep it.
    pickUser(0);
    QCOMPARE(nameBox()->text(), QStringLiteral("王五"));
    pickUser(2);
    QCOMPARE(nameBox()->text(), QStringLiteral("李四"));
    pickUser(1);
    QCOMPARE(nameBox()->text(), QStringLiteral("张三"));

    // A picked name logs in like a typed one.
    passwordBox()->setText(QStringLiteral("2"));
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮1")), Qt::LeftButton);
    QCOMPARE(m_openerCalls, 1);
    QCOMPARE(loginUserName, QStringLiteral("张三"));
}

void TestLoginWindow::programmaticListChangeDoesNotCopy()
{
    TestLedger ledger;
    openWindow();
    // A change made from code must not copy into the name box; only a user's pick does.
    userList()->setCurrentIndex(0);
    QVERIFY(nameBox()->text().isEmpty());
}

void TestLoginWindow::refusals_data()
{
    // passwordAfter is what the password box holds after the refusal.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("passwordAfter");

    const QString user = QStringLiteral("管理员");
    // Both boxes empty still gives 请选择用户, so the name is checked before the password.
    QTest::newRow("both empty") << QString() << QString() << QStringLiteral("请选择用户") << 48 << QString();
    // The refusals keep the typed password except for 密码错误, where the box is cleared.
    QTest::newRow("name empty") << QString() << QStringLiteral("secret") << QStringLiteral("请选择用户") << 48
                                << QStringLiteral("secret");
    QTest::newRow("password empty") << user << QString() << QStringLiteral("请输入密码") << 48 << QString();
    QTest::newRow("unknown user") << QStringLiteral("张三") << QStringLiteral("secret")
                                  << QStringLiteral("此用户不存在") << 48 << QStringLiteral("secret");
    // A trailing space makes a different name, so the lookup matches the name exactly.
    QTest::newRow("name not trimmed") << user + u' ' << QStringLiteral("secret")
                                      << QStringLiteral("此用户不存在") << 48 << QStringLiteral("secret");
    // A name made only of quotes and an OR clause is looked up as a literal name, and no user is
    // found.
    QTest::newRow("apostrophe cannot widen the find")
        << QStringLiteral("' OR ''='") << QStringLiteral("secret") << QStringLiteral("此用户不存在") << 48
        << QStringLiteral("secret");
    // Password mismatches use style 16. Missing input and unknown users use 48.
    QTest::newRow("wrong password") << user << QStringLiteral("secrets") << QStringLiteral("密码错误") << 16
                                    << QString();
    QTest::newRow("case differs") << user << QStringLiteral("Secret") << QStringLiteral("密码错误") << 16
                                  << QString();
    QTest::newRow("password not trimmed")
        << user << QStringLiteral("secret ") << QStringLiteral("密码错误") << 16 << QString();
    // An empty typed password stops at 请输入密码 before any comparison, so for 空, whose stored
    // password is empty, every reachable attempt ends in 密码错误.
    QTest::newRow("stored empty never matches")
        << QStringLiteral("空") << QStringLiteral("x") << QStringLiteral("密码错误") << 16 << QString();
}

void TestLoginWindow::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, style);
    QFETCH(QString, passwordAfter);

    // 空 is added with an empty stored password for the last row only.
    TestLedger ledger(QStringLiteral("管理员"), QStringLiteral("secret"));
    ledger.addUser(QStringLiteral("空"), QString());
    openWindow();
    attemptLogin(name, typed);

    // Exactly one message, with its text and style.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{message, style}}));
    QCOMPARE(nameBox()->text(), name);
    QCOMPARE(passwordBox()->text(), passwordAfter);
    QCOMPARE(m_openerCalls, 0);
    // After queued deletions have run, the window must still exist and show, so a refusal never
    // closes it.
    processDeletions();
    QVERIFY(m_window);
    QVERIFY(m_window->isVisible());
}

void TestLoginWindow::aLedgerHeldByAnotherProgramIsToldNotAMissingUser()
{
    TestLedger ledger(QStringLiteral("管理员"), QStringLiteral("secret"));
    openWindow();
    OtherConnection other(ledger.ledgerPath());
    // Another connection holds an exclusive transaction on the ledger file while the attempt runs.
    QVERIFY(other.execute(QStringLiteral("BEGIN EXCLUSIVE")));
    QElapsedTimer elapsed;
    elapsed.start();
    attemptLogin(QStringLiteral("管理员"), QStringLiteral("secret"));
    // The attempt must give up within 3000 ms instead of waiting for the lock.
    QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{{QStringLiteral("账本正被其他程序使用，请稍后再试"), 48}}));
    QCOMPARE(m_openerCalls, 0);
    // The user list loaded at opening, before the lock, still shows its one user.
    QCOMPARE(userList()->count(), 1);

    // Once the lock is released, the same attempt succeeds, so the earlier failure left nothing
    // behind.
    other.rollback();
    attemptLogin(QStringLiteral("管理员"), QStringLiteral("secret"));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>());
    QCOMPARE(m_openerCalls, 1);
}

void TestLoginWindow::wrongPasswordKeepsNameAndSelection()
{
    TestLedger ledger(QStringLiteral("王五"), QStringLiteral("w5"));
    ledger.addUser(QStringLiteral("张三"), QStringLiteral("z3"));
    openWindow();
    // Picks 张三 but types the password of 王五, the other user.
    pickUser(1);
    passwordBox()->setText(QStringLiteral("w5"));
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮1")), Qt::LeftButton);

    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("密码错误"), 16}}));
    QCOMPARE(userList()->currentIndex(), 1);
    QCOMPARE(nameBox()->text(), QStringLiteral("张三"));
    // Only the password box is cleared; the name and the selection stay for a retry.
    QVERIFY(passwordBox()->text().isEmpty());
    // The row found stays in the globals until the next attempt.
    QCOMPARE(loginUserName, QStringLiteral("张三"));
    QCOMPARE(loginStoredPassword, QStringLiteral("z3"));

    // The next attempt, with the right password, goes through.
    passwordBox()->setText(QStringLiteral("z3"));
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮1")), Qt::LeftButton);
    QCOMPARE(m_openerCalls, 1);
}

void TestLoginWindow::logins_data()
{
    // Names and passwords with quotes and surrounding spaces are stored and typed exactly as
    // given.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");

    QTest::newRow("plain") << QStringLiteral("管理员") << QStringLiteral("secret");
    QTest::newRow("apostrophe in name") << QStringLiteral("O'Brien") << QStringLiteral("pw");
    QTest::newRow("apostrophe in password") << QStringLiteral("张三") << QStringLiteral("it's");
    QTest::newRow("apostrophes in both") << QStringLiteral("''") << QStringLiteral("'");
    QTest::newRow("spaces kept") << QStringLiteral(" 李 四 ") << QStringLiteral(" p w ");
}

void TestLoginWindow::logins()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);

    // Another user comes first, so the user under test is not the only or first row.
    TestLedger ledger(QStringLiteral("别人"), QStringLiteral("other"));
    ledger.addUser(name, stored);
    openWindow();
    attemptLogin(name, stored);

    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(m_openerCalls, 1);
    QVERIFY(m_loginShownWhenOpened); // the main window opens before the login window closes
    QCOMPARE(loginUserName, name);
    QCOMPARE(loginStoredPassword, stored);
    // Right after the login the window is hidden or already gone.
    QVERIFY(m_window.isNull() || !m_window->isVisible());
    processDeletions();
    // After queued deletions it is gone, so a successful login closes the window with a deferred
    // delete.
    QVERIFY(m_window.isNull());
}

void TestLoginWindow::typedNameLogsIn()
{
    TestLedger ledger(QStringLiteral("O'Neil"), QStringLiteral("pa'ss"));
    openWindow();
    // Real key events this time, apostrophes included, rather than setText.
    QTest::keyClicks(nameBox(), QStringLiteral("O'Neil"));
    QTest::keyClicks(passwordBox(), QStringLiteral("pa'ss"));
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮1")), Qt::LeftButton);
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(m_openerCalls, 1);
}

void TestLoginWindow::enterInThePasswordBoxLogsIn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: logged in
    QTest::newRow("logs in") << QStringLiteral("管理员") << QStringLiteral("secret") << QString();
    // The same checks in the same order as a click on "登录".
    QTest::newRow("name first") << QString() << QString() << QStringLiteral("请选择用户");
    QTest::newRow("then password") << QStringLiteral("管理员") << QString() << QStringLiteral("请输入密码");
    QTest::newRow("unknown user") << QStringLiteral("张三") << QStringLiteral("secret")
                                  << QStringLiteral("此用户不存在");
    QTest::newRow("wrong password") << QStringLiteral("管理员") << QStringLiteral("x")
                                    << QStringLiteral("密码错误");
}

void TestLoginWindow::enterInThePasswordBoxLogsIn()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TestLedger ledger(QStringLiteral("管理员"), QStringLiteral("secret"));
    openWindow();
    nameBox()->setText(name);
    passwordBox()->setText(typed);
    // Return in the password box takes the same path as a click on "登录".
    QTest::keyClick(passwordBox(), Qt::Key_Return);

    // Only the texts are compared here; the styles are checked in refusals.
    const QStringList shown = [] {
        QStringList texts;
        for (const ShownMessage& shownMessage : takeShownMessages())
            texts << shownMessage.text;
        return texts;
    }();
    QCOMPARE(shown, message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(m_openerCalls, message.isEmpty() ? 1 : 0);
}

// Few of these: each hash costs a noticeable fraction of a second.
void TestLoginWindow::hashedPasswords()
{
    // Only hashed passwords are used, because each hash is slow.
    const QString hashed = hashPassword(QStringLiteral("口令Abc1"));
    QVERIFY(isHashedPassword(hashed));
    TestLedger ledger(QStringLiteral("管理员"), hashed);
    openWindow();

    // Differs from the password only in one letter's case, and is refused.
    attemptLogin(QStringLiteral("管理员"), QStringLiteral("口令abc1"));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("密码错误"), 16}}));
    QCOMPARE(m_openerCalls, 0);

    // The stored text itself is no password.
    attemptLogin(QStringLiteral("管理员"), hashed);
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("密码错误"), 16}}));

    attemptLogin(QStringLiteral("管理员"), QStringLiteral("口令Abc1"));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(m_openerCalls, 1);
    // The global keeps the stored hash, not the typed text.
    QCOMPARE(loginStoredPassword, hashed);
    processDeletions();
    QVERIFY(m_window.isNull());
}

void TestLoginWindow::firstOfTwoSameNamedRowsIsCompared()
{
    TestLedger ledger(QStringLiteral("张三"), QStringLiteral("a"));
    // Two rows with the same name and different passwords.
    ledger.addUser(QStringLiteral("张三"), QStringLiteral("b"));
    openWindow();
    QCOMPARE(comboItems(userList()), (QStringList{QStringLiteral("张三"), QStringLiteral("张三")}));

    // The password of the second row is refused, because only the first row found is compared.
    attemptLogin(QStringLiteral("张三"), QStringLiteral("b"));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("密码错误"), 16}}));
    // Shows which row was read: the first, with "a".
    QCOMPARE(loginStoredPassword, QStringLiteral("a"));

    attemptLogin(QStringLiteral("张三"), QStringLiteral("a"));
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(m_openerCalls, 1);
}

void TestLoginWindow::emptyUserTable()
{
    TestLedger ledger;
    // Empties the user table itself, while the ledger file stays in place.
    ledger.execute(QStringLiteral("DELETE FROM \"用户表\""));
    openWindow();
    QCOMPARE(userList()->count(), 0);
    attemptLogin(QStringLiteral("管理员"), QStringLiteral("secret"));
    // With no rows, any login is reported as an unknown user with style 48.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("此用户不存在"), 48}}));
    QCOMPARE(m_openerCalls, 0);
}

void TestLoginWindow::unusableLedger_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("missing") << false;
    QTest::newRow("random bytes") << true;
}

void TestLoginWindow::unusableLedger()
{
    QFETCH(bool, present);
    TestLedger ledger{TestLedger::NoLedger{}};
    // 4096 bytes from a generator with a fixed seed, so the file is the same on every run.
    QByteArray bytes(4096, Qt::Uninitialized);
    QRandomGenerator generator(1234);
    // fillRange counts quint32 values, so 4096 / 4 = 1024 values fill the whole buffer.
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    if (present) {
        QFile file(ledger.ledgerPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    openWindow();
    QCOMPARE(userList()->count(), 0);
    attemptLogin(QStringLiteral("管理员"), QStringLiteral("secret"));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("此用户不存在"), 48}}));
    QCOMPARE(m_openerCalls, 0);
    // Opening neither creates a missing ledger nor deletes a file it cannot read.
    QCOMPARE(QFile::exists(ledger.ledgerPath()), present);
    if (present)
        QCOMPARE(readAll(ledger.ledgerPath()), bytes);
}

void TestLoginWindow::anOldAccessLedgerIsConvertedBeforeTheLogin()
{
    TestLedger ledger{TestLedger::NoLedger{}};
    // An old Jet4 ledger sits where the current ledger belongs.
    QVERIFY(writeJetFile(sampleOldLedger(JetVersion::Jet4), ledger.ledgerPath()));
    const QByteArray original = readAll(ledger.ledgerPath());

    openWindow();
    // The conversion runs as the window opens and reports the counts from the sample, with style
    // 64.
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{
                 {QStringLiteral("旧账本已转换：用户3个，成员3个，支出5条，收入250条。原文件已保存为 "
                                 "数据备份/ACCJZ-access.mdb"),
                  64}}));
    // The original bytes are kept under 数据备份 in the ledger's folder.
    QCOMPARE(readAll(QDir(ledger.directory()).filePath(QStringLiteral("数据备份/ACCJZ-access.mdb"))),
             original);
    QCOMPARE(comboItems(userList()),
             (QStringList{QStringLiteral("张三"), QStringLiteral("O'Brien"), QStringLiteral("李四")}));

    // The plain password of the old ledger, now stored hashed, logs in.
    attemptLogin(QStringLiteral("张三"), QStringLiteral("PA'SS"));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("密码错误"), 16}}));
    attemptLogin(QStringLiteral("张三"), sampleOldPassword());
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
    QCOMPARE(m_openerCalls, 1);
    QCOMPARE(loginUserName, QStringLiteral("张三"));
    // The row now holds a hash, while the old plain password still logs in.
    QVERIFY(isHashedPassword(loginStoredPassword));
}

void TestLoginWindow::anOldLedgerThatCannotBeConvertedLeavesAnEmptyList()
{
    TestLedger ledger{TestLedger::NoLedger{}};
    JetDatabase old = sampleOldLedger(JetVersion::Jet4);
    // Renaming the user table gives the conversion nothing to read its users from.
    jetTable(old, Ledger::userTable).name = QStringLiteral("用户");
    QVERIFY(writeJetFile(old, ledger.ledgerPath()));
    const QByteArray original = readAll(ledger.ledgerPath());

    openWindow();
    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{{QStringLiteral("旧账本无法转换：缺少表“用户表”。原文件没有改动。"), 16}}));
    // A failed conversion leaves the old file unchanged.
    QCOMPARE(readAll(ledger.ledgerPath()), original);
    QCOMPARE(userList()->count(), 0);
    attemptLogin(QStringLiteral("张三"), sampleOldPassword());
    // With no users loaded, a login reports an unknown user.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("此用户不存在"), 48}}));
}

void TestLoginWindow::leftOverUpdateFolderRemoved()
{
    TestLedger ledger;
    QDir data(ledger.directory());
    // Builds a folder named Tavrelbook软件 with files and a subfolder beside the ledger.
    QVERIFY(data.mkpath(QStringLiteral("Tavrelbook软件/子目录")));
    for (const QString& name :
         {QStringLiteral("Tavrelbook软件/Tavrelbook软件.exe"), QStringLiteral("Tavrelbook软件/ACCJZ.mdb"),
          QStringLiteral("Tavrelbook软件/子目录/请先看说明.txt")}) {
        QFile file(data.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    openWindow();
    // Opening removes the whole folder, including nested contents.
    QVERIFY(!data.exists(QStringLiteral("Tavrelbook软件")));
    // The ledger beside it is untouched and still lists its user.
    QCOMPARE(comboItems(userList()), QStringList{QStringLiteral("管理员")});
}

void TestLoginWindow::linkToUpdateFolderLosesOnlyTheLink()
{
    TestLedger ledger;
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString keep = elsewhere.filePath(QStringLiteral("keep.txt"));
    {
        QFile file(keep);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    const QString link = QDir(ledger.directory()).filePath(QStringLiteral("Tavrelbook软件"));
    // Skipped where the file system cannot make symbolic links.
    if (!QFile::link(elsewhere.path(), link))
        QSKIP("no symbolic links here");
    openWindow();
    // Only the link is removed. The folder it pointed to, and keep.txt in it, survive.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFile::exists(keep));
}

void TestLoginWindow::exitClosesWithoutOpening()
{
    TestLedger ledger;
    openWindow();
    // "按钮2" closes the window without any message and without calling the opener.
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮2")), Qt::LeftButton);
    processDeletions();
    QVERIFY(m_window.isNull());
    QCOMPARE(m_openerCalls, 0);
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});
}

void TestLoginWindow::siteLinkShowsAndOpensWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened"); // empty: nothing opens
    QTest::newRow("http") << QStringLiteral("http://www.tavrel.example/")
                          << QStringLiteral("http://www.tavrel.example/");
    QTest::newRow("https") << QStringLiteral("https://tavrel.example/主页")
                           << QStringLiteral("https://tavrel.example/主页");
    // A bare host is read as the web reads take it.
    QTest::newRow("no scheme") << QStringLiteral("www.tavrel.example")
                               << QStringLiteral("http://www.tavrel.example");
    QTest::newRow("no scheme, port and path")
        << QStringLiteral("tavrel.example:8080/主页") << QStringLiteral("http://tavrel.example:8080/主页");
    // The other schemes, and an empty address, open nothing.
    QTest::newRow("ftp") << QStringLiteral("ftp://tavrel.example/") << QString();
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << QString();
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestLoginWindow::siteLinkShowsAndOpensWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    TestLedger ledger;
    ServerSettings settings;
    settings.webServer = address;
    QVERIFY(SettingsStore::saveServerSettings(settings));
    // This object is registered for all five schemes, so any open request lands in openUrl instead
    // of a browser, and a refused scheme would show up as an extra entry.
    const QStringList schemes{"http", "https", "ftp", "javascript", "file"};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");

    openWindow();
    auto* link = control<HyperlinkBox>(QStringLiteral("超级链接框1"));
    QCOMPARE(link->text(), address);
    // An empty link is not clicked. Its check is that nothing opens.
    if (!address.isEmpty())
        QTest::mouseClick(link, Qt::LeftButton);

    // The handlers are removed before the checks that follow.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    QCOMPARE(m_openedUrls.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(QUrl(m_openedUrls.first()), QUrl(opened));
}

void TestLoginWindow::siteLineHiddenWithoutAWebServer()
{
    TestLedger ledger;
    // With no server settings, both the label and the link are hidden.
    QVERIFY(SettingsStore::saveServerSettings({}));
    openWindow();
    QVERIFY(control<QLabel>(QStringLiteral("标签3"))->isHidden());
    QVERIFY(control<HyperlinkBox>(QStringLiteral("超级链接框1"))->isHidden());
    // Deleted so the next openWindow reads the changed settings afresh.
    delete m_window;

    // Only the first setting is given an address, and that is enough to show the site line.
    QVERIFY(SettingsStore::saveServerSettings({QStringLiteral("http://www.tavrel.example/"), {}, {}, {}}));
    openWindow();
    QVERIFY(control<QLabel>(QStringLiteral("标签3"))->isVisible());
    QVERIFY(control<HyperlinkBox>(QStringLiteral("超级链接框1"))->isVisible());
}

void TestLoginWindow::oneMainWindowWhileTheCreationWaits()
{
    TestLedger ledger;
    // A web server is set and its version file cannot be read: the creation offers the download.
    QVERIFY(SettingsStore::saveServerSettings({QStringLiteral("http://127.0.0.1:9"), {}, {}, {}}));
    // Every HTTP read returns empty bytes, so the version file cannot be read.
    Http::setReaderForTests([](const QString&) { return QByteArray(); });
    LoginWindow::setMainWindowOpener({}); // the program's own hand-off
    openWindow();
    nameBox()->setText(QStringLiteral("管理员"));
    passwordBox()->setText(QStringLiteral("secret"));
    QPushButton* login = control<QPushButton>(QStringLiteral("按钮1"));

    int mainWindowsMeanwhile = -1;
    QString labelMeanwhile;
    // Runs once the download offer shows: it reads the offer's label, presses "登录" a second time,
    // then counts main windows.
    DownloadOffers offers([&] {
        // The user presses "登录" again while the download window stands.
        labelMeanwhile =
            namedControl<QLabel>(windowsOf<DownloadWindow>().value(0), QStringLiteral("标签1"))->text();
        clickAsUser(login);
        mainWindowsMeanwhile = static_cast<int>(windowsOf<MainWindow>().size());
    });
    // The first click starts creating the main window, and the download offer opens in a modal
    // loop during that creation.
    clickAsUser(login);
    processDeletions();
    const QStringList mainWindows = takeMainWindowTitles();

    // Only one offer, so the second click did not start a second creation.
    QCOMPARE(offers.seen(), 1);
    QCOMPARE(labelMeanwhile, QStringLiteral("服务器连接失败"));
    // A main window already existed while the offer stood.
    QCOMPARE(mainWindowsMeanwhile, 1);
    QCOMPARE(mainWindows, QStringList{QStringLiteral("Tavrelbook")}); // one, and its creation went on
    QVERIFY(m_window.isNull());
}

void TestLoginWindow::noVersionCheckWithoutAWebServer()
{
    TestLedger ledger;
    QVERIFY(SettingsStore::saveServerSettings({}));
    // The reader would fail any fetch, so any offer seen could only come from a version check.
    Http::setReaderForTests([](const QString&) { return QByteArray(); });
    LoginWindow::setMainWindowOpener({});
    // Made before the window opens, so an offer raised during opening or login would still be
    // counted.
    DownloadOffers offers;
    openWindow();
    attemptLogin(QStringLiteral("管理员"), QStringLiteral("secret"));
    processDeletions();
    const QStringList mainWindows = takeMainWindowTitles();

    // With no web server set, no offer is shown and the main window is still created.
    QCOMPARE(offers.seen(), 0);
    QCOMPARE(mainWindows, QStringList{QStringLiteral("Tavrelbook")});
    QVERIFY(m_window.isNull());
}

QTEST_MAIN(TestLoginWindow)
#include "test_loginwindow.moc"
