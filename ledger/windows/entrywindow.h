#pragma once

#include "entrykind.h"
#include "ledgertable.h"

#include <QDialog>
#include <QPointer>

class MainWindow;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

// Books one expense or income per save: the entry goes into the entry table of its kind and its
// twin into the journal, and the main window it was opened for reloads its current tab, which is
// this kind's.
class EntryWindow : public QDialog
{
    Q_OBJECT

public:
    ~EntryWindow() override;

    void onCreated();
    void onSaveClicked();
    void onExitClicked();
    // The close box (and Esc): two reloads, then the window closes; never refused.
    void onCanBeClosed();
    void fillMemberCombo();
    void fillCategoryCombo();

    EntryKind kind() const { return m_kind; }

protected:
    // mainWindow: the window whose grid a save reloads; none leaves every reload out.
    EntryWindow(EntryKind kind, MainWindow* mainWindow, QWidget* parent);
    void reject() override;

private:
    void buildControls();
    void fillCombo(Recordset& recordset, const QString& field, QComboBox* combo);
    bool checksPass();
    bool saveEntry();
    void reloadTwice();

    EntryKind m_kind;
    QPointer<MainWindow> m_main;
    LedgerTable m_members;
    LedgerTable m_categories;
    LedgerTable m_entries;
    LedgerTable m_journal;
    QDateEdit* m_date = nullptr;
    QComboBox* m_member = nullptr;
    QComboBox* m_category = nullptr;
    QLineEdit* m_amount = nullptr;
    QPlainTextEdit* m_description = nullptr;
};

class ExpenseEntryWindow final : public EntryWindow
{
    Q_OBJECT

public:
    explicit ExpenseEntryWindow(MainWindow* mainWindow, QWidget* parent = nullptr)
        : EntryWindow(EntryKind::Expense, mainWindow, parent)
    {
    }
};

class IncomeEntryWindow final : public EntryWindow
{
    Q_OBJECT

public:
    explicit IncomeEntryWindow(MainWindow* mainWindow, QWidget* parent = nullptr)
        : EntryWindow(EntryKind::Income, mainWindow, parent)
    {
    }
};
