/*
 * Reads an old Jet 3 or Jet 4 ledger through libmdb into one OldTable per ledger table.
 * readAccessLedger checks the format, reads the file's header to refuse locked files, opens the
 * file and confirms every needed table exists before any rows are read. TableReader then fetches
 * each row and cracks it again to reach the stored bytes. readValue turns each field into an
 * OldValue, using numberOf for numbers and readMemo for long texts. Jet 3 texts are kept as bytes
 * with their position and decoded at the end, with one decoder that jet3Decoder chooses over all
 * of them.
 */
#include "accessreader.h"

#include "oldvalues.h"
#include "textforms.h"

#include <QFile>
#include <QStringDecoder>
#include <cmath>
#include <cstring>
#include <mdbtools.h>
#include <memory>

namespace {

// Covers every header offset read below. The last is the 8-byte creation date at 0x72, which ends
// at 0x7a, inside the 0x98 bytes read.
constexpr qsizetype headerSize = 0x80 + 0x18;
// The progress callback fires each time the row count across all tables reaches a multiple of
// 2000.
constexpr std::int64_t progressStep = 2000;
// A memo of the ledger is a description typed by hand; anything near this size is damage.
constexpr std::uint32_t largestMemo = 64u << 20;
// Offsets returned by libmdb are cut to their low 13 bits, 0 to 8191, before being used as
// positions in a page buffer.
constexpr int offsetMask = 0x1fff;

// Deleters that let unique_ptr close the handle and free the table definition on every return
// path.
struct MdbClose
{
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFree
{
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// The header page past 0x18 is masked with a fixed RC4 key.
void unmaskHeader(QByteArray& header)
{
    // The key schedule runs once over the four key bytes. The generated stream is then XORed onto
    // each byte from 0x18 to the end, leaving the first 0x18 bytes as read.
    const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};
    unsigned char state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + key[i % 4]) & 0xff;
        std::swap(state[i], state[j]);
    }
    for (qsizetype n = 0x18, i = 0, j = 0; n < header.size(); ++n) {
        i = (i + 1) & 0xff;
        j = (j + state[i]) & 0xff;
        std::swap(state[i], state[j]);
        header[n] = char(header[n] ^ state[(state[i] + state[j]) & 0xff]);
    }
}

std::uint32_t headerWord(const QByteArray& header, qsizetype at)
{
    std::uint32_t value = 0;
    // Copies four bytes at the offset in host byte order; memcpy avoids an unaligned read.
    std::memcpy(&value, header.constData() + at, 4);
    return value;
}

// An encrypted file has a database key; a protected one a password that is not all zeros (in
// Jet 4 masked again with the whole days of the creation date).
bool isLockedFile(QByteArray header, bool jet4)
{
    // The header is taken by value, so unmasking here leaves the caller's bytes as read.
    unmaskHeader(header);
    if (headerWord(header, 0x3e) != 0)
        return true;
    const qsizetype length = jet4 ? 40 : 20;
    std::uint8_t mask[4] = {0, 0, 0, 0};
    if (jet4) {
        double created = 0;
        std::memcpy(&created, header.constData() + 0x72, 8);
        // Takes the date's whole days as a 32-bit number, so 45000.75 gives 45000. A non-finite or
        // huge date gives 0, which also keeps the conversion to int32 within range.
        const auto days = std::isfinite(created) && std::fabs(created) < 2e9 ? std::int32_t(created) : 0;
        std::memcpy(mask, &days, 4);
    }
    // Each of the 20 or 40 bytes from 0x42 is XORed with the mask bytes in turn, and any non-zero
    // result counts as a password.
    for (qsizetype i = 0; i < length; ++i) {
        if ((std::uint8_t(header[0x42 + i]) ^ mask[i % 4]) != 0)
            return true;
    }
    return false;
}

// Returns at most size bytes, or none when the file cannot be opened; the caller checks the size.
QByteArray fileStart(const QString& path, qsizetype size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(size);
}

// A field's stored bytes on the page libmdb has in its buffer.
struct StoredField
{
    const MdbColumn* column = nullptr;
    // A view into libmdb's page buffer, valid only until the next row is fetched.
    QByteArrayView bytes;
    bool isNull = true;
};

