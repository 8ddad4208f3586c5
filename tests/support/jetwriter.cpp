/*
 * Builds the bytes of a Jet 3 or Jet 4 database file from a JetDatabase description, so tests can
 * read files made to order. FileBuilder lays out page 0 as the header, page 1 as the first
 * usage-map row page, page 2 as the catalog's definition and one reserved definition page per
 * table, then appends data, long-value and map pages as rows are written. The catalog lists a
 * Tables container, itself and every table by its definition page. Each table's rows are encoded
 * and packed onto row pages, its usage map row is stored twice, and its definition fills the
 * reserved page. Last come the header mask, the optional page encoding and any requested faults.
 */
#include "jetwriter.h"

#include "ledgerschema.h"

#include <QFile>
#include <QStringEncoder>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace {

// Catalog identities of the container every table belongs to.
constexpr quint32 rootContainerId = 0x0F000000;
constexpr quint32 tablesContainerId = 0x0F000001;
constexpr quint32 systemObjectFlags = 0x80000002;
constexpr int catalogTypeTable = 1;
constexpr int catalogTypeContainer = 3;
// The structure tag Jet 4 repeats in a table definition and each column block.
constexpr quint32 structureTag = 1625;
// A page number no file of the tests reaches; its row pointer stays a positive 32-bit number.
constexpr quint32 pageFarPastEnd = 0x007FFFF0;
// Jet compresses a memo's text only up to this many characters.
constexpr int longestCompressedMemo = 1024;
// Page 0 is RC4-masked from 0x18 with this key.
constexpr quint32 headerMaskKey = 0x6b39dac7;

// Sizes and offsets that differ between the two versions; formatOf gives the only two values.
struct Format
{
    bool jet4;
    int pageSize;
    int rowCountAt; // a data page's row count; the row offsets follow it
    int mapRowSize; // a usage map row as Access sizes it

    // Row offsets start right after the 2-byte row count. For Jet 4, longestRow is 4096 - 14 - 2 =
    // 4080, leaving room for one offset; for Jet 3 it is 2048 - 10 - 2 = 2036.
    int rowsStartAt() const { return rowCountAt + 2; }
    // The longest row a fresh data page holds.
    int longestRow() const { return pageSize - rowsStartAt() - 2; }
    // Pages one type-0 map row covers, and one usage map page.
    int pagesPerInlineMap() const { return (mapRowSize - 5) * 8; }
    int pagesPerMapPage() const { return (pageSize - 4) * 8; }
};

Format formatOf(JetVersion version)
{
    if (version == JetVersion::Jet4)
        return {true, 4096, 12, 64};
    return {false, 2048, 8, 128};
}

// Little-endian. Bits above the low 16 are dropped, so callers pass values that fit.
void put16(char* at, quint32 value)
{
    at[0] = char(value & 0xff);
    at[1] = char((value >> 8) & 0xff);
}

void put32(char* at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xff);
}

void append8(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xff));
}

void append16(QByteArray& out, quint32 value)
{
    char bytes[2];
    put16(bytes, value);
    out.append(bytes, 2);
}

void append32(QByteArray& out, quint32 value)
{
    char bytes[4];
    put32(bytes, value);
    out.append(bytes, 4);
}

// The low word goes first, which makes all eight bytes little-endian.
void append64(QByteArray& out, quint64 value)
{
    append32(out, quint32(value & 0xffffffffu));
    append32(out, quint32(value >> 32));
}

// memcpy takes the IEEE bits without breaking aliasing rules; they are then written little-endian.
void appendDouble(QByteArray& out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    append64(out, bits);
}

void appendFloat(QByteArray& out, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    append32(out, bits);
}

// A decimal's sign byte, then its magnitude as four 32-bit words, the most significant first.
void appendNumeric(QByteArray& out, qint64 scaled)
{
    append8(out, scaled < 0 ? 0x80 : 0x00);
    const quint64 magnitude = scaled < 0 ? quint64(0) - quint64(scaled) : quint64(scaled);
    append32(out, 0);
    append32(out, 0);
    append32(out, quint32(magnitude >> 32));
    append32(out, quint32(magnitude & 0xffffffffu));
}

// RC4, as Jet uses it for the header mask and for encoded pages.
class Rc4
{
public:
    // The key schedule uses the key's four bytes low first, repeated across all 256 steps.
    explicit Rc4(quint32 key)
    {
        unsigned char keyBytes[4];
        for (int i = 0; i < 4; ++i)
            keyBytes[i] = (key >> (8 * i)) & 0xff;
        for (int i = 0; i < 256; ++i)
            m_state[i] = static_cast<unsigned char>(i);
        unsigned char j = 0;
        for (int i = 0; i < 256; ++i) {
            j = static_cast<unsigned char>(j + m_state[i] + keyBytes[i % 4]);
            std::swap(m_state[i], m_state[j]);
        }
    }

    // XORs the keystream over data. The state carries over between calls, so two calls equal one
    // call over the joined bytes, and a fresh Rc4 with the same key undoes the masking.
    void apply(char* data, qsizetype length)
    {
        for (qsizetype n = 0; n < length; ++n) {
            m_i = static_cast<unsigned char>(m_i + 1);
            m_j = static_cast<unsigned char>(m_j + m_state[m_i]);
            std::swap(m_state[m_i], m_state[m_j]);
            data[n] = char(data[n] ^ m_state[static_cast<unsigned char>(m_state[m_i] + m_state[m_j])]);
        }
    }

private:
    unsigned char m_state[256];
    unsigned char m_i = 0;
    unsigned char m_j = 0;
};

// The file as it grows, page by page.
class Image
{
public:
    // Keeps only a reference to the format. FileBuilder declares m_format before m_image, so the
    // format is built first and outlives the image.
    explicit Image(const Format& format) : m_format(format) {}

