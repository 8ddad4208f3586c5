#pragma once

#include <QString>

// Expense and income are built alike everywhere; they differ only in the names below.
enum class EntryKind { Expense, Income };

struct EntryKindNames
{
    QString word;              // "支出" / "收入"
    QString entryTable;        // table of the entries
    QString categoryField;     // category field, in the entry table and the journal
    QString amountField;       // amount field, in the entry table and the journal
    QString descriptionField;  // description field of the entry table
    QString categoryTable;     // list of the categories
    QString categoryNameField; // its name field
};

const EntryKindNames& namesOf(EntryKind kind);