// Holds references to the caller's row counter and callback, so both must outlive the reader, and
// the count carries on across tables.
class TableReader
{
public:
    TableReader(MdbHandle* mdb, bool jet4, std::int64_t& rowsRead,
                const std::function<void(std::int64_t)>& onRowsRead)
        : m_mdb(mdb), m_jet4(jet4), m_rowsRead(rowsRead), m_onRowsRead(onRowsRead)
    {
    }

    // Reads a table's rows; Jet 3 texts are held as bytes until the code page is known.
    QString read(const TableSchema& schema, OldTable& into,
                 std::vector<std::pair<std::size_t, QByteArray>>& jet3Texts);

private:
    // A Jet 3 text is handed back as its bytes (deferred) for a decoding later.
    QString readValue(const TableSchema& schema, const FieldSchema& field, const StoredField& stored,
                      OldValue& value, QByteArray& jet3Text, bool& deferred);
    bool readMemo(QByteArrayView header, QByteArray& into);

    MdbHandle* m_mdb;
    bool m_jet4;
    std::int64_t& m_rowsRead;
    const std::function<void(std::int64_t)>& m_onRowsRead;
};

bool isWholeNumberType(int type)
{
    return type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
}

bool isNumberType(int type)
{
    return isWholeNumberType(type) || type == MDB_FLOAT || type == MDB_DOUBLE || type == MDB_MONEY ||
           type == MDB_NUMERIC;
}

bool isTextType(int type)
{
    return type == MDB_TEXT || type == MDB_MEMO;
}

// Builds the value from the highest byte down and sign-extends sizes below 8. For example, bytes
// ff ff with size 2 give 0xffff, whose top bit is set, so the result is -1.
std::int64_t littleEndian(QByteArrayView bytes, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[i]);
    if (size < 8 && (value >> (8 * size - 1)) != 0)
        value |= ~std::uint64_t(0) << (8 * size); // sign
    return std::int64_t(value);
}

// A number column's value as a double; whole types exactly, singles as the old program showed them.
std::optional<double> numberOf(const StoredField& stored)
{
    const int type = stored.column->col_type;
    const QByteArrayView bytes = stored.bytes;
    const auto needs = [&](qsizetype size) { return bytes.size() >= size; };
    switch (type) {
    case MDB_BYTE:
        return needs(1) ? std::optional<double>(std::uint8_t(bytes[0])) : std::nullopt;
    case MDB_INT:
        return needs(2) ? std::optional<double>(double(littleEndian(bytes, 2))) : std::nullopt;
    case MDB_LONGINT:
        return needs(4) ? std::optional<double>(double(littleEndian(bytes, 4))) : std::nullopt;
    case MDB_MONEY:
        return needs(8) ? std::optional<double>(OldValues::amountOfCurrency(littleEndian(bytes, 8)))
                        : std::nullopt;
    case MDB_FLOAT: {
        if (!needs(4))
            return std::nullopt;
        float value = 0;
        std::memcpy(&value, bytes.data(), 4);
        return OldValues::amountOfSingle(value);
    }
    case MDB_DOUBLE:
    case MDB_DATETIME: {
        if (!needs(8))
            return std::nullopt;
        double value = 0;
        std::memcpy(&value, bytes.data(), 8);
        return value;
    }
    case MDB_NUMERIC:
        // libmdb 1.0.0 keeps a decimal's scale in col_prec (and its precision in col_scale).
        return needs(17) ? std::optional<double>(OldValues::amountOfDecimal(bytes, stored.column->col_prec))
                         : std::nullopt;
    default:
        return std::nullopt;
    }
}

