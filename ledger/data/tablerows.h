#pragma once

#include "largeblocks.h"
#include "ledgerschema.h"
#include "localdatetime.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <variant>
#include <vector>

// A stored value as the file holds it: unset, integer, real or text; a date field's text is held
// as the date it reads as, parsed once when the rows are read.
using FieldValue = std::variant<std::monostate, std::int64_t, double, QString, LocalDateTime>;

// A column of a table as it was read: rows are read, and their fields found, by these names.
struct TableColumn
{
    QString name;
    FieldKind kind = FieldKind::Text;
    friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

// The rows of one table, in stored order (the order of their keys), with the columns they were
// read with. The ledger's store patches them in place as this process writes the table, so one
// entry's save copies nothing; whoever holds them sees the patch, and a holder that keeps record
// positions (a grid) loads its rows again after a deletion before it is painted.
class TableRows final
{
public:
    TableRows() = default;
    explicit TableRows(std::vector<TableColumn> columns) : m_columns(std::move(columns)) {}

    int count() const { return static_cast<int>(m_rowids.size()); }
    std::int64_t rowid(int record) const { return m_rowids[std::size_t(record)]; }
    const std::vector<TableColumn>& columns() const { return m_columns; }
    FieldKind kind(int field) const { return m_columns[std::size_t(field)].kind; }
    // The field of a column name; -1 when the rows have none of that name.
    int fieldIndex(const QString& name) const;
    // The record of a key, or the place where it would stand (count() past the last).
    int lowerBound(std::int64_t key) const;
    // How many records have a key up to this one.
    int upperBound(std::int64_t key) const;
    // Fields of a record, read as a recordset reads them.
    QString readText(int record, int field) const;
    std::int64_t readInteger(int record, int field) const;
    double readDouble(int record, int field) const;
    LocalDateTime readDateTime(int record, int field) const;
    // Whether readText gives this text, without copying the field's text.
    bool readsAsText(int record, int field, QStringView text) const;
    FieldValue value(int record, int field) const;
    std::vector<FieldValue> valuesOf(int record) const;

    // Changes, as the file took them.
    void append(std::int64_t rowid, const std::vector<FieldValue>& values);
    void replace(int record, const std::vector<FieldValue>& values);
    void erase(int record);
    void clear();

private:
    friend class TableReader;
    // A field as held: 16 bytes, a text as its place in m_texts, where each short text that
    // repeats (names, categories) stands once. A large table takes half the memory of FieldValues.
    struct Stored
    {
        enum class Kind : std::uint8_t { Unset, Integer, Real, Text, Date };
        Kind kind = Kind::Unset;
        union {
            std::int64_t integer = 0;
            double real;
            std::int64_t seconds;
            std::uint32_t text;
        };
    };
    std::size_t fieldCount() const { return m_columns.size(); }
    const Stored& stored(int record, int field) const
    {
        return m_values[std::size_t(record) * fieldCount() + std::size_t(field)];
    }
    Stored store(const FieldValue& value);

    std::vector<TableColumn> m_columns;
    std::vector<std::int64_t, LargeBlockAllocator<std::int64_t>> m_rowids;
    std::vector<Stored, LargeBlockAllocator<Stored>> m_values; // record by record, field by field
    std::vector<QString> m_texts;
};

// The conversions a field read makes: a value read in another kind than the one it holds.
std::int64_t valueAsInteger(const FieldValue& value);
double valueAsDouble(const FieldValue& value);
LocalDateTime valueAsDateTime(const FieldValue& value);
// A value in the one text form of its field's kind; unset reads as empty text.
QString valueText(const FieldValue& value, FieldKind kind);
