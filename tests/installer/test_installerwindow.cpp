/*
 * Tests InstallerWindow, a dialog that asks for the main program in the data directory to be ended
 * when it is created. It then advances a progress bar on each timer tick and installs the placed
 * update on the hundredth tick. init gives each case a data directory without a ledger through
 * TestLedger, and replaces the Processes ender and starter with lambdas that only record what they
 * are asked to end or start. cleanup removes those lambdas. Ticks come from calling onTimer
 * directly rather than from the timer.
 */
#include "installerwindow.h"
#include "processes.h"
#include "programicon.h"
#include "recordedmessages.h"
#include "skin.h"
#include "testcontrols.h"
#include "testfiles.h"
#include "testledger.h"
#include "updatefolder.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

const QString program = QStringLiteral("Tavrelbook软件.exe");

} // namespace

class TestInstallerWindow final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void creationEndsTheMainProgramAndStartsTheTimer();
    void nothingHappensBeforeTheHundredthTick();
    void theHundredthTickInstallsOnceAndCloses();
    void aMissingUpdateIsReportedAndNothingChanges();
    void theWindowShowsTheProgramIcon();
    void theWindowIsSkinnedAndTitled();

private:
    // Finds the bar by its object name; if no child has that name this returns null, and the
    // calling check dereferences it.
    QProgressBar* bar(InstallerWindow& window)
    {
        return window.findChild<QProgressBar*>(QStringLiteral("进度条1"));
    }
    QTimer* timer(InstallerWindow& window) { return window.findChild<QTimer*>(QStringLiteral("时钟1")); }
    // Calling onTimer directly runs 100 ticks at once instead of waiting 100 × 100 ms, 10 s, on
    // the timer.
    void tick(InstallerWindow& window, int times)
    {
        for (int i = 0; i < times; ++i)
            window.onTimer();
    }

    // A data directory without a ledger: the update's ledger goes in.
    std::unique_ptr<TestLedger> m_data;
    QStringList m_ended;
    QStringList m_started;
};

void TestInstallerWindow::init()
{
    m_data = std::make_unique<TestLedger>(TestLedger::NoLedger{});
    m_ended.clear();
    m_started.clear();
    // Returns 1 for every name and keeps each name for the checks.
    Processes::setEnderForTests([this](const QString& name) {
        m_ended << name;
        return 1;
    });
    Processes::setStarterForTests([this](const QString& started, const QString& directory) {
        m_started << started + QStringLiteral(" in ") + directory;
        return true;
    });
}

void TestInstallerWindow::cleanup()
{
    m_data.reset();
    Processes::setEnderForTests({});
    Processes::setStarterForTests({});
}

void TestInstallerWindow::creationEndsTheMainProgramAndStartsTheTimer()
{
    InstallerWindow window;

    // This installation's program only: the program file in the data directory.
    QCOMPARE(m_ended, QStringList{QDir(m_data->directory()).filePath(program)});
    QVERIFY(timer(window)->isActive());
    QCOMPARE(timer(window)->interval(), 100);
    QCOMPARE(bar(window)->value(), 0);
    QCOMPARE(bar(window)->maximum(), 100);
}

void TestInstallerWindow::nothingHappensBeforeTheHundredthTick()
{
    QVERIFY(placeUpdate(m_data->directory(), "new program", "fresh ledger", "read me"));
    const DirectoryContents before = contentsOf(m_data->directory());
    InstallerWindow window;

    // 99 ticks leave the bar one short of its maximum of 100, and the directory contents match the
    // snapshot taken before the window existed.
    tick(window, 99);

    QCOMPARE(bar(window)->value(), 99);
    QVERIFY(timer(window)->isActive());
    QCOMPARE(contentsOf(m_data->directory()), before);
    QCOMPARE(m_started, QStringList());
}

void TestInstallerWindow::theHundredthTickInstallsOnceAndCloses()
{
    QVERIFY(placeUpdate(m_data->directory(), "new program", "fresh ledger", "read me"));
    InstallerWindow window;
    window.show();
    QSignalSpy finished(&window, &QDialog::finished);

    tick(window, 100);

    QCOMPARE(bar(window)->value(), 100);
    QVERIFY(!timer(window)->isActive());
    // The dialog finished exactly once and is hidden.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!window.isVisible());
    const DirectoryContents after = contentsOf(m_data->directory());
    QCOMPARE(after.value(program), QByteArray("new program"));
    QCOMPARE(after.value(QStringLiteral("ACCJZ.mdb")), QByteArray("fresh ledger"));
    // No archive is left in the directory after the install.
    QVERIFY(!after.contains(QStringLiteral("Tavrelbook软件.zip")));
    QCOMPARE(m_started, QStringList{QDir(m_data->directory()).filePath(program) + QStringLiteral(" in ") +
                                    m_data->directory()});
    // takeShownMessages empties the recorded messages, so an empty list means the install showed
    // none.
    QCOMPARE(takeShownMessages(), QList<ShownMessage>{});

    // A stray tick afterwards runs nothing again.
    tick(window, 1);
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(finished.size(), 1);
}

void TestInstallerWindow::aMissingUpdateIsReportedAndNothingChanges()
{
    // There is only an archive and no update folder. The hundredth tick must show the message,
    // recorded with 16, close the dialog and leave every file as it was.
    QVERIFY(
        writeFile(QDir(m_data->directory()).filePath(QStringLiteral("Tavrelbook软件.zip")), "PK archive"));
    const DirectoryContents before = contentsOf(m_data->directory());
    InstallerWindow window;
    window.show();
    QSignalSpy finished(&window, &QDialog::finished);

    tick(window, 100);

    QCOMPARE(takeShownMessages(),
             (QList<ShownMessage>{{QStringLiteral("此文件不是使用文件！请运行Tavrelbook软件.exe！"), 16}}));
    QCOMPARE(contentsOf(m_data->directory()), before);
    QCOMPARE(m_started, QStringList());
    QCOMPARE(finished.size(), 1);
}

void TestInstallerWindow::theWindowShowsTheProgramIcon()
{
    InstallerWindow before;
    // Before useProgramIcon is called the window shows no icon, so the icon is taken when each
    // window is built.
    QVERIFY(shownIcon(&before).isNull());
    useProgramIcon();
    InstallerWindow window;
    const QImage icon = shownIcon(&window);
    QCOMPARE(icon.size(), QSize(32, 32));
    QCOMPARE(icon.pixelColor(7, 16), QColor(0x24, 0x58, 0x73)); // the book's spine
}

void TestInstallerWindow::theWindowIsSkinnedAndTitled()
{
    // Clearing the application style sheet first shows that building the window sets it to the
    // login skin.
    qApp->setStyleSheet(QString());
    InstallerWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Tavrelbook 更新"));
    QCOMPARE(qApp->styleSheet(), skinStyleSheet(loginSkinNumber));
    // Beside its title it shows no text: a bare progress bar, no labels, no buttons.
    QVERIFY(!bar(window)->isTextVisible());
    QVERIFY(window.findChildren<QLabel*>().isEmpty());
    QVERIFY(window.findChildren<QAbstractButton*>().isEmpty());
}

QTEST_MAIN(TestInstallerWindow)
#include "test_installerwindow.moc"
