/*
 * Holds a table's rows compactly and answers typed reads of any cell: keys sit in one vector,
 * cells in a row-major vector of Stored values with fieldCount entries per record, and texts in a
 * pool the cells index. The free value* functions convert a FieldValue to the kind a caller asks
 * for, falling back to zero or an empty value, and valueText formats it by the column's declared
 * kind. The read* members take shortcuts from the Stored cell where they can and otherwise go
 * through value(), which rebuilds the FieldValue.
 */
#include "tablerows.h"

#include "textforms.h"

#include <algorithm>
#include <cmath>

// A double is rounded to nearest with halves away from zero, so 2.5 gives 3; a text is trimmed and
// must be a whole integer, else QString gives 0, so "4.5" gives 0.
std::int64_t valueAsInteger(const FieldValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return *integer;
    if (const auto* number = std::get_if<double>(&value))
        return std::isfinite(*number) ? std::llround(*number) : 0;
    if (const auto* text = std::get_if<QString>(&value))
        return text->trimmed().toLongLong();
    return 0;
}

double valueAsDouble(const FieldValue& value)
{
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*integer);
    // Infinity and NaN read as 0 here, as in readDouble's shortcut.
    if (const auto* number = std::get_if<double>(&value))
        return std::isfinite(*number) ? *number : 0.0;
    if (const auto* text = std::get_if<QString>(&value))
        return textToNumber(*text);
    return 0;
}

// Dates are stored in their text form; a number is read as days since 1899-12-30.
LocalDateTime valueAsDateTime(const FieldValue& value)
{
    if (const auto* date = std::get_if<LocalDateTime>(&value))
        return *date;
    if (const auto* text = std::get_if<QString>(&value))
        return textToDate(*text).value_or(LocalDateTime());
    if (const auto* number = std::get_if<double>(&value))
        return LocalDateTime::fromSerialDays(*number);
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return LocalDateTime::fromSerialDays(static_cast<double>(*integer));
    return {};
}

QString valueText(const FieldValue& value, FieldKind kind)
{
    // A missing value reads as an empty string whatever the column's kind.
    if (std::holds_alternative<std::monostate>(value))
        return {};
    // The declared kind decides the form: a text "7" in a Double column is converted and printed
    // through amountToText, not returned as stored.
    switch (kind) {
    case FieldKind::Integer:
        return QString::number(valueAsInteger(value));
    case FieldKind::Double:
        return amountToText(valueAsDouble(value));
    case FieldKind::DateTime:
        return dateToText(valueAsDateTime(value));
    case FieldKind::Text:
        break;
    }
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return QString::number(*integer);
    if (const auto* date = std::get_if<LocalDateTime>(&value))
        return dateToText(*date);
    // Only a double can remain here, monostate having returned above.
    return numberToText(std::get<double>(value));
}

int TableRows::fieldIndex(const QString& name) const
{
    // A linear, case-sensitive scan; -1 when no field has this name.
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int TableRows::lowerBound(std::int64_t key) const
{
    // Binary search assumes ascending keys, as a read ordered by rowid leaves them: with keys 3,
    // 5, 9, lowerBound(5) is 1 and upperBound(5) is 2, while lowerBound(6) equals upperBound(6),
    // both 2, for an absent key.
    return static_cast<int>(std::lower_bound(m_rowids.begin(), m_rowids.end(), key) - m_rowids.begin());
}

int TableRows::upperBound(std::int64_t key) const
{
    return static_cast<int>(std::upper_bound(m_rowids.begin(), m_rowids.end(), key) - m_rowids.begin());
}

QString TableRows::readText(int record, int field) const
{
    return valueText(value(record, field), kind(field));
}

std::int64_t TableRows::readInteger(int record, int field) const
{
    return valueAsInteger(value(record, field));
}

// The two kinds a whole-table pass reads most are answered straight from what is held.
double TableRows::readDouble(int record, int field) const
{
    const Stored& held = stored(record, field);
    if (held.kind == Stored::Kind::Real)
        return std::isfinite(held.real) ? held.real : 0.0;
    return valueAsDouble(value(record, field));
}

LocalDateTime TableRows::readDateTime(int record, int field) const
{
    const Stored& held = stored(record, field);
    if (held.kind == Stored::Kind::Date)
        return LocalDateTime::fromSeconds(held.seconds);
    return valueAsDateTime(value(record, field));
}

bool TableRows::readsAsText(int record, int field, QStringView text) const
{
    const Stored& held = stored(record, field);
    // A text cell in a Text column compares the pooled string without formatting it; any other
    // case compares the formatted text.
    if (held.kind == Stored::Kind::Text && kind(field) == FieldKind::Text)
        return m_texts[held.text] == text;
    return readText(record, field) == text;
}

FieldValue TableRows::value(int record, int field) const
{
    const Stored& held = stored(record, field);
    switch (held.kind) {
    case Stored::Kind::Unset:
        break;
    case Stored::Kind::Integer:
        return held.integer;
    case Stored::Kind::Real:
        return held.real;
    case Stored::Kind::Text:
        return m_texts[held.text];
    case Stored::Kind::Date:
        return LocalDateTime::fromSeconds(held.seconds);
    }
    return std::monostate{};
}

std::vector<FieldValue> TableRows::valuesOf(int record) const
{
    std::vector<FieldValue> values;
    values.reserve(fieldCount());
    for (int field = 0; field < int(fieldCount()); ++field)
        values.push_back(value(record, field));
    return values;
}

TableRows::Stored TableRows::store(const FieldValue& value)
{
    // Each text is appended to the pool, not matched with an equal entry, and a replaced or erased
    // cell's text stays there until clear; a monostate value yields an Unset cell.
    Stored held;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        held.kind = Stored::Kind::Integer;
        held.integer = *integer;
    } else if (const auto* real = std::get_if<double>(&value)) {
        held.kind = Stored::Kind::Real;
        held.real = *real;
    } else if (const auto* text = std::get_if<QString>(&value)) {
        held.kind = Stored::Kind::Text;
        held.text = static_cast<std::uint32_t>(m_texts.size());
        m_texts.push_back(*text);
    } else if (const auto* date = std::get_if<LocalDateTime>(&value)) {
        held.kind = Stored::Kind::Date;
        held.seconds = date->seconds();
    }
    return held;
}

// A record of other columns than these rows' is never stored here: the store reads such a table again.
void TableRows::append(std::int64_t rowid, const std::vector<FieldValue>& values)
{
    if (values.size() != fieldCount())
        return;
    m_rowids.push_back(rowid);
    for (const FieldValue& value : values)
        m_values.push_back(store(value));
}

void TableRows::replace(int record, const std::vector<FieldValue>& values)
{
    // Out-of-range records and a wrong value count are ignored.
    if (record < 0 || record >= count() || values.size() != fieldCount())
        return;
    for (std::size_t field = 0; field < values.size(); ++field)
        m_values[std::size_t(record) * fieldCount() + field] = store(values[field]);
}

void TableRows::erase(int record)
{
    if (record < 0 || record >= count())
        return;
    m_rowids.erase(m_rowids.begin() + record);
    // With three fields, erasing record 2 removes cells 6, 7 and 8 of the row-major vector.
    const auto first = m_values.begin() + static_cast<std::ptrdiff_t>(std::size_t(record) * fieldCount());
    m_values.erase(first, first + static_cast<std::ptrdiff_t>(fieldCount()));
}

void TableRows::clear()
{
    m_rowids.clear();
    m_values.clear();
    // The pool goes too, since no cell remains to index it.
    m_texts.clear();
}
