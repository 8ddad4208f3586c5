#pragma once

#include "localdatetime.h"

#include <QString>

// Fills one table of a bench ledger with `count` entries spread evenly over `days` days from
// firstDay, two members taking turns, amounts with one decimal: the shape of a household's books.
void fillBenchEntries(const QString& ledgerPath, const QString& table, const QString& categoryField,
                      const QString& amountField, const QString& descriptionField, int count,
                      const LocalDateTime& firstDay, int days);

// A whole bench ledger: `count` expense and `count` income entries with their journal twins over
// the `days` days up to today, the members "张三" and "李四" and one category per kind.
void fillBenchLedger(const QString& ledgerPath, int count, int days);
