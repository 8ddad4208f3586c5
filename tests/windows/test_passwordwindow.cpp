/*
 * Drives a PasswordWindow through Qt Test against a TestLedger by typing into its three password
 * boxes and clicking its save or exit button, then checks the messages collected by
 * takeShownMessages, the user table rows and whether the window is still visible. init sets the
 * global loginUserName before each test, and cleanup destroys the window and calls
 * releaseSessionTexts. Each test builds its ledger before opening the window. refusals runs once
 * per row of refusals_data, while the other tests each set up one ledger state; one of them also
 * logs in through a LoginWindow to show the stored password works.
 */
#include "ledgerschema.h"
#include "loginwindow.h"
#include "messagebox.h"
#include "password.h"
#include "passwordwindow.h"
#include "recordedmessages.h"
#include "session.h"
#include "testcontrols.h"
#include "testledger.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

// Column 0 of a user row holds the name and column 1 the password, as the row comparisons below
// show.
QString storedPassword(const TestLedger& ledger, int row)
{
    return ledger.rows(Ledger::userTable).value(row).value(1);
}

// Expected message after a successful save, paired with the style number that takeShownMessages
// records.
const ShownMessage changed{QStringLiteral("密码修改成功"), 64};
// Shown for a wrong old password, and also when the logged-in user has no row or the ledger cannot
// be opened.
const ShownMessage wrongOld{QStringLiteral("原密码错误"), 16};

} // namespace

class TestPasswordWindow final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsAndTexts();
    void refusals_data();
    void refusals();
    void plainPasswordBecomesHashedAndLogsIn();
    void hashedPasswordChangedToItselfGetsANewSalt();
    void userNameWithApostropheFindsItsOwnRow();
    void firstOfTwoSameNamedRowsIsTestedAndChanged();
    void passwordOfSpacesOnly();
    void loggedInUserMissingFromTable();
    void unopenableLedgerRefusesSilently();
    void exitLeavesWithoutWriting();
    void aPasswordTheLedgerRefusesIsNotReportedAsChanged();

private:
    void openWindow();
    template <typename T> T* control(const QString& name) const
    {
        return namedControl<T>(m_window.get(), name);
    }
    // Box 1 takes the old password, box 2 the new one and box 3 the confirmation, in the order
    // type() fills them.
    QLineEdit* box(int number) const { return control<QLineEdit>(QStringLiteral("编辑框%1").arg(number)); }
    void type(const QString& oldPassword, const QString& newPassword, const QString& confirmation);
    void clickButton(int number);
    void save(const QString& oldPassword, const QString& newPassword, const QString& confirmation);
    // Accepting or rejecting hides the dialog while m_window still owns it, so result() can be
    // read afterwards.
    bool windowOpen() const { return m_window && m_window->isVisible(); }

    // Kept alive after the dialog closes and destroyed only in cleanup.
    std::unique_ptr<PasswordWindow> m_window;
};

void TestPasswordWindow::init()
{
    // Matches the default user the ledgers below are built with; tests that need another name set
    // it before openWindow.
    loginUserName = QStringLiteral("管理员");
}

void TestPasswordWindow::cleanup()
{
    m_window.reset();
    releaseSessionTexts();
}

void TestPasswordWindow::openWindow()
{
    m_window = std::make_unique<PasswordWindow>();
    m_window->show();
}

void TestPasswordWindow::type(const QString& oldPassword, const QString& newPassword,
                              const QString& confirmation)
{
    const QString texts[] = {oldPassword, newPassword, confirmation};
    for (int i = 0; i < 3; ++i) {
        // Clearing first matters because keyClicks appends, and several tests save more than once
        // in the same window.
        box(i + 1)->clear();
        QTest::keyClicks(box(i + 1), texts[i]);
    }
}

void TestPasswordWindow::clickButton(int number)
{
    // Button 1 is save and button 2 is exit, as controlsAndTexts checks.
    QTest::mouseClick(control<QPushButton>(QStringLiteral("按钮%1").arg(number)), Qt::LeftButton);
}

