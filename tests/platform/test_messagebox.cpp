/*
 * Checks that the program's message boxes read in Chinese and draw only their own marks, under a
 * style that would otherwise put pictures on dialog buttons. initTestCase installs the Chinese
 * texts, the icon-forcing style and a skin once, before any box is built, so every test sees that
 * setup. Each test builds a box through MessageBoxes::build from a message and a MessageStyle
 * value, then inspects its text, its buttons and its icon pixmap. The helpers read button labels
 * with the keyboard mnemonic stripped, in a fixed button order.
 */
#include "chineseui.h"
#include "messagebox.h"
#include "skin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QTest>

namespace {

// A desktop style that puts pictures on dialog buttons, as some do.
class ButtonIconsStyle final : public QProxyStyle
{
public:
    // Only the dialog-button-icon hint is forced on; every other hint goes to the default style,
    // so the boxes look as usual apart from this.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A button's text as the user reads it: without the keyboard mnemonic.
QString readText(const QAbstractButton* button)
{
    QString text = button->text();
    // Removes a bracketed mnemonic such as "(&Y)" or a lone "&", so "是(&Y)" reads as "是" and "&OK"
    // as "OK".
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&"));
    return text.remove(mnemonic);
}

// Collects labels in the order Yes, No, Ok and skips buttons the box lacks, so the expected lists
// below must follow that order.
QStringList buttonTexts(const QMessageBox& box)
{
    QStringList texts;
    for (const QMessageBox::StandardButton which : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok}) {
        if (const QAbstractButton* button = box.button(which))
            texts << readText(button);
    }
    return texts;
}

} // namespace

class TestMessageBox final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useChineseTexts(*qApp);
        // Set before any box exists, so a button icon can only be missing because the box code
        // removes it.
        QApplication::setStyle(new ButtonIconsStyle);
        applySkin(loginSkinNumber);
    }

    void buttonsReadInChinese_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("yes or no") << int(MessageStyle::YesNo) << QStringList{"是", "否"};
        QTest::newRow("question") << int(MessageStyle::QuestionYesNo) << QStringList{"是", "否"};
        QTest::newRow("warning") << int(MessageStyle::Warning) << QStringList{"确定"};
        QTest::newRow("error") << int(MessageStyle::Error) << QStringList{"确定"};
        QTest::newRow("plain") << int(MessageStyle::Plain) << QStringList{"确定"};
    }

    // The style is carried as an int, so each row converts its MessageStyle value.
    void buttonsReadInChinese()
    {
        QFETCH(int, style);
        QFETCH(QStringList, texts);
        const std::unique_ptr<QMessageBox> box = MessageBoxes::build(QStringLiteral("消息"), style);
        QCOMPARE(box->text(), QStringLiteral("消息"));
        QCOMPARE(buttonTexts(*box), texts);
    }

    void flatMarksAndPlainButtons_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("marked");
        QTest::newRow("plain") << int(MessageStyle::Plain) << false;
        QTest::newRow("yes or no") << int(MessageStyle::YesNo) << false;
        QTest::newRow("error") << int(MessageStyle::Error) << true;
        QTest::newRow("question") << int(MessageStyle::QuestionYesNo) << true;
        QTest::newRow("warning") << int(MessageStyle::Warning) << true;
        QTest::newRow("information") << int(MessageStyle::Information) << true;
    }

    void flatMarksAndPlainButtons()
    {
        QFETCH(int, style);
        QFETCH(bool, marked);
        const std::unique_ptr<QMessageBox> box = MessageBoxes::build(QStringLiteral("消息"), style);
        // None of the style's own message pictures; the box's mark is drawn by the program.
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        // Plain and YesNo boxes carry no pixmap; every other style carries one.
        QCOMPARE(!box->iconPixmap().isNull(), marked);
        // The style asks for button icons, yet each button must have none; the button's text names
        // the failing button.
        for (const QAbstractButton* button : box->buttons())
            QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
    }

    void marksTellTheStylesApart()
    {
        // The box lives only until the end of the expression; toImage copies the pixels out first,
        // so the images compare by content.
        const auto markOf = [](int style) {
            return MessageBoxes::build(QStringLiteral("消息"), style)->iconPixmap().toImage();
        };
        // Each check compares one neighbouring pair in the chain Error, Warning, Question,
        // Information.
        QVERIFY(markOf(MessageStyle::Error) != markOf(MessageStyle::Warning));
        QVERIFY(markOf(MessageStyle::Warning) != markOf(MessageStyle::Question));
        QVERIFY(markOf(MessageStyle::Question) != markOf(MessageStyle::Information));
    }
};

QTEST_MAIN(TestMessageBox)
#include "test_messagebox.moc"
