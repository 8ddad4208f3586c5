/*
 * Tests the two paint hooks. afterNextPaint must run its action only once the widget has really
 * been painted, and only for that first paint. markNextPaint must write to the file named in
 * TAVRELBOOK_PAINT_MARKS only when that variable is set.
 */
#include "afterpaint.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class TestAfterPaint final : public QObject
{
    Q_OBJECT

private slots:
    void theActionWaitsForThePaintAndRunsOnce();
    void aMarkIsWrittenOnlyWhenAsked_data();
    void aMarkIsWrittenOnlyWhenAsked();
};

void TestAfterPaint::theActionWaitsForThePaintAndRunsOnce()
{
    QWidget window;
    int runs = 0;
    afterNextPaint(&window, [&runs] { ++runs; });
    QCoreApplication::processEvents();
    QCOMPARE(runs, 0); // not shown, never painted

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(runs, 1);
    // A second, forced paint must not run the action again.
    window.repaint();
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
}

void TestAfterPaint::aMarkIsWrittenOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("asked");
    QTest::newRow("asked") << true;
    QTest::newRow("not asked") << false;
}

void TestAfterPaint::aMarkIsWrittenOnlyWhenAsked()
{
    QFETCH(bool, asked);
    QTemporaryDir dir;
    const QString marks = dir.filePath(QStringLiteral("marks.txt"));
    // The variable is set or cleared before markNextPaint is called, so each data row starts from
    // a known environment.
    if (asked)
        qputenv("TAVRELBOOK_PAINT_MARKS", marks.toLocal8Bit());
    else
        qunsetenv("TAVRELBOOK_PAINT_MARKS");

    QWidget window;
    markNextPaint(&window, "listed");
    int runs = 0;
    afterNextPaint(&window, [&runs] { ++runs; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(runs, 1);
    QCoreApplication::processEvents();
    // Cleared before the checks, so no later paint in this process writes to the file.
    qunsetenv("TAVRELBOOK_PAINT_MARKS");

    QCOMPARE(QFile::exists(marks), asked);
    if (asked) {
        QFile file(marks);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file must hold the name given to markNextPaint and one positive whole number, split
        // by one space.
        const QList<QByteArray> words = file.readAll().trimmed().split(' ');
        QCOMPARE(words.size(), 2);
        QCOMPARE(words[0], QByteArray("listed"));
        bool isNumber = false;
        QVERIFY(words[1].toLongLong(&isNumber) > 0 && isNumber);
    }
}

QTEST_MAIN(TestAfterPaint)
#include "test_afterpaint.moc"