void TestPasswordWindow::save(const QString& oldPassword, const QString& newPassword,
                              const QString& confirmation)
{
    type(oldPassword, newPassword, confirmation);
    clickButton(1);
}

void TestPasswordWindow::controlsAndTexts()
{
    TestLedger ledger;
    openWindow();

    QCOMPARE(m_window->windowTitle(), QStringLiteral("修改密码"));
    QCOMPARE(control<QLabel>(QStringLiteral("标签1"))->text(), QStringLiteral("原密码："));
    QCOMPARE(control<QLabel>(QStringLiteral("标签2"))->text(), QStringLiteral("新密码："));
    QCOMPARE(control<QLabel>(QStringLiteral("标签3"))->text(), QStringLiteral("确认密码："));
    QCOMPARE(control<QPushButton>(QStringLiteral("按钮1"))->text(), QStringLiteral("保存"));
    QCOMPARE(control<QPushButton>(QStringLiteral("按钮2"))->text(), QStringLiteral("退出"));
    for (int number = 1; number <= 3; ++number) {
        QCOMPARE(box(number)->echoMode(), QLineEdit::Password);
        QVERIFY(box(number)->text().isEmpty());
    }
    // Only lower bounds are checked, so a larger layout still passes.
    QVERIFY(m_window->width() >= 304);
    QVERIFY(m_window->height() >= 195);
}

void TestPasswordWindow::refusals_data()
{
    // Three typed texts, then the single message expected and its style number.
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("style");

    const QString noOld = QStringLiteral("请输入原密码");
    const QString noNew = QStringLiteral("请输入新密码");
    const QString noConfirmation = QStringLiteral("请输入确认密码");
    const QString differ = QStringLiteral("密码不一致");
    const QString wrong = QStringLiteral("原密码错误");
    // clang-format off
    QTest::newRow("all empty") << "" << "" << "" << noOld << 48;
    // The empty old password is reported first even when both new boxes are filled.
    QTest::newRow("only the new ones typed") << "" << "n" << "n" << noOld << 48;
    QTest::newRow("new empty") << "secret" << "" << "n" << noNew << 48;
    QTest::newRow("confirmation empty") << "secret" << "n" << "" << noConfirmation << 48;
    QTest::newRow("new and confirmation differ") << "secret" << "new1" << "new2" << differ << 16;
    // New and confirmation are compared exactly, without trimming.
    QTest::newRow("differing by a trailing space") << "secret" << "new" << "new " << differ << 16;
    // The mismatch check runs before the old password is checked, so a wrong old password goes
    // unreported here.
    QTest::newRow("differing comes before the old one") << "wrong" << "a" << "b" << differ << 16;
    QTest::newRow("wrong old") << "wrong" << "n" << "n" << wrong << 16;
    // The old password comparison is case-sensitive.
    QTest::newRow("case counts") << "Secret" << "n" << "n" << wrong << 16;
    QTest::newRow("no trimming") << "secret " << "n" << "n" << wrong << 16;
    // Another user's password does not count; only the logged-in user's row is checked.
    QTest::newRow("another user's password") << "other" << "n" << "n" << wrong << 16;
    // clang-format on
}

void TestPasswordWindow::refusals()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(int, style);
    TestLedger ledger(QStringLiteral("管理员"), QStringLiteral("secret"));
    ledger.addUser(QStringLiteral("李四"), QStringLiteral("other"));
    // Snapshot used to prove that no refused save touches any row.
    const auto before = ledger.rows(Ledger::userTable);
    openWindow();

    save(oldPassword, newPassword, confirmation);

    // Exactly one message for each refused save.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{message, style}}));
    QCOMPARE(ledger.rows(Ledger::userTable), before);
    // The window stays, with the texts as typed, for the user to correct.
    QVERIFY(windowOpen());
    QCOMPARE(box(1)->text(), oldPassword);
    QCOMPARE(box(2)->text(), newPassword);
    QCOMPARE(box(3)->text(), confirmation);
}

