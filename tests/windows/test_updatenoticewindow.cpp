/*
 * Checks that the shown update notice window has its title, a label saying the client is the
 * latest version, no push buttons at all, and a label wide enough for its whole text.
 */
#include "updatenoticewindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class TestUpdateNoticeWindow final : public QObject
{
    Q_OBJECT

private slots:
    void itTellsTheClientIsTheLatest();
};

void TestUpdateNoticeWindow::itTellsTheClientIsTheLatest()
{
    UpdateNoticeWindow window;
    // Shown first, so the label has its laid-out width before that width is compared with its size
    // hint.
    window.show();

    QCOMPARE(window.windowTitle(), QStringLiteral("软件更新"));
    const QLabel* notice = window.findChild<QLabel*>(QStringLiteral("标签1"));
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("提示：Tavrelbook软件当前版本为(最新版本)"));
    QCOMPARE(window.findChildren<QPushButton*>(), QList<QPushButton*>());
    // The whole text fits: nothing of it is cut off.
    QVERIFY(notice->width() >= notice->sizeHint().width());
}

QTEST_MAIN(TestUpdateNoticeWindow)
#include "test_updatenoticewindow.moc"