// The first 4 bytes hold the length in the low 30 bits, plus two flags. An inline memo follows the
// 12-byte header; otherwise bytes 4 to 8 give the page-row where the data starts. A one-page memo
// is a single part, and any other memo has each part lead with the page-row of the next. A next of
// 0 before the length is reached fails.
bool TableReader::readMemo(QByteArrayView header, QByteArray& into)
{
    if (header.size() < 12)
        return false;
    const auto word = static_cast<std::uint32_t>(littleEndian(header, 4));
    const std::uint32_t length = word & 0x3fffffff;
    if (length > largestMemo)
        return false;
    // For example, a word of 0x80000005 holds its 5 bytes right after the 12-byte header.
    if (word & 0x80000000) { // kept in the row itself
        if (header.size() - 12 < qsizetype(length))
            return false;
        into = header.sliced(12, length).toByteArray();
        return true;
    }
    const bool onePage = (word & 0x40000000) != 0;
    auto pageRow = static_cast<std::uint32_t>(littleEndian(header.sliced(4), 4));
    into.reserve(length);
    // Each further part starts with the place of the next; a chain longer than the memo is damage.
    for (std::uint32_t parts = 0; into.size() < qsizetype(length); ++parts) {
        if (pageRow == 0 || parts > length)
            return false;
        void* buffer = nullptr;
        int start = 0;
        size_t size = 0;
        if (mdb_find_pg_row(m_mdb, int(pageRow), &buffer, &start, &size) != 0)
            return false;
        start &= offsetMask;
        const auto pageSize = static_cast<std::size_t>(m_mdb->fmt->pg_size);
        // The part must lie within one page, so start plus size may not pass pg_size.
        if (std::size_t(start) > pageSize || size > pageSize - std::size_t(start))
            return false;
        QByteArrayView part(static_cast<const char*>(buffer) + start, qsizetype(size));
        if (!onePage) {
            if (part.size() < 4)
                return false;
            pageRow = static_cast<std::uint32_t>(littleEndian(part, 4));
            part = part.sliced(4);
        }
        // A last part longer than what remains is cut, so into never exceeds the memo's length.
        into.append(part.first(qMin(part.size(), qsizetype(length) - into.size())));
        if (onePage)
            break;
    }
    // Fails when a one-page part is shorter than the length.
    return into.size() == qsizetype(length);
}

QString TableReader::readValue(const TableSchema& schema, const FieldSchema& field, const StoredField& stored,
                               OldValue& value, QByteArray& jet3Text, bool& deferred)
{
    const int type = stored.column->col_type;
    const auto wrongType = [&] { return ConversionReason::wrongFieldType(schema.name, field.name); };
    // Text fields take text, numbers or dates, and date fields take dates or numbers. The field
    // named 編码 also takes text, and any other field takes numbers only.
    const bool acceptable = field.kind == FieldKind::Text
                                ? (isTextType(type) || isNumberType(type) || type == MDB_DATETIME)
                            : field.kind == FieldKind::DateTime ? (type == MDB_DATETIME || isNumberType(type))
                            : field.name == QStringLiteral("编码") ? (isNumberType(type) || isTextType(type))
                                                                   : isNumberType(type);
    if (!acceptable)
        return wrongType();
    if (stored.isNull)
        return {}; // unset stays unset, and reads as empty or 0

    if (isTextType(type)) {
        QByteArray bytes;
        if (type == MDB_MEMO) {
            if (!readMemo(stored.bytes, bytes))
                return stored.bytes.size() >= 4 && (littleEndian(stored.bytes, 4) & 0x3fffffff) > largestMemo
                           ? ConversionReason::memoTooLong(schema.name, field.name)
                           : ConversionReason::notReadable;
        } else {
            bytes = stored.bytes.toByteArray();
        }
        // The entry number is read as text and kept only as the whole number it stands for.
        if (field.kind == FieldKind::Integer) {
            bool whole = false;
            const QString text = m_jet4 ? OldValues::jet4Text(bytes) : QString::fromLatin1(bytes);
            // Surrounding spaces are ignored, so " 12 " gives 12, while "12a" or an empty text
            // leaves the value unset.
            const qlonglong number = text.trimmed().toLongLong(&whole);
            value = whole ? OldValue(std::int64_t(number)) : OldValue();
        } else if (m_jet4) {
            value = OldValues::jet4Text(bytes);
        } else {
            // The slot gets an empty string now, and the bytes come back with deferred set, so
            // read can record where the decoded text goes.
            value = QString();
            jet3Text = std::move(bytes);
            deferred = true;
        }
        return {};
    }

    const std::optional<double> number = numberOf(stored);
    if (!number)
        return ConversionReason::notReadable;
    switch (field.kind) {
    case FieldKind::Integer:
        if (isWholeNumberType(type))
            value = std::int64_t(*number);
        else // as a recordset rounds a number to a whole one: halves to even
            value = std::isfinite(*number) && std::fabs(*number) < 9e18
                        ? std::int64_t(std::nearbyint(*number))
                        : 0;
        break;
    case FieldKind::Double:
        value = *number;
        break;
    case FieldKind::DateTime:
        value = LocalDateTime::fromSerialDays(*number);
        break;
    case FieldKind::Text:
        value =
            type == MDB_DATETIME ? dateToText(LocalDateTime::fromSerialDays(*number)) : numberToText(*number);
        break;
    }
    return {};
}