void TestPasswordWindow::plainPasswordBecomesHashedAndLogsIn()
{
    TestLedger ledger(QStringLiteral("管理员"), QStringLiteral("secret"));
    ledger.addUser(QStringLiteral("李四"), QStringLiteral("other"));
    openWindow();

    // The refused save leaves the new texts in boxes 2 and 3, so only box 1 is retyped below.
    save(QStringLiteral("wrong"), QStringLiteral("n3w pass"), QStringLiteral("n3w pass"));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{wrongOld}));
    // Corrected and saved again in the same window.
    box(1)->clear();
    QTest::keyClicks(box(1), QStringLiteral("secret"));
    clickButton(1);

    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{changed}));
    QVERIFY(!windowOpen());
    QCOMPARE(m_window->result(), int(QDialog::Accepted));
    const auto users = ledger.rows(Ledger::userTable);
    QCOMPARE(users.size(), 2);
    QCOMPARE(users[0][0], QStringLiteral("管理员"));
    // The plain stored password is replaced by a hash, while the other user's plain row is left as
    // it was.
    QVERIFY(isHashedPassword(users[0][1]));
    QCOMPARE(users[1], (QStringList{QStringLiteral("李四"), QStringLiteral("other")}));
    QCOMPARE(loginUserName, QStringLiteral("管理员"));

    // The login reads the row again: the old password is refused, the new one accepted.
    int opened = 0;
    // The opener is replaced by a counter so a successful login opens no real main window; it is
    // reset to empty at the end.
    LoginWindow::setMainWindowOpener([&opened] { ++opened; });
    QPointer<LoginWindow> login = new LoginWindow;
    login->findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("管理员"));
    login->findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(QStringLiteral("secret"));
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    // The old password no longer logs in.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("密码错误"), 16}}));
    login->findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(QStringLiteral("n3w pass"));
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    // One call to the opener means the new password was accepted.
    QCOMPARE(opened, 1);
    QVERIFY(takeShownMessages().isEmpty());
    delete login;
    LoginWindow::setMainWindowOpener({});
}

void TestPasswordWindow::hashedPasswordChangedToItselfGetsANewSalt()
{
    const QString password = QStringLiteral("alt pw");
    const QString hashed = hashPassword(password);
    TestLedger ledger(QStringLiteral("管理员"), hashed);
    openWindow();

    // A trailing space makes the old password wrong for hashed rows too, and the stored hash stays
    // unchanged.
    save(QStringLiteral("alt pw "), password, password);
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{wrongOld}));
    QCOMPARE(storedPassword(ledger, 0), hashed);

    save(password, password, password);
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{changed}));
    const QString stored = storedPassword(ledger, 0);
    QVERIFY(isHashedPassword(stored));
    // A different string that still matches the same password shows that each save stores a fresh
    // hash.
    QVERIFY(stored != hashed);
    QVERIFY(passwordMatches(password, stored));
}

void TestPasswordWindow::userNameWithApostropheFindsItsOwnRow()
{
    // The row spelled with two apostrophes comes first: only a doubled apostrophe in the
    // condition passes it by.
    TestLedger ledger(QStringLiteral("O''Brien"), QStringLiteral("pw'1"));
    ledger.addUser(QStringLiteral("O'Brien"), QStringLiteral("pw'1"));
    loginUserName = QStringLiteral("O'Brien");
    openWindow();

    save(QStringLiteral("pw'1"), QStringLiteral("n'ew"), QStringLiteral("n'ew"));

    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{changed}));
    const auto users = ledger.rows(Ledger::userTable);
    // The first row is untouched, so the match used the exact name and not a form with the
    // apostrophe doubled.
    QCOMPARE(users[0], (QStringList{QStringLiteral("O''Brien"), QStringLiteral("pw'1")}));
    QCOMPARE(users[1][0], QStringLiteral("O'Brien"));
    QVERIFY(isHashedPassword(users[1][1]));
}