    // The page is zero-filled, and its number is the page count before it was added.
    quint32 addPage()
    {
        const auto number = pageCount();
        m_bytes.append(size_t(m_format.pageSize), '\0');
        return number;
    }
    quint32 pageCount() const { return quint32(m_bytes.size() / size_t(m_format.pageSize)); }
    // The pointer is valid only until the next addPage, which may move the bytes. For that reason,
    // RowPage and the map code look the page up again each time they write.
    char* page(quint32 number) { return m_bytes.data() + size_t(number) * size_t(m_format.pageSize); }
    std::string& bytes() { return m_bytes; }

private:
    const Format& m_format;
    std::string m_bytes;
};

// A data or long value page being filled: rows from the page's end downwards, their offsets after
// the header in row order.
class RowPage
{
public:
    // The page is added at once, so making a RowPage always grows the file by one page. Bytes 4 to
    // 7 hold "LVAL" on a long-value page, or the owning table's definition page on a data page.
    // m_lowest starts at the page end, because rows fill downwards.
    RowPage(Image& image, const Format& format, quint32 owner, bool longValues)
        : m_image(image), m_format(format), m_number(image.addPage()), m_lowest(format.pageSize)
    {
        char* page = m_image.page(m_number);
        page[0] = 0x01;
        page[1] = 0x01;
        if (longValues)
            std::memcpy(page + 4, "LVAL", 4);
        else
            put32(page + 4, owner);
        updateFreeSpace();
    }

    bool fits(qsizetype length) const
    {
        // A page takes at most 255 rows, so the row number fits the low byte of rowPointer. A new
        // row needs its data plus one more 2-byte offset above the lowest row. On a fresh Jet 4
        // page, 14 + 2 + length must be at most 4096, so length can be at most 4080, which is
        // longestRow.
        return m_rows < 255 && m_format.rowsStartAt() + 2 * (m_rows + 1) + length <= m_lowest;
    }

    // The new row's number on this page.
    int add(const char* data, qsizetype length)
    {
        m_lowest -= int(length);
        char* page = m_image.page(m_number);
        if (length > 0)
            std::memcpy(page + m_lowest, data, size_t(length));
        put16(page + m_format.rowsStartAt() + 2 * m_rows, quint32(m_lowest));
        ++m_rows;
        put16(page + m_format.rowCountAt, quint32(m_rows));
        updateFreeSpace();
        return m_rows - 1;
    }

    quint32 number() const { return m_number; }
    int rows() const { return m_rows; }

private:
    // The free space kept in bytes 2 and 3 is the gap between the end of the offset table and the
    // lowest row.
    void updateFreeSpace()
    {
        put16(m_image.page(m_number) + 2, quint32(m_lowest - m_format.rowsStartAt() - 2 * m_rows));
    }

    Image& m_image;
    const Format& m_format;
    quint32 m_number;
    int m_rows = 0;
    int m_lowest;
};

// The page goes in the upper 24 bits and the row in the low 8. Page numbers past 24 bits lose
// their top bits.
quint32 rowPointer(quint32 page, int row)
{
    return (page << 8) | quint32(row);
}

bool isFixed(JetType type)
{
    return type != JetType::Text && type != JetType::Memo && type != JetType::Ole;
}

bool isLongValue(JetType type)
{
    return type == JetType::Memo || type == JetType::Ole;
}

// Variable columns have no fixed size and give 0.
int fixedSize(JetType type)
{
    switch (type) {
    case JetType::Byte:
        return 1;
    case JetType::Integer:
        return 2;
    case JetType::Long:
    case JetType::Single:
        return 4;
    case JetType::Currency:
    case JetType::Double:
    case JetType::DateTime:
        return 8;
    case JetType::Numeric:
        return 17;
    default:
        return 0;
    }
}

// number is the column's place in the table, fixedOffset its start within the fixed area, and
// varIndex its order among the variable columns.
struct ColumnLayout
{
    JetColumn column;
    int number = 0;
    bool fixed = false;
    int fixedOffset = 0; // after the row's column count
    int varIndex = 0;
};

struct TableLayout
{
    const JetTable* table = nullptr;
    std::vector<ColumnLayout> columns;
    int fixedBytes = 0;
    int varColumns = 0;
};

// Fixed columns are packed in declaration order. For columns Long, Text and Single, Long gets
// offset 0, Single gets offset 4, fixedBytes becomes 8 and Text gets varIndex 0.
TableLayout layoutOf(const JetTable& table)
{
    TableLayout layout;
    layout.table = &table;
    for (const auto& column : table.columns) {
        ColumnLayout c;
        c.column = column;
        c.number = int(layout.columns.size());
        c.fixed = isFixed(column.type);
        if (c.fixed) {
            c.fixedOffset = layout.fixedBytes;
            layout.fixedBytes += fixedSize(column.type);
        } else {
            c.varIndex = layout.varColumns++;
        }
        layout.columns.push_back(c);
    }
    return layout;
}

// The columns are in the order that catalogRow fills them.
JetTable catalogTable()
{
    JetTable catalog;
    catalog.name = QStringLiteral("MSysObjects");
    catalog.columns = {
        {QStringLiteral("Id"), JetType::Long},        {QStringLiteral("ParentId"), JetType::Long},
        {QStringLiteral("Name"), JetType::Text, 128}, {QStringLiteral("Type"), JetType::Integer},
        {QStringLiteral("Flags"), JetType::Long},     {QStringLiteral("LvProp"), JetType::Ole}};
    return catalog;
}

JetRow catalogRow(quint32 id, quint32 parent, const QString& name, int type, quint32 flags)
{
    // Ids and flags pass through qint32, so a value with its top bit set becomes a negative
    // qint64. encodeFixed's 32-bit write then gives back the same bit pattern. LvProp stays null.
    return {qint64(qint32(id)),
            qint64(qint32(parent)),
            JetValue(name, JetTextForm::Uncompressed),
            type,
            qint64(qint32(flags)),
            JetValue()};
}

