#pragma once

#include "database.h"
#include "gridcontrol.h"

#include <memory>
#include <vector>

// Grid texts straight from a table's rows: each grid column shows one field in the program's
// text form of its kind, or a fixed text. Rows handed to a grid this way cost nothing until shown.
class RecordsGridSource final : public GridRowSource
{
public:
    enum class Form { Text, Date, Amount, Empty, Zero };
    struct Column
    {
        int field = -1;
        Form form = Form::Text;
    };

    RecordsGridSource(std::shared_ptr<const TableRows> rows, std::vector<Column> columns)
        : m_rows(std::move(rows)), m_columns(std::move(columns))
    {
    }

    QString cellText(int record, int column) const override;
    // An amount adds its value, which is what its text reads as; a fixed 0 adds nothing.
    void addToSum(std::span<const int> records, int column, MoneySum& sum) const override;
    std::optional<std::int64_t> rowKey(int record) const override
    {
        return record >= 0 && record < m_rows->count() ? std::optional(m_rows->rowid(record)) : std::nullopt;
    }

private:
    std::shared_ptr<const TableRows> m_rows;
    std::vector<Column> m_columns;
};