void TestPasswordWindow::firstOfTwoSameNamedRowsIsTestedAndChanged()
{
    TestLedger ledger(QStringLiteral("管理员"), QStringLiteral("first"));
    ledger.addUser(QStringLiteral("管理员"), QStringLiteral("second"));
    openWindow();

    // Only the first row with the name is tested, so the second row's password is refused.
    save(QStringLiteral("second"), QStringLiteral("n"), QStringLiteral("n"));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{wrongOld}));

    save(QStringLiteral("first"), QStringLiteral("n"), QStringLiteral("n"));
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{changed}));
    QVERIFY(isHashedPassword(storedPassword(ledger, 0)));
    // The second same-named row keeps its old password.
    QCOMPARE(storedPassword(ledger, 1), QStringLiteral("second"));
}

void TestPasswordWindow::passwordOfSpacesOnly()
{
    TestLedger ledger(QStringLiteral("管理员"), QStringLiteral("   "));
    openWindow();

    // Spaces count as typed text: neither box counts as empty and nothing is trimmed.
    save(QStringLiteral("   "), QStringLiteral("  "), QStringLiteral("  "));

    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{changed}));
    QVERIFY(passwordMatches(QStringLiteral("  "), storedPassword(ledger, 0)));
}

void TestPasswordWindow::loggedInUserMissingFromTable()
{
    TestLedger ledger(QStringLiteral("管理员"), QStringLiteral("secret"));
    // A prefix of an existing name finds no row, which is reported as a wrong old password with
    // nothing written.
    loginUserName = QStringLiteral("管理");
    openWindow();

    save(QStringLiteral("secret"), QStringLiteral("n"), QStringLiteral("n"));

    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{wrongOld}));
    QCOMPARE(storedPassword(ledger, 0), QStringLiteral("secret"));
    QVERIFY(windowOpen());
}

void TestPasswordWindow::unopenableLedgerRefusesSilently()
{
    TestLedger ledger{TestLedger::NoLedger{}};
    openWindow();
    // Opening the window with no ledger shows no message.
    QVERIFY(takeShownMessages().isEmpty());

    save(QStringLiteral("secret"), QStringLiteral("n"), QStringLiteral("n"));

    // The missing ledger is reported as a wrong old password, not as a separate error.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{wrongOld}));
    // Saving does not create the ledger file.
    QVERIFY(!QFile::exists(ledger.ledgerPath()));
    QVERIFY(windowOpen());
}

void TestPasswordWindow::exitLeavesWithoutWriting()
{
    TestLedger ledger(QStringLiteral("管理员"), QStringLiteral("secret"));
    openWindow();
    type(QStringLiteral("secret"), QStringLiteral("n"), QStringLiteral("n"));

    // Exit is clicked with valid texts already typed.
    clickButton(2);

    QVERIFY(takeShownMessages().isEmpty());
    QVERIFY(!windowOpen());
    QCOMPARE(m_window->result(), int(QDialog::Rejected));
    // No write happens even though the typed texts would have passed.
    QCOMPARE(storedPassword(ledger, 0), QStringLiteral("secret"));
}

void TestPasswordWindow::aPasswordTheLedgerRefusesIsNotReportedAsChanged()
{
    TestLedger ledger(QStringLiteral("管理员"), QStringLiteral("secret"));
    // A ledger that refuses every change of its users.
    ledger.execute(QStringLiteral(
        "CREATE TRIGGER keep BEFORE UPDATE ON 用户表 BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    openWindow();
    save(QStringLiteral("secret"), QStringLiteral("n3w"), QStringLiteral("n3w"));
    // The failed write gives the failure message instead of the success message, and the window
    // stays open.
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("密码修改失败"), 16}}));
    QVERIFY(windowOpen());
    QCOMPARE(ledger.rows(Ledger::userTable).first(),
             (QStringList{QStringLiteral("管理员"), QStringLiteral("secret")}));
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestPasswordWindow)
#include "test_passwordwindow.moc"