QString TableReader::read(const TableSchema& schema, OldTable& into,
                          std::vector<std::pair<std::size_t, QByteArray>>& jet3Texts)
{
    into.schema = &schema;
    MdbCatalogEntry* entry = mdb_get_catalogentry_by_name(m_mdb, schema.name.toUtf8().constData());
    if (!entry || entry->object_type != MDB_TABLE)
        return ConversionReason::missingTable(schema.name);
    const std::unique_ptr<MdbTableDef, TableFree> table(mdb_read_table(entry));
    if (!table || !mdb_read_columns(table.get()))
        return ConversionReason::notReadable;

    // Where each field of the schema stands among the table's columns.
    std::vector<int> columnOf;
    for (const FieldSchema& field : schema.fields) {
        int found = -1;
        // Columns are matched by exact name. With duplicates the later column wins, because the
        // loop does not stop at a match.
        for (unsigned int c = 0; c < table->num_cols; ++c) {
            const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, c));
            if (QString::fromUtf8(column->name) == field.name)
                found = int(c);
        }
        if (found < 0)
            return ConversionReason::missingField(schema.name, field.name);
        columnOf.push_back(found);
    }

    // One MdbField per column, plus one spare, for mdb_crack_row to fill.
    std::vector<MdbField> fields(table->num_cols + 1);
    const auto pageSize = std::size_t(m_mdb->fmt->pg_size);
    mdb_rewind_table(table.get());
    std::size_t rows = 0;
    while (mdb_fetch_row(table.get())) {
        // The row just fetched, cracked again for its stored bytes.
        int start = 0;
        size_t size = 0;
        // After a fetch, cur_row is one past the row just read, so cur_row - 1 is its index, and 0
        // means no row was read.
        if (table->cur_row == 0 || mdb_find_row(m_mdb, int(table->cur_row) - 1, &start, &size) != 0)
            return ConversionReason::notReadable;
        start &= offsetMask;
        if (mdb_crack_row(table.get(), start, size, fields.data()) <= 0)
            return ConversionReason::notReadable;
        for (std::size_t f = 0; f < schema.fields.size(); ++f) {
            const MdbField& cracked = fields[std::size_t(columnOf[f])];
            StoredField stored;
            stored.column =
                static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, guint(columnOf[f])));
            stored.isNull = cracked.is_null != 0 || !cracked.value;
            if (!stored.isNull) {
                // The field's bytes must lie within one page before the view is made.
                if (cracked.start < 0 || cracked.siz < 0 ||
                    std::size_t(cracked.start) + std::size_t(cracked.siz) > pageSize)
                    return ConversionReason::notReadable;
                stored.bytes = QByteArrayView(static_cast<const char*>(cracked.value), cracked.siz);
            }
            OldValue value;
            QByteArray jet3Text;
            bool deferred = false;
            if (const QString error = readValue(schema, schema.fields[f], stored, value, jet3Text, deferred);
                !error.isEmpty())
                return error;
            if (deferred)
                jet3Texts.emplace_back(into.values.size(), std::move(jet3Text));
            into.values.push_back(std::move(value));
        }
        ++rows;
        // Counts rows across all tables through the shared counter, calling back at 2000, 4000 and
        // so on.
        if (++m_rowsRead % progressStep == 0 && m_onRowsRead)
            m_onRowsRead(m_rowsRead);
    }
    // Fewer rows than the table definition claims is an error, while more rows are not refused.
    if (rows < table->num_rows)
        return ConversionReason::rowsMissing(schema.name);
    return {};
}

