#include "entrywindow.h"
#include "exportprintwindow.h"
#include "gridcontrol.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "otherconnection.h"
#include "recordedmessages.h"
#include "testcontrols.h"
#include "testdates.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <unistd.h>

namespace {

QStringList expenseDescriptions(const QString& path)
{
    return queryColumn(path, QStringLiteral("SELECT \"支出说明\" FROM \"支出明细表\" ORDER BY rowid"));
}

QStringList journalDescriptions(const QString& path)
{
    return queryColumn(path, QStringLiteral("SELECT \"收支说明\" FROM \"导出打印表\" ORDER BY rowid DESC"));
}

QStringList exportedDescriptions(const ExportPrintWindow& window)
{
    const auto* grid = window.findChild<GridControl*>(QStringLiteral("高级表格1"));
    return grid ? columnTexts(*grid, grid->columnCount() - 1) : QStringList();
}

QStringList sorted(QStringList texts)
{
    texts.sort();
    return texts;
}

} // namespace

class TestReplacedLedger final : public QObject
{
    Q_OBJECT

private slots:
    void windowsOpenWhileTheLedgerIsReplacedFollowTheNewFile();
};

// A sync client replaces the ledger while the main window and an entry window are open: the save,
// the month reload and the export window opened after it see and write the new file only.
void TestReplacedLedger::windowsOpenWhileTheLedgerIsReplacedFollowTheNewFile()
{
    MainWindowFixture fixture(at(2026, 3, 15, 10, 30));
    TestLedger& ledger = fixture.ledger();
    const QString path = ledger.ledgerPath();
    ledger.addRow(QStringLiteral("记账成员表"), {{QStringLiteral("记账成员名称"), QStringLiteral("张三")}});
    ledger.addRow(QStringLiteral("支出类别表"), {{QStringLiteral("支出类别名称"), QStringLiteral("餐饮")}});
    ledger.addEntry(true, at(2026, 3, 2), QStringLiteral("张三"), QStringLiteral("餐饮"), 1,
                    QStringLiteral("old"));
    const QString oldFile = ledger.directory() + QStringLiteral("/old.mdb");
    bool replaced = false;
    fixture.setModalDriver([&](QDialog* dialog) {
        auto* window = qobject_cast<EntryWindow*>(dialog);
        if (!window)
            return 0;
        window->findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(1);
        window->findChild<QComboBox*>(QStringLiteral("组合框2"))->setCurrentIndex(1);
        typeText(window->findChild<QLineEdit*>(QStringLiteral("编辑框1")), QStringLiteral("2"));
        window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框2"))->setPlainText(QStringLiteral("saved"));
        // The old file stays reachable under another name, to tell what reached it.
        replaced =
            ::link(QFile::encodeName(path).constData(), QFile::encodeName(oldFile).constData()) == 0 &&
            replaceByRename(path,
                            QStringLiteral("UPDATE \"支出明细表\" SET \"支出说明\" = 'new'; "
                                           "UPDATE \"导出打印表\" SET \"收支说明\" = 'new'; "
                                           "INSERT INTO \"导出打印表\" (\"收支说明\") VALUES ('new only');"));
        window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click(); // no answer queued: no
        return window->result();
    });
    MainWindow* main = fixture.open();
    QCOMPARE(columnTexts(*main->grid(EntryKind::Expense), 4), QStringList{QStringLiteral("old")});
    main->onToolbarButton(1);
    QVERIFY(replaced);
    QCOMPARE(takeShownMessages(), (QList<ShownMessage>{{QStringLiteral("保存成功是否增加下一条支出"), 36}}));
    // The save went to the new file only.
    QCOMPARE(expenseDescriptions(path), (QStringList{QStringLiteral("new"), QStringLiteral("saved")}));
    QCOMPARE(journalDescriptions(path),
             (QStringList{QStringLiteral("saved"), QStringLiteral("new only"), QStringLiteral("new")}));
    QCOMPARE(expenseDescriptions(oldFile), QStringList{QStringLiteral("old")});
    QCOMPARE(journalDescriptions(oldFile), QStringList{QStringLiteral("old")});
    // The month reload after the save shows the new file's entries.
    QCOMPARE(sorted(columnTexts(*main->grid(EntryKind::Expense), 4)),
             (QStringList{QStringLiteral("new"), QStringLiteral("saved")}));
    QCOMPARE(main->statusPartText(1), QStringLiteral("   2"));
    QCOMPARE(main->statusPartText(3), QStringLiteral("   3"));
    // The export window opened after lists the new file's journal.
    const ExportPrintWindow exportWindow(main);
    QCOMPARE(exportedDescriptions(exportWindow), journalDescriptions(path));
}

QTEST_MAIN(TestReplacedLedger)
#include "test_replacedledger.moc"
