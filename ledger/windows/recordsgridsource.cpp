#include "recordsgridsource.h"

#include "moneysum.h"
#include "textforms.h"

#include <array>
#include <bit>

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

namespace {

// How often each amount of a run occurs: household amounts repeat, so a column of many rows adds
// each value once, times its count. Values beyond the tally's room are added at once.
class AmountTally final
{
public:
    explicit AmountTally(MoneySum& sum) : m_sum(sum) {}
    ~AmountTally()
    {
        for (const Place& place : m_places)
            if (place.count != 0)
                m_sum.addAmount(std::bit_cast<double>(place.bits), place.count);
    }
    AmountTally(const AmountTally&) = delete;
    AmountTally& operator=(const AmountTally&) = delete;

    // A nonzero amount (zero adds nothing and marks an empty place).
    void count(double amount)
    {
        const auto bits = std::bit_cast<std::uint64_t>(amount);
        std::size_t index = std::size_t((bits * 0x9E3779B97F4A7C15u) >> (64 - placeBits));
        for (int probe = 0; probe < 8; ++probe, index = (index + 1) & (m_places.size() - 1)) {
            Place& place = m_places[index];
            if (place.count == 0)
                place.bits = bits;
            if (place.bits == bits) {
                ++place.count;
                return;
            }
        }
        m_sum.addAmount(amount);
    }

private:
    static constexpr int placeBits = 10;
    struct Place
    {
        std::uint64_t bits = 0;
        std::uint64_t count = 0;
    };
    MoneySum& m_sum;
    std::array<Place, std::size_t(1) << placeBits> m_places{};
};

} // namespace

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
        AmountTally tally(sum);
        for (const int record : records) {
            // A journal row holds one kind's amount and 0 for the other: adding 0 changes nothing.
            if (const double amount = inTable(record) ? m_rows->readDouble(record, c.field) : 0.0; amount != 0.0)
                tally.count(amount);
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
    for (const int record : records)
        if (inTable(record))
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