// Jet 3 texts are in the code page of the file's header. The old program wrote code page 936, and
// a header that says 1252 over texts that all read as GBK is taken for GBK.
QStringDecoder jet3Decoder(int codePage, const std::vector<std::pair<std::size_t, QByteArray>>& texts)
{
    // allGbk starts true, so with no Jet 3 texts at all GB18030 is chosen.
    bool allGbk = true;
    for (const auto& text : texts)
        allGbk = allGbk && OldValues::isGbk(text.second);
    if (codePage == 936 || allGbk)
        return QStringDecoder("GB18030");
    // Any other code page is tried as windows-<page>, and a name Qt does not know falls back to
    // windows-1252.
    QStringDecoder decoder(QStringLiteral("windows-%1").arg(codePage).toLatin1().constData());
    return decoder.isValid() ? std::move(decoder) : QStringDecoder("windows-1252");
}

} // namespace

AccessReadResult readAccessLedger(const QString& path, const std::function<void(std::int64_t)>& onRowsRead)
{
    AccessReadResult result;
    // The checks run cheapest first: the format, then the header bytes and the lock, then opening
    // the file with libmdb.
    const LedgerFileFormat format = ledgerFileFormat(path);
    if (format == LedgerFileFormat::Accdb) {
        result.error = ConversionReason::accdb;
        return result;
    }
    if (format != LedgerFileFormat::Jet3 && format != LedgerFileFormat::Jet4) {
        result.error = ConversionReason::notReadable;
        return result;
    }
    const bool jet4 = format == LedgerFileFormat::Jet4;
    const QByteArray header = fileStart(path, headerSize);
    if (header.size() < headerSize) {
        result.error = ConversionReason::notReadable;
        return result;
    }
    if (isLockedFile(header, jet4)) {
        result.error = ConversionReason::encrypted;
        return result;
    }

    // Jet 3 names (tables, fields) are GBK in the old program's files, whatever the header says.
    qputenv("MDB_JET3_CHARSET", "CP936");
    const std::unique_ptr<MdbHandle, MdbClose> mdb(
        mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!mdb || !mdb_read_catalog(mdb.get(), MDB_TABLE)) {
        result.error = ConversionReason::notReadable;
        return result;
    }

    // Every table the ledger needs is named when missing, not just the first.
    QStringList missing;
    for (const TableSchema& schema : Ledger::tables()) {
        const MdbCatalogEntry* entry =
            mdb_get_catalogentry_by_name(mdb.get(), schema.name.toUtf8().constData());
        if (!entry || entry->object_type != MDB_TABLE)
            missing << schema.name;
    }
    if (!missing.isEmpty()) {
        result.error = ConversionReason::missingTables(missing);
        return result;
    }

    std::int64_t rowsRead = 0;
    std::vector<std::pair<std::size_t, QByteArray>> jet3Texts;
    std::vector<std::vector<std::pair<std::size_t, QByteArray>>> jet3TextsByTable;
    TableReader reader(mdb.get(), jet4, rowsRead, onRowsRead);
    for (const TableSchema& schema : Ledger::tables()) {
        OldTable table;
        // Cleared for each table, since indices in jet3Texts point into that table's values only;
        // a copy is kept per table.
        jet3Texts.clear();
        if (const QString error = reader.read(schema, table, jet3Texts); !error.isEmpty()) {
            result.error = error;
            // Tables already read are dropped, so an error never comes with partial tables.
            result.tables.clear();
            return result;
        }
        result.tables.push_back(std::move(table));
        jet3TextsByTable.push_back(jet3Texts);
    }
    // One last call with the exact total, which need not be a multiple of 2000.
    if (onRowsRead)
        onRowsRead(rowsRead);

    if (!jet4) {
        std::vector<std::pair<std::size_t, QByteArray>> all;
        for (const auto& texts : jet3TextsByTable)
            all.insert(all.end(), texts.begin(), texts.end());
        // One decoder serves the whole file, chosen over the texts of every table together.
        QStringDecoder decoder = jet3Decoder(mdb->f->code_page, all);
        for (std::size_t t = 0; t < result.tables.size(); ++t) {
            for (const auto& [index, bytes] : jet3TextsByTable[t]) {
                decoder.resetState(); // a broken last character stays with its own text
                result.tables[t].values[index] = QString(decoder.decode(bytes));
            }
        }
    }
    return result;
}