// Starts with the FF FE marker and a one-byte run. Each 0 byte switches between one-byte and
// two-byte runs. Any unit whose low byte is zero would read as a switch, so the text gets no
// compressed form. For example, "A中" gives FF FE 41 00 2D 4E.
std::optional<QByteArray> compressedText(const QString& text)
{
    QByteArray out("\xff\xfe", 2);
    bool oneByteRun = true;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if ((unit & 0xff) == 0)
            return std::nullopt;
        const bool fitsOneByte = unit < 0x100;
        if (fitsOneByte != oneByteRun) {
            out.append('\0');
            oneByteRun = fitsOneByte;
        }
        if (fitsOneByte)
            out.append(char(unit));
        else
            append16(out, unit);
    }
    return out;
}

// Each UTF-16 unit is written low byte first.
QByteArray utf16Bytes(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text)
        append16(out, c.unicode());
    return out;
}

// A long value's bytes, whole or made piece by piece.
struct ByteSource
{
    qint64 size = 0;
    std::function<void(char* to, qint64 from, qint64 count)> fill;
};

ByteSource sourceOf(const QByteArray& bytes)
{
    // The lambda holds its own copy of bytes, so the source stays valid after the caller's array
    // goes.
    return {bytes.size(), [bytes](char* to, qint64 from, qint64 count) {
                std::memcpy(to, bytes.constData() + from, size_t(count));
            }};
}

ByteSource repeatedSource(const QByteArray& unit, qint64 count)
{
    // Each offset is taken modulo the unit, so the unit must not be empty; encodeVar checks for
    // that. With a 4-byte unit, from 6 and length 5 copy unit bytes 2 and 3, then bytes 0 to 2.
    return {unit.size() * count, [unit](char* to, qint64 from, qint64 length) {
                const qint64 unitSize = unit.size();
                while (length > 0) {
                    const qint64 at = from % unitSize;
                    const qint64 run = std::min(length, unitSize - at);
                    std::memcpy(to, unit.constData() + at, size_t(run));
                    to += run;
                    from += run;
                    length -= run;
                }
            }};
}

class FileBuilder
{
public:
    // The encoder is built from the encoding name and may be invalid; encodeJet3 reports that on
    // first use.
    explicit FileBuilder(const JetDatabase& db)
        : m_db(db), m_format(formatOf(db.version)), m_image(m_format),
          m_jet3Encoder(db.jet3Encoding.constData())
    {
    }

    // The file's bytes; false with `error` set when the tables cannot be written.
    bool build(std::string& bytes, QString* error);

private:
    struct WrittenTable
    {
        std::vector<quint32> dataPages;
        qint64 rowCount = 0;
    };

    // Keeps the first reason only, so the message names the earliest failure. It returns false, so
    // callers can return fail(...) directly.
    bool fail(const QString& reason)
    {
        if (m_error.isEmpty())
            m_error = reason;
        return false;
    }
    bool hasTable(const QString& name) const;

    std::optional<QByteArray> textBytes(const JetValue& value, bool memo);
    std::optional<QByteArray> encodeJet3(const QString& text);
    bool encodeFixed(const ColumnLayout& column, const JetValue& value, QByteArray& out);
    bool encodeVar(const ColumnLayout& column, const JetValue& value, QByteArray& out);
    QByteArray longValueField(const ByteSource& data, JetMemoPlace place);
    quint32 writeOwnPage(const ByteSource& data);
    quint32 writeChain(const ByteSource& data);
    bool encodeRow(const TableLayout& layout, const JetRow& row, QByteArray& out);
    void finishRow(const TableLayout& layout, QByteArray& row, const std::vector<int>& varOffsets,
                   const std::vector<bool>& present);
    bool writeRows(const TableLayout& layout, quint32 definitionPage, WrittenTable& written);
    QByteArray usageMap(const std::vector<quint32>& pages);
    quint32 addMapRow(const QByteArray& row);
    bool writeDefinition(quint32 page, const TableLayout& layout, qint64 rowCount, quint32 usedMap,
                         quint32 freeMap, bool system);
    void writeHeader();
    void applyFaults(std::string& bytes);

    const JetDatabase& m_db;
    Format m_format;
    Image m_image;
    QStringEncoder m_jet3Encoder;
    QString m_error;
    std::optional<RowPage> m_longValuePage;
    std::optional<RowPage> m_mapPage;
};

bool FileBuilder::hasTable(const QString& name) const
{
    for (const auto& table : m_db.tables) {
        if (table.name == name)
            return true;
    }
    return false;
}

