/*
 * Maps each column's Form to cell text and grid sums over shared table rows, addressed by record
 * index and field number.
 */
#include "recordsgridsource.h"

#include "moneysum.h"
#include "textforms.h"

QString RecordsGridSource::cellText(int record, int column) const
{
    // Any column or record out of range shows as an empty cell.
    if (column < 0 || column >= int(m_columns.size()) || record < 0 || record >= m_rows->count())
        return {};
    const Column& c = m_columns[std::size_t(column)];
    switch (c.form) {
    case Form::Text:
        // A column with a negative field reads as an empty text, a default date or 0.
        return c.field >= 0 ? m_rows->readText(record, c.field) : QString();
    case Form::Date:
        return dateToText(c.field >= 0 ? m_rows->readDateTime(record, c.field) : LocalDateTime());
    case Form::Amount:
        return amountToText(c.field >= 0 ? m_rows->readDouble(record, c.field) : 0.0);
    case Form::Empty:
        return {};
    case Form::Zero:
        return amountToText(0.0);
    }
    // Reached only by a Form value that is none of the listed ones.
    return {};
}

void RecordsGridSource::addToSum(std::span<const int> records, int column, MoneySum& sum) const
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    const Column& c = m_columns[std::size_t(column)];
    const auto inTable = [this](int record) { return record >= 0 && record < m_rows->count(); };
    switch (c.form) {
    case Form::Amount: {
        if (c.field < 0)
            return;
        // Records outside the table count as 0 and so add nothing.
        for (const int record : records) {
            // A journal row holds one kind's amount and 0 for the other: adding 0 changes nothing.
            if (const double amount = inTable(record) ? m_rows->readDouble(record, c.field) : 0.0;
                amount != 0.0)
                sum.addAmount(amount);
        }
        return;
    }
    case Form::Empty:
    case Form::Zero:
        return;
    case Form::Text:
    case Form::Date:
        break;
    }
    // Text and date cells add the text the grid shows; records outside the table are skipped
    // rather than added as empty texts.
    for (const int record : records)
        if (inTable(record))
            sum.add(cellText(record, column));
}
