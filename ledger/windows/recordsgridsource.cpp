#include "recordsgridsource.h"

#include "moneysum.h"
#include "textforms.h"

QString RecordsGridSource::cellText(int record, int column) const
{
    if (column < 0 || column >= int(m_columns.size()) || record < 0 || record >= m_rows->count())
        return {};
    const Column& c = m_columns[std::size_t(column)];
    switch (c.form) {
    case Form::Text:
        return c.field >= 0 ? m_rows->readText(record, c.field) : QString();
    case Form::Date:
        return dateToText(c.field >= 0 ? m_rows->readDateTime(record, c.field) : LocalDateTime());
    case Form::Amount:
        return amountText(c.field >= 0 ? m_rows->readDouble(record, c.field) : 0.0);
    case Form::Empty:
        return {};
    case Form::Zero:
        return amountToText(0.0);
    }
    return {};
}

void RecordsGridSource::addToSum(int record, int column, MoneySum& sum) const
{
    if (column < 0 || column >= int(m_columns.size()) || record < 0 || record >= m_rows->count())
        return;
    const Column& c = m_columns[std::size_t(column)];
    switch (c.form) {
    case Form::Amount:
        // A journal row holds one kind's amount and 0 for the other: adding 0 would change nothing.
        if (const double amount = c.field >= 0 ? m_rows->readDouble(record, c.field) : 0.0; amount != 0.0)
            sum.addAmount(amount);
        return;
    case Form::Empty:
    case Form::Zero:
        return;
    case Form::Text:
    case Form::Date:
        break;
    }
    sum.add(cellText(record, column));
}

QString RecordsGridSource::amountText(double amount) const
{
    constexpr std::size_t kept = 4096;
    if (const auto known = m_amountTexts.find(amount); known != m_amountTexts.end())
        return known->second;
    const QString text = amountToText(amount);
    if (m_amountTexts.size() < kept)
        m_amountTexts.emplace(amount, text);
    return text;
}
