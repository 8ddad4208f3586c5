/*
 * Tests FirstPasswordWindow, the dialog that asks a named user to type a new password twice.
 * Helpers find its two line edits by object name and click the standard buttons of its button box;
 * each test then checks the dialog's result, whether it is still visible, the problem text in the
 * 提示 label, and password().
 */
#include "firstpasswordwindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestFirstPasswordWindow final : public QObject
{
    Q_OBJECT

private slots:
    void namesTheUser();
    void takesAPasswordTypedTwiceTheSame_data();
    void takesAPasswordTypedTwiceTheSame();
    void cancelGivesNone();
};

namespace {

void type(FirstPasswordWindow& window, const QString& first, const QString& again)
{
    // The tests depend on the object names 密码框 and 确认框; renaming them in the window breaks every
    // test.
    window.findChild<QLineEdit*>(QStringLiteral("密码框"))->setText(first);
    window.findChild<QLineEdit*>(QStringLiteral("确认框"))->setText(again);
}

void press(FirstPasswordWindow& window, QDialogButtonBox::StandardButton which)
{
    // Clicking the real button runs the dialog's own handler, as a user's click would.
    window.findChild<QDialogButtonBox*>()->button(which)->click();
}

} // namespace

void TestFirstPasswordWindow::namesTheUser()
{
    FirstPasswordWindow window(QStringLiteral("管理员"));
    bool named = false;
    for (const QLabel* label : window.findChildren<QLabel*>())
        named = named || label->text().contains(QStringLiteral("“管理员”"));
    QVERIFY(named);
    for (const char* box : {"密码框", "确认框"})
        QCOMPARE(window.findChild<QLineEdit*>(QString::fromUtf8(box))->echoMode(), QLineEdit::Password);
}

void TestFirstPasswordWindow::takesAPasswordTypedTwiceTheSame_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("problem");
    QTest::newRow("the same twice") << "秘密 pw"
                                    << "秘密 pw" << true << "";
    QTest::newRow("two that differ") << "秘密 pw"
                                     << "秘密" << false << "两次输入的密码不一致。";
    // An empty pair is refused with its own message, not the mismatch one.
    QTest::newRow("empty") << ""
                           << "" << false << "密码不能为空。";
}

void TestFirstPasswordWindow::takesAPasswordTypedTwiceTheSame()
{
    QFETCH(QString, first);
    QFETCH(QString, again);
    QFETCH(bool, accepted);
    QFETCH(QString, problem);
    FirstPasswordWindow window(QStringLiteral("管理员"));
    // Shown first, so that isVisible tells whether OK closed the window.
    window.show();
    type(window, first, again);
    press(window, QDialogButtonBox::Ok);
    QCOMPARE(window.result() == QDialog::Accepted, accepted);
    QCOMPARE(window.isVisible(), !accepted); // a problem is told in the window, which stays open
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("提示"))->text(), problem);
    if (accepted)
        QCOMPARE(window.password(), first);
}

void TestFirstPasswordWindow::cancelGivesNone()
{
    FirstPasswordWindow window(QStringLiteral("管理员"));
    window.show();
    type(window, QStringLiteral("pw"), QStringLiteral("pw"));
    press(window, QDialogButtonBox::Cancel);
    // Cancel rejects and closes even with a matching pair typed.
    QCOMPARE(window.result(), int(QDialog::Rejected));
    QVERIFY(!window.isVisible());
}

// QTEST_MAIN, since widgets need a QApplication.
QTEST_MAIN(TestFirstPasswordWindow)
#include "test_firstpasswordwindow.moc"
