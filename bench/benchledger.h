#pragma once

#include <QString>

// Fills one table of a bench ledger with `count` entries, three a day from 2000-01-01, two
// members taking turns, amounts with one decimal: the shape of a household's years of books.
void fillBenchEntries(const QString& ledgerPath, const QString& table, const QString& categoryField,
                      const QString& amountField, const QString& descriptionField, int count);
