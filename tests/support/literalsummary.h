#pragma once

#include "clock.h"
#include "database.h"
#include "entrykind.h"
#include "gridcontrol.h"
#include "gridtexts.h"
#include "moneysum.h"
#include "system.h"
#include "textforms.h"

#include <QStringList>
#include <optional>

// What a ledger summary grid shows in its value columns: expense, income and balance.
inline QList<QStringList> summaryValueColumns(const GridControl& grid)
{
    return {columnTexts(grid, 1, 0), columnTexts(grid, 3, 0), columnTexts(grid, 5, 0)};
}

// The ledger summary's per-entry passes word for word, the oracle for the window's faster sums:
// every passing entry reads the running sum back from its cell and writes the exact sum of it and
// the amount as shown into it;
// "now" is read for each entry; the month keys are texts.
class LiteralSummary final
{
public:
    LiteralSummary()
    {
        for (int i = 0; i < 2; ++i) {
            m_connections[i].open(System::ledgerPath());
            m_entries[i].bind(&m_connections[i]);
            m_entries[i].openTable(namesOf(i == 0 ? EntryKind::Expense : EntryKind::Income).entryTable);
        }
        m_grid.setComputedColumn(3, 1, 2, 5);
    }

    // The value columns 1, 3 and 5 for everyone (no member) or for one member.
    QList<QStringList> sums(const std::optional<QString>& member)
    {
        m_grid.clearBlock(0, 0, 4, 5);
        for (int kind = 0; kind < 2; ++kind)
            for (int period = 0; period < 5; ++period) {
                m_entries[kind].moveFirst();
                pass(kind, period, member);
            }
        return summaryValueColumns(m_grid);
    }

private:
    void pass(int kind, int period, const std::optional<QString>& member)
    {
        Recordset& records = m_entries[kind];
        const QString amountField = namesOf(kind == 0 ? EntryKind::Expense : EntryKind::Income).amountField;
        const int n = records.recordCount();
        for (int i = 0; i < n; ++i) {
            const QString name = records.readText(QStringLiteral("记账人"));
            const LocalDateTime date = records.readDateTime(QStringLiteral("日期"));
            const QString amount = records.readText(amountField);
            if ((!member || name == *member) && passes(period, date)) {
                const int column = kind == 0 ? 1 : 3;
                m_grid.setCellText(period, column, sumText(m_grid.cellText(period, column), amount));
            }
            records.moveNext();
        }
    }

    static QString monthKey(QDate date)
    {
        return QString::number(date.year()) + QString::number(date.month());
    }

    static bool passes(int period, const LocalDateTime& date)
    {
        const QDate now = Clock::now().date();
        switch (period) {
        case 1:
            return monthKey(date.date()) == monthKey(now);
        case 2:
            return monthKey(date.date()) == monthKey(now.addMonths(-1));
        case 3:
            return date.date().year() == now.year();
        case 4:
            return date.date().year() == now.addYears(-1).year();
        default:
            return true;
        }
    }

    DatabaseConnection m_connections[2];
    Recordset m_entries[2];
    GridControl m_grid{5, 6, false};
};