// After an encoding error the encoder is reset, so the error flag does not carry over to later
// texts such as column names.
std::optional<QByteArray> FileBuilder::encodeJet3(const QString& text)
{
    if (!m_jet3Encoder.isValid()) {
        fail(QStringLiteral("unknown Jet 3 text encoding %1").arg(QString::fromLatin1(m_db.jet3Encoding)));
        return std::nullopt;
    }
    QByteArray bytes = m_jet3Encoder.encode(text);
    if (m_jet3Encoder.hasError()) {
        m_jet3Encoder.resetState();
        fail(QStringLiteral("\"%1\" has no %2 form").arg(text, QString::fromLatin1(m_db.jet3Encoding)));
        return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> FileBuilder::textBytes(const JetValue& value, bool memo)
{
    // Raw bytes pass as they are, whatever the version or column.
    if (value.kind() == JetValue::Kind::Raw)
        return value.rawBytes();
    if (value.kind() != JetValue::Kind::Text) {
        fail(QStringLiteral("a text column holds a value that is not text"));
        return std::nullopt;
    }
    // Jet 3 texts always go through the database's encoding, and the requested form is ignored.
    if (!m_format.jet4)
        return encodeJet3(value.textValue());
    auto form = value.form();
    // A memo longer than 1024 characters is stored uncompressed even when compression was asked
    // for.
    if (memo && value.textValue().size() > longestCompressedMemo)
        form = JetTextForm::Uncompressed;
    return jet4TextBytes(value.textValue(), form);
}

bool FileBuilder::encodeFixed(const ColumnLayout& column, const JetValue& value, QByteArray& out)
{
    const auto type = column.column.type;
    if (value.kind() == JetValue::Kind::Raw) {
        // A raw value must be exactly the column's fixed size; 4 bytes for a Long, for example.
        if (value.rawBytes().size() != fixedSize(type))
            return fail(QStringLiteral("raw value of %1 has the wrong size").arg(column.column.name));
        out.append(value.rawBytes());
        return true;
    }
    const bool isNumber = value.kind() == JetValue::Kind::Integer || value.kind() == JetValue::Kind::Real ||
                          value.kind() == JetValue::Kind::Days;
    if (!isNumber)
        return fail(QStringLiteral("column %1 holds a value that is not a number").arg(column.column.name));
    // Days values take the real path like Real values. Integer columns truncate a real toward
    // zero, and Byte, Integer and Long keep only their low bytes.
    const double real = value.kind() == JetValue::Kind::Integer ? double(value.integer()) : value.real();
    const qint64 integer = value.kind() == JetValue::Kind::Integer ? value.integer() : qint64(real);
    switch (type) {
    case JetType::Byte:
        append8(out, quint32(integer));
        break;
    case JetType::Integer:
        append16(out, quint32(integer));
        break;
    case JetType::Long:
        append32(out, quint32(integer));
        break;
    case JetType::Currency:
        // Currency is scaled by 10000: 12.5 becomes 125000 and the integer 3 becomes 30000.
        append64(out, quint64(value.kind() == JetValue::Kind::Integer ? integer * 10000
                                                                      : std::llround(real * 10000.0)));
        break;
    case JetType::Single:
        appendFloat(out, float(real));
        break;
    case JetType::Numeric:
        // Decimals are scaled by ten to the column's scale: with scale 2, 35.5 becomes 3550 and
        // the integer 7 becomes 700.
        appendNumeric(out, value.kind() == JetValue::Kind::Integer
                               ? integer * qint64(std::llround(std::pow(10.0, column.column.scale)))
                               : std::llround(real * std::pow(10.0, column.column.scale)));
        break;
    case JetType::Double:
    case JetType::DateTime:
        appendDouble(out, real);
        break;
    default:
        return fail(QStringLiteral("column %1 has no fixed size").arg(column.column.name));
    }
    return true;
}

quint32 FileBuilder::writeOwnPage(const ByteSource& data)
{
    // Long values share the current long-value page until one does not fit, and then a fresh page
    // takes over. The whole value is copied into a buffer first.
    if (!m_longValuePage || !m_longValuePage->fits(data.size))
        m_longValuePage.emplace(m_image, m_format, 0, true);
    QByteArray bytes(data.size, Qt::Uninitialized);
    data.fill(bytes.data(), 0, data.size);
    const int row = m_longValuePage->add(bytes.constData(), bytes.size());
    return rowPointer(m_longValuePage->number(), row);
}

quint32 FileBuilder::writeChain(const ByteSource& data)
{
    // Each piece fills a page of its own: a pointer to the next piece, then the bytes.
    const qint64 perPage = m_format.longestRow() - 4;
    const qint64 pieces = std::max<qint64>(1, (data.size + perPage - 1) / perPage);
    // The pieces lie on consecutive pages from here, because each RowPage adds exactly one page
    // and nothing else adds pages inside the loop. So the piece after piece k is row 0 of page
    // first + k + 1, and the last piece points to 0.
    const quint32 first = m_image.pageCount();
    QByteArray piece;
    for (qint64 k = 0; k < pieces; ++k) {
        RowPage page(m_image, m_format, 0, true);
        const qint64 from = k * perPage;
        const qint64 count = std::min(perPage, data.size - from);
        piece.resize(4 + count);
        put32(piece.data(), k + 1 < pieces ? rowPointer(first + quint32(k) + 1, 0) : 0);
        data.fill(piece.data() + 4, from, count);
        page.add(piece.constData(), piece.size());
    }
    return rowPointer(first, 0);
}

QByteArray FileBuilder::longValueField(const ByteSource& data, JetMemoPlace place)
{
    // Auto puts up to 1024 bytes inline, up to a page's longest row on a shared page, and anything
    // longer on a chain.
    if (place == JetMemoPlace::Auto) {
        if (data.size <= 1024)
            place = JetMemoPlace::Inline;
        else if (data.size <= m_format.longestRow())
            place = JetMemoPlace::OwnPage;
        else
            place = JetMemoPlace::PageChain;
    }
    QByteArray field;
    // The field is 12 bytes: the length, a row pointer, and a zero word, with inline data
    // following. Inline lengths carry 0x80000000, own-page lengths carry 0x40000000, and chained
    // lengths carry neither, so a length must stay below those bits.
    const auto length = quint32(data.size);
    switch (place) {
    case JetMemoPlace::Inline: {
        append32(field, length | 0x80000000u);
        append32(field, 0);
        append32(field, 0);
        const auto at = field.size();
        field.resize(at + data.size);
        data.fill(field.data() + at, 0, data.size);
        break;
    }
    case JetMemoPlace::OwnPage:
        append32(field, length | 0x40000000u);
        append32(field, writeOwnPage(data));
        append32(field, 0);
        break;
    case JetMemoPlace::PageChain:
    case JetMemoPlace::Auto:
        append32(field, length);
        append32(field, writeChain(data));
        append32(field, 0);
        break;
    }
    return field;
}

bool FileBuilder::encodeVar(const ColumnLayout& column, const JetValue& value, QByteArray& out)
{
    const auto type = column.column.type;
    // Text columns take the text's bytes, whatever their size; the row length check in encodeRow
    // catches rows that get too long.
    if (!isLongValue(type)) {
        const auto bytes = textBytes(value, false);
        if (!bytes)
            return false;
        out.append(*bytes);
        return true;
    }
    ByteSource data;
    if (value.kind() == JetValue::Kind::Repeated) {
        // A repeated unit is plain UTF-16 for Jet 4, never compressed, and uses the database's
        // encoding for Jet 3.
        const auto unit = m_format.jet4 ? utf16Bytes(value.textValue()) : encodeJet3(value.textValue());
        if (!unit || unit->isEmpty())
            return fail(QStringLiteral("the repeated memo of %1 has no bytes").arg(column.column.name));
        // The cap keeps the total length clear of the flag bits that longValueField ORs into the
        // length word.
        if (quint64(unit->size()) * quint64(value.repeatCount()) >= 0x3FFFFFFFu)
            return fail(QStringLiteral("the memo of %1 is longer than 1 GB").arg(column.column.name));
        data = repeatedSource(*unit, value.repeatCount());
    } else {
        const auto bytes = textBytes(value, true);
        if (!bytes)
            return false;
        data = sourceOf(*bytes);
    }
    out.append(longValueField(data, value.place()));
    return true;
}

void FileBuilder::finishRow(const TableLayout& layout, QByteArray& row, const std::vector<int>& varOffsets,
                            const std::vector<bool>& present)
{
    // A mask bit is set for each column that has a value. Six columns take (6 + 7) / 8 = 1 byte.
    const int columns = int(layout.columns.size());
    const int maskBytes = (columns + 7) / 8;
    QByteArray mask(maskBytes, '\0');
    for (int i = 0; i < columns; ++i) {
        if (present[size_t(i)])
            mask[i / 8] = char(mask[i / 8] | (1 << (i % 8)));
    }
    const int varCount = layout.varColumns;
    // Without variable columns the row ends with the mask alone.
    if (varCount == 0) {
        row.append(mask);
        return;
    }
    const int endOfData = int(row.size());
    // After the data, Jet 4 stores the end-of-data offset, the variable offsets from last to
    // first, their count, and then the mask.
    if (m_format.jet4) {
        append16(row, quint32(endOfData));
        for (int i = varCount - 1; i >= 0; --i)
            append16(row, quint32(varOffsets[size_t(i)]));
        append16(row, quint32(varCount));
        row.append(mask);
        return;
    }
    // Jet 3 keeps one byte per offset; a jump table names the first offset of each further 256 bytes.
    // Its length follows from the whole row's, one slot of which may stay a dummy.
    const int fixedPart = endOfData + 1 + varCount + 1 + maskBytes;
    int jumps = 0;
    while ((fixedPart + jumps - 1) / 256 != jumps)
        ++jumps;
    // The end-of-data offset is added last, so the search below finds an entry even when no
    // variable offset reaches the boundary.
    std::vector<int> offsets(varOffsets.begin(), varOffsets.end());
    offsets.push_back(endOfData);
    append8(row, quint32(endOfData));
    for (int i = varCount - 1; i >= 0; --i)
        append8(row, quint32(varOffsets[size_t(i)]));
    // Only the boundaries that the data itself crosses get entries. Each entry is the index of the
    // first offset at or past that 256-byte mark, stored from the end of the table backwards; the
    // other entries stay 0xff.
    const int realJumps = endOfData / 256;
    QByteArray table(jumps, char(0xff));
    for (int k = 0; k < realJumps; ++k) {
        for (int i = 0; i <= varCount; ++i) {
            if (offsets[size_t(i)] >= 256 * (k + 1)) {
                table[jumps - 1 - k] = char(i);
                break;
            }
        }
    }
    row.append(table);
    append8(row, quint32(varCount));
    row.append(mask);
}

bool FileBuilder::encodeRow(const TableLayout& layout, const JetRow& row, QByteArray& out)
{
    const auto columns = layout.columns.size();
    if (row.size() > columns)
        return fail(QStringLiteral("a row of %1 has more values than columns").arg(layout.table->name));
    out.clear();
    // A row starts with its column count: 16 bits for Jet 4 and 8 bits for Jet 3.
    if (m_format.jet4)
        append16(out, quint32(columns));
    else
        append8(out, quint32(columns));
    std::vector<bool> present(columns, false);
    for (const auto& column : layout.columns) {
        if (!column.fixed)
            continue;
        const auto number = size_t(column.number);
        // A row with fewer values than columns leaves the rest null. A missing fixed value still
        // takes its zeroed bytes, so every later fixed offset stays where the definition says.
        const bool given = number < row.size() && !row[number].isNull();
        if (given) {
            if (!encodeFixed(column, row[number], out))
                return false;
        } else {
            out.append(QByteArray(fixedSize(column.column.type), '\0'));
        }
        present[number] = given;
    }
    std::vector<int> varOffsets;
    for (const auto& column : layout.columns) {
        if (column.fixed)
            continue;
        const auto number = size_t(column.number);
        // The offset is taken before the value is written, so a null variable column gets the same
        // offset as the column after it.
        varOffsets.push_back(int(out.size()));
        const bool given = number < row.size() && !row[number].isNull();
        if (given && !encodeVar(column, row[number], out))
            return false;
        present[number] = given;
    }
    finishRow(layout, out, varOffsets, present);
    // The check comes after the whole row is built. Because of it, any row that passes fits a
    // fresh page, and writeRows never loops on one that cannot be placed.
    if (out.size() > m_format.longestRow())
        return fail(QStringLiteral("a row of %1 is %2 bytes, longer than a page holds")
                        .arg(layout.table->name)
                        .arg(out.size()));
    return true;
}

bool FileBuilder::writeRows(const TableLayout& layout, quint32 definitionPage, WrittenTable& written)
{
    const JetTable& table = *layout.table;
    std::optional<RowPage> page;
    QByteArray bytes;
    // maxRowsPerPage is capped at 255, and zero or less means no limit beyond the 255 that a page
    // allows.
    const int perPage = table.maxRowsPerPage > 0 ? std::min(table.maxRowsPerPage, 255) : 255;
    auto place = [&](const JetRow& row) {
        if (!encodeRow(layout, row, bytes))
            return false;
        // A new data page starts when there is none yet, when the row limit is reached, or when
        // the row does not fit. The data page names the table's definition page as its owner.
        if (!page || page->rows() >= perPage || !page->fits(bytes.size())) {
            page.emplace(m_image, m_format, definitionPage, false);
            written.dataPages.push_back(page->number());
        }
        page->add(bytes.constData(), bytes.size());
        ++written.rowCount;
        return true;
    };
    // The given rows come first, then generatedRow(0) up to generatedRowCount - 1, all encoded
    // into the same reused buffer.
    for (const auto& row : table.rows) {
        if (!place(row))
            return false;
    }
    if (table.generatedRowCount > 0 && !table.generatedRow)
        return fail(QStringLiteral("%1 has generated rows but no generator").arg(table.name));
    for (qint64 i = 0; i < table.generatedRowCount; ++i) {
        if (!place(table.generatedRow(i)))
            return false;
    }
    return true;
}

QByteArray FileBuilder::usageMap(const std::vector<quint32>& pages)
{
    QByteArray map;
    // Pages arrive in ascending order, because writeRows adds them that way, so the front and back
    // give the span. With no pages the map is type 0 with no bits set.
    const quint32 first = pages.empty() ? 0 : pages.front();
    const quint32 last = pages.empty() ? 0 : pages.back();
    // With Jet 4, pages 10 to 20 span 10, which is below 472, so one inline row sets bits 0 to 10
    // from start page 10.
    if (last - first < quint32(m_format.pagesPerInlineMap())) {
        // Type 0: a start page and a bit per page from there.
        map.fill('\0', m_format.mapRowSize);
        put32(map.data() + 1, first);
        for (const auto page : pages) {
            const auto bit = page - first;
            map[5 + bit / 8] = char(map[5 + bit / 8] | (1 << (bit % 8)));
        }
        return map;
    }
    // Type 1: pointers to usage map pages, each a bit per page of its stretch of the file.
    map.fill('\0', m_format.mapRowSize);
    map[0] = 1;
    const quint32 perMapPage = quint32(m_format.pagesPerMapPage());
    // There are (64 - 1) / 4 = 15 slots for Jet 4 and 31 for Jet 3. With Jet 4, any page at or
    // past 15 * 32736 makes the map fail.
    const quint32 slotCount = quint32(m_format.mapRowSize - 1) / 4;
    std::vector<quint32> mapPages(slotCount, 0);
    for (const auto page : pages) {
        const quint32 slot = page / perMapPage;
        if (slot >= slotCount) {
            fail(QStringLiteral("a table reaches past what its usage map covers"));
            // The map goes back with the failure recorded; build checks m_error right after the
            // call.
            return map;
        }
        // Map pages are added only for the slots in use; their bits start at byte 4.
        if (mapPages[slot] == 0) {
            mapPages[slot] = m_image.addPage();
            char* mapPage = m_image.page(mapPages[slot]);
            mapPage[0] = 0x05;
            mapPage[1] = 0x01;
            put32(map.data() + 1 + 4 * slot, mapPages[slot]);
        }
        char* bits = m_image.page(mapPages[slot]) + 4;
        const quint32 bit = page % perMapPage;
        bits[bit / 8] = char(bits[bit / 8] | (1 << (bit % 8)));
    }
    return map;
}

quint32 FileBuilder::addMapRow(const QByteArray& row)
{
    // Map rows share a page until one does not fit. build places the first map page right after
    // the header, so the earliest map rows land on page 1.
    if (!m_mapPage || !m_mapPage->fits(row.size()))
        m_mapPage.emplace(m_image, m_format, 0, false);
    return rowPointer(m_mapPage->number(), m_mapPage->add(row.constData(), row.size()));
}

bool FileBuilder::writeDefinition(quint32 page, const TableLayout& layout, qint64 rowCount, quint32 usedMap,
                                  quint32 freeMap, bool system)
{
    const auto columns = quint32(layout.columns.size());
    // The definition is built in a buffer, and its length is filled in once the whole buffer is
    // known.
    QByteArray def(8, '\0');
    def[0] = 0x02;
    def[1] = 0x01;
    if (!m_format.jet4) {
        def[2] = 'V';
        def[3] = 'C';
    }
    append32(def, 0); // the definition's length, set below
    if (m_format.jet4)
        append32(def, structureTag);
    append32(def, quint32(rowCount));
    append32(def, 0); // next autonumber
    if (m_format.jet4) {
        append32(def, 0); // autonumber flag and three zero bytes
        append32(def, 0);
        def.append(QByteArray(8, '\0'));
    }
    append8(def, system ? 0x53 : 0x4e);
    // The column count appears twice, and the count of variable columns sits between.
    append16(def, columns); // most columns a row has
    append16(def, quint32(layout.varColumns));
    append16(def, columns);
    append32(def, 0); // logical indexes
    append32(def, 0); // index entries
    append32(def, usedMap);
    append32(def, freeMap);
    for (const auto& column : layout.columns) {
        const auto type = column.column.type;
        const bool text = type == JetType::Text || type == JetType::Memo;
        int length = fixedSize(type);
        // A Text column's length is in bytes: 128 characters give 256 for Jet 4 and 128 for Jet 3.
        if (type == JetType::Text)
            length = m_format.jet4 ? column.column.maxChars * 2 : column.column.maxChars;
        append8(def, quint32(type));
        if (m_format.jet4)
            append32(def, structureTag);
        append16(def, quint32(column.number));
        append16(def, quint32(column.fixed ? 0 : column.varIndex));
        append16(def, quint32(column.number)); // the column's id
        // Texts name their sort order, decimals their precision and scale.
        const quint32 numeric = type == JetType::Numeric
                                    ? quint32(column.column.precision) | quint32(column.column.scale) << 8
                                    : 0;
        if (m_format.jet4) {
            append16(def, text ? m_db.sortOrder : numeric);
            append16(def, 0);
            append8(def, column.fixed ? 0x03 : 0x02);
            append8(def, text ? 0x01 : 0x00); // compressed unicode
            append32(def, 0);
        } else {
            append16(def, 0);
            append16(def, text ? m_db.sortOrder : 0);
            append16(def, text ? m_db.codePage : numeric);
            append8(def, column.fixed ? 0x03 : 0x02);
        }
        append16(def, quint32(column.fixed ? column.fixedOffset : 0));
        append16(def, quint32(length));
    }
    for (const auto& column : layout.columns) {
        if (m_format.jet4) {
            const auto name = utf16Bytes(column.column.name);
            append16(def, quint32(name.size()));
            def.append(name);
        } else {
            const auto name = encodeJet3(column.column.name);
            if (!name)
                return false;
            append8(def, quint32(name->size()));
            def.append(*name);
        }
    }
    // A definition larger than a page fails, because it must fit the one page reserved for it.
    if (def.size() > m_format.pageSize)
        return fail(QStringLiteral("the definition of %1 does not fit a page").arg(layout.table->name));
    put32(def.data() + 8, quint32(def.size() - 8));
    // For Jet 4, bytes 2 and 3 hold the page space left after the definition.
    if (m_format.jet4)
        put16(def.data() + 2, quint32(m_format.pageSize - def.size() - 8));
    std::memcpy(m_image.page(page), def.constData(), size_t(def.size()));
    return true;
}

void FileBuilder::writeHeader()
{
    char* page = m_image.page(0);
    page[1] = 0x01;
    // Sixteen bytes are copied, which covers the 15 characters and their terminating NUL.
    std::memcpy(page + 4, m_db.aceHeader ? "Standard ACE DB" : "Standard Jet DB", 16);
    page[0x14] = char(m_db.aceHeader ? 0x02 : (m_format.jet4 ? 0x01 : 0x00));
    put16(page + 0x3c, m_db.codePage);
    put32(page + 0x3e, m_db.encryptionKey);
    if (m_format.jet4) {
        QByteArray creation;
        appendDouble(creation, m_db.creationDays);
        std::memcpy(page + 0x72, creation.constData(), 8);
        put16(page + 0x6e, m_db.sortOrder);
        // The password as UTF-16, masked with the whole days of the creation date.
        const auto password = utf16Bytes(m_db.password.left(20));
        std::memcpy(page + 0x42, password.constData(), size_t(password.size()));
        char mask[4];
        put32(mask, quint32(qint32(m_db.creationDays)));
        for (int i = 0; i < 40; ++i)
            page[0x42 + i] = char(page[0x42 + i] ^ mask[i % 4]);
    } else {
        put16(page + 0x3a, m_db.sortOrder);
        // A password without a form in the encoding becomes empty here, but encodeJet3 has already
        // recorded the failure, and build then stops.
        const auto password = encodeJet3(m_db.password).value_or(QByteArray()).left(20);
        std::memcpy(page + 0x42, password.constData(), size_t(password.size()));
    }
    // The mask goes on last, so it covers the fields written above that lie in its range.
    Rc4(headerMaskKey).apply(page + 0x18, m_format.jet4 ? 128 : 126);
}

void FileBuilder::applyFaults(std::string& bytes)
{
    const auto& faults = m_db.faults;
    // Random bytes replace everything after page 0, the same bytes for the same seed.
    if (faults.randomAfterHeader) {
        std::mt19937 random(faults.randomSeed);
        for (size_t i = size_t(m_format.pageSize); i < bytes.size(); ++i)
            bytes[i] = char(random() & 0xff);
    }
    // A cut is made only when it falls inside the file.
    if (faults.truncateAt >= 0 && size_t(faults.truncateAt) < bytes.size())
        bytes.resize(size_t(faults.truncateAt));
}

bool FileBuilder::build(std::string& bytes, QString* error)
{
    // Every failure path copies the first recorded reason into error, when one was given, and
    // gives false.
    const auto finish = [&]() {
        if (error)
            *error = m_error;
        return false;
    };
    // A fault naming a table that does not exist fails before any page is written.
    for (const auto& name :
         {m_db.faults.emptyUsageMap, m_db.faults.definitionPastEnd, m_db.faults.usageMapPastEnd}) {
        if (!name.isEmpty() && !hasTable(name)) {
            fail(QStringLiteral("no table %1 to damage").arg(name));
            return finish();
        }
    }
    // The page order set here is fixed: 0 for the header, 1 for the first map rows, 2 for the
    // catalog's definition, then one definition page per table in table order.
    m_image.addPage(); // the header
    m_mapPage.emplace(m_image, m_format, 0, false);
    const quint32 catalogPage = m_image.addPage();
    std::vector<quint32> definitionPages;
    for (size_t i = 0; i < m_db.tables.size(); ++i)
        definitionPages.push_back(m_image.addPage());

    JetTable catalog = catalogTable();
    catalog.rows.push_back(
        catalogRow(tablesContainerId, rootContainerId, QStringLiteral("Tables"), catalogTypeContainer, 0));
    catalog.rows.push_back(
        catalogRow(catalogPage, tablesContainerId, catalog.name, catalogTypeTable, systemObjectFlags));
    for (size_t i = 0; i < m_db.tables.size(); ++i) {
        const auto& table = m_db.tables[i];
        // The catalog names each table by its definition page. The definitionPastEnd fault
        // replaces that with a page the file never reaches.
        const quint32 id = table.name == m_db.faults.definitionPastEnd ? pageFarPastEnd : definitionPages[i];
        catalog.rows.push_back(catalogRow(id, tablesContainerId, table.name, catalogTypeTable, 0));
    }

    // layouts[0] is the catalog, and pages[i] is the definition page of layouts[i].
    std::vector<TableLayout> layouts{layoutOf(catalog)};
    for (const auto& table : m_db.tables)
        layouts.push_back(layoutOf(table));
    std::vector<quint32> pages{catalogPage};
    pages.insert(pages.end(), definitionPages.begin(), definitionPages.end());

    // Jet 3 decimals are refused before any rows are written.
    for (const auto& layout : layouts) {
        for (const auto& column : layout.columns) {
            if (column.column.type == JetType::Numeric && !m_format.jet4) {
                fail(QStringLiteral("Jet 3 has no decimal columns (%1)").arg(column.column.name));
                return finish();
            }
        }
    }
    for (size_t i = 0; i < layouts.size(); ++i) {
        WrittenTable written;
        if (!writeRows(layouts[i], pages[i], written))
            return finish();
        const QString& name = layouts[i].table->name;
        const bool system = i == 0;
        const auto map = usageMap(written.dataPages);
        if (!m_error.isEmpty())
            return finish();
        const bool emptyMap = !system && name == m_db.faults.emptyUsageMap;
        // The used map and the free map hold the same row. The emptyUsageMap fault stores an empty
        // row for the used map instead, and the usageMapPastEnd fault points the used map to a
        // page past the end.
        quint32 usedMap = addMapRow(emptyMap ? QByteArray() : map);
        const quint32 freeMap = addMapRow(map);
        if (!system && name == m_db.faults.usageMapPastEnd)
            usedMap = rowPointer(pageFarPastEnd, 0);
        if (!writeDefinition(pages[i], layouts[i], written.rowCount, usedMap, freeMap, system))
            return finish();
    }
    // The header is written after the tables. Its Jet 3 password step can still fail, so the error
    // is checked again.
    writeHeader();
    if (!m_error.isEmpty())
        return finish();

    // Each page from 1 on is encoded with the key XORed with its page number. Page 0 keeps only
    // its header mask.
    if (m_db.encryptionKey != 0) {
        for (quint32 page = 1; page < m_image.pageCount(); ++page)
            Rc4(m_db.encryptionKey ^ page).apply(m_image.page(page), m_format.pageSize);
    }
    // Faults go on after encoding, so random bytes and cuts damage the encoded file.
    applyFaults(m_image.bytes());
    // The image's bytes are moved out, so each FileBuilder builds one file.
    bytes = std::move(m_image.bytes());
    if (error)
        error->clear();
    return true;
}

} // namespace

JetValue JetValue::date(const QDate& day, const QTime& timeOfDay)
{
    return days(jetDays(day, timeOfDay));
}

JetValue JetValue::days(double oleDays)
{
    JetValue value;
    value.m_kind = Kind::Days;
    value.m_real = oleDays;
    return value;
}

JetValue JetValue::text(const QString& text, JetTextForm form)
{
    return JetValue(text, form);
}

// A memo keeps its place choice for longValueField; text() leaves the place at its default.
JetValue JetValue::memo(const QString& text, JetMemoPlace place, JetTextForm form)
{
    JetValue value(text, form);
    value.m_place = place;
    return value;
}

// The count is kept in m_integer, and the place is always a page chain, however short the memo.
JetValue JetValue::repeatedMemo(const QString& unit, qint64 count)
{
    JetValue value;
    value.m_kind = Kind::Repeated;
    value.m_text = unit;
    value.m_integer = count;
    value.m_place = JetMemoPlace::PageChain;
    return value;
}

// Raw bytes skip every text and number check. A fixed column still needs them at exactly its size.
JetValue JetValue::raw(const QByteArray& bytes, JetMemoPlace place)
{
    JetValue value;
    value.m_kind = Kind::Raw;
    value.m_raw = bytes;
    value.m_place = place;
    return value;
}

// Whole days count from 1899-12-30, and the time of day moves away from zero. For example,
// 1900-01-01 06:00 gives 2.25, and 1899-12-29 12:00 gives -1 - 0.5 = -1.5.
double jetDays(const QDate& day, const QTime& timeOfDay)
{
    const double whole = double(QDate(1899, 12, 30).daysTo(day));
    const double fraction = timeOfDay.msecsSinceStartOfDay() / 86400000.0;
    return whole >= 0 ? whole + fraction : whole - fraction;
}

// data is taken by value and the masked copy is returned; applying it again with the same key
// restores the input.
QByteArray jetRc4(quint32 key, QByteArray data)
{
    Rc4(key).apply(data.data(), data.size());
    return data;
}

QByteArray jet4TextBytes(const QString& text, JetTextForm form)
{
    const auto plain = utf16Bytes(text);
    // Uncompressed forms and empty texts give plain UTF-16, as does any text that has no
    // compressed form.
    if (form == JetTextForm::Uncompressed || text.isEmpty())
        return plain;
    const auto compressed = compressedText(text);
    if (!compressed)
        return plain;
    // Auto takes the compressed bytes only when they are shorter. "AB" is 4 bytes either way, so
    // it stays plain; "ABC" gives 5 compressed bytes against 6 plain ones. Any other form keeps
    // the compressed bytes even when they are longer.
    if (form == JetTextForm::Auto && compressed->size() >= plain.size())
        return plain;
    return *compressed;
}

std::vector<JetTable> ledgerJetTables()
{
    std::vector<JetTable> tables;
    for (const auto& schema : Ledger::tables()) {
        JetTable table;
        table.name = schema.name;
        for (const auto& field : schema.fields) {
            JetType type = JetType::Text;
            switch (field.kind) {
            // Integer fields become Long, Double fields become Single, and DateTime stays
            // DateTime. Text fields become Memo when their name ends in 说明, and Text otherwise.
            case FieldKind::Integer:
                type = JetType::Long;
                break;
            case FieldKind::Double:
                type = JetType::Single;
                break;
            case FieldKind::DateTime:
                type = JetType::DateTime;
                break;
            case FieldKind::Text:
                type = field.name.endsWith(QStringLiteral("说明")) ? JetType::Memo : JetType::Text;
                break;
            }
            table.columns.push_back({field.name, type});
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

// Gives the first table with that name; a missing table aborts the process through qFatal.
JetTable& jetTable(JetDatabase& db, const QString& name)
{
    for (auto& table : db.tables) {
        if (table.name == name)
            return table;
    }
    qFatal("no table %s in the Jet database", qPrintable(name));
}

// Gives an empty array on failure, with error set when given.
QByteArray jetFileImage(const JetDatabase& db, QString* error)
{
    std::string bytes;
    if (!FileBuilder(db).build(bytes, error))
        return {};
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

bool writeJetFile(const JetDatabase& db, const QString& path, QString* error)
{
    std::string bytes;
    if (!FileBuilder(db).build(bytes, error))
        return false;
    QFile file(path);
    // A file that cannot be opened or fully written gives false, with error holding the file's
    // error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
