#pragma once

#include "ledgertable.h"
#include "entrykind.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

// Books one expense or income per save: the entry goes into the entry table of its kind and its
// twin into the journal, and the main window reloads its current tab, which is this kind's.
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
    explicit EntryWindow(EntryKind kind, QWidget* parent = nullptr);
    void reject() override;

private:
    void buildControls();
    void fillCombo(Recordset& recordset, const QString& field, QComboBox* combo);
    bool checksPass();
    bool saveEntry();
    void reloadTwice();

    EntryKind m_kind;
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
    explicit ExpenseEntryWindow(QWidget* parent = nullptr) : EntryWindow(EntryKind::Expense, parent) {}
};

class IncomeEntryWindow final : public EntryWindow
{
    Q_OBJECT

public:
    explicit IncomeEntryWindow(QWidget* parent = nullptr) : EntryWindow(EntryKind::Income, parent) {}
};
