#pragma once

// Writes small Microsoft Access (Jet 3 / Jet 4) database files for the tests. Nothing on Debian writes
// them, so the tests that read an old Access ledger make their own: tables described in memory, written
// page by page (file header, the MSysObjects catalog, table definitions, inline usage maps, data pages,
// long value pages), and, where a test asks, damaged in the ways a real file can be.
//
// Usage:
//
//     JetDatabase db;                                   // Jet 4, 4096-byte pages
//     db.tables = ledgerJetTables();                    // the seven ledger tables, no rows yet
//     JetTable& users = jetTable(db, QStringLiteral("用户表"));
//     users.rows.push_back({QStringLiteral("张三"), QStringLiteral("123")});
//     JetTable& out = jetTable(db, QStringLiteral("支出明细表"));
//     out.rows.push_back({1, JetValue::date(QDate(2024, 3, 1)), QStringLiteral("张三"),
//                         QStringLiteral("餐饮"), 1002509.25, JetValue()});   // JetValue(): unset
//     QString error;
//     if (!writeJetFile(db, dir.filePath("ACCJZ.mdb"), &error)) QFAIL(qPrintable(error));
//
// A Jet 3 file: db.version = JetVersion::Jet3 (2048-byte pages); texts are written in db.jet3Encoding
// (default "GBK") while the header says db.codePage (default 1252, as the old program's files did).
// A table's rows are stored in the order given: rows first, then generatedRowCount rows made on demand
// by generatedRow (for large tables: nothing is held per row). Each value must suit its column's type;
// JetValue::raw puts given bytes in the row as they are.
// Damaged files: see JetFaults, db.password, db.encryptionKey, db.aceHeader. writeJetFile never throws;
// it returns false with a reason (a row longer than a page, a value that does not suit its column, a
// text the Jet 3 encoding cannot hold, a fault naming a table that is not there).
//
// What libmdb 1.0.0 makes of them: a usage map of 0 bytes crashes it (SIGSEGV) when the table's rows
// are fetched; a definition or usage map past the end makes it drop that table ("Unable to read page",
// "Unable to find page row"); random bytes after the header make the catalog unreadable; a password is
// ignored (Jet 4) or only reported (Jet 3); encoded pages are decoded with the header's key; the ACE
// header reads as Access 2007. A memo of 16 MB or more is refused ("Unhandled memo field flags"): its
// length no longer fits the 24 bits libmdb reads.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <functional>
#include <vector>

enum class JetVersion { Jet3, Jet4 };

// Column types by their stored code.
enum class JetType : unsigned char {
    Byte = 0x02,
    Integer = 0x03, // 16 bits
    Long = 0x04,    // 32 bits
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Numeric = 0x10, // decimal, Jet 4 only: a sign byte and a 128-bit magnitude scaled by the column's scale
};

// How a Jet 4 text is stored. Auto compresses when the compressed form is shorter, as Access does with
// "Unicode compression" on; Compressed compresses whenever the text allows it (no UTF-16 unit ending in
// a zero byte, such as 一 U+4E00 or the low half of 𠀀), switching between one-byte and two-byte runs
// for mixed texts; Uncompressed always writes UTF-16LE. A memo longer than 1024 characters is never
// compressed, as in Access. Jet 3 texts ignore it.
enum class JetTextForm { Auto, Compressed, Uncompressed };

// Where a memo's text goes. Auto: in the row up to 1024 bytes, on one long value page up to a page,
// else over a chain of long value pages.
enum class JetMemoPlace { Auto, Inline, OwnPage, PageChain };

class JetValue
{
public:
    JetValue() = default; // unset (null)
    JetValue(int number) : m_kind(Kind::Integer), m_integer(number) {}
    JetValue(qint64 number) : m_kind(Kind::Integer), m_integer(number) {}
    // For single, double, currency and numeric columns; a single column stores it rounded to float, a
    // numeric column rounded to its scale.
    JetValue(double number) : m_kind(Kind::Real), m_real(number) {}
    JetValue(const QString& text, JetTextForm form = JetTextForm::Auto)
        : m_kind(Kind::Text), m_text(text), m_form(form)
    {
    }
    JetValue(const char*) = delete; // say QStringLiteral: the tests' texts are Chinese

    // A date-time column's value: days since 1899-12-30; before it the whole days count back and the
    // time of day is added in absolute value (1898-12-31 06:00 is -364.25).
    static JetValue date(const QDate& day, const QTime& timeOfDay = QTime(0, 0));
    static JetValue days(double oleDays);
    static JetValue text(const QString& text, JetTextForm form = JetTextForm::Auto);
    static JetValue memo(const QString& text, JetMemoPlace place = JetMemoPlace::Auto,
                         JetTextForm form = JetTextForm::Auto);
    // A memo of `unit` repeated `count` times, written over a page chain as it is produced (for a 100 MB
    // memo; Jet 4 stores it as UTF-16, two bytes a character).
    static JetValue repeatedMemo(const QString& unit, qint64 count);
    // These bytes stored as the field's value, unchanged (a fixed column's must have its size).
    static JetValue raw(const QByteArray& bytes, JetMemoPlace place = JetMemoPlace::Auto);

    enum class Kind { Null, Integer, Real, Days, Text, Raw, Repeated };
    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    qint64 integer() const { return m_integer; }
    double real() const { return m_real; }
    const QString& textValue() const { return m_text; }
    const QByteArray& rawBytes() const { return m_raw; }
    JetTextForm form() const { return m_form; }
    JetMemoPlace place() const { return m_place; }
    qint64 repeatCount() const { return m_integer; }

private:
    Kind m_kind = Kind::Null;
    qint64 m_integer = 0;
    double m_real = 0;
    QString m_text;
    QByteArray m_raw;
    JetTextForm m_form = JetTextForm::Auto;
    JetMemoPlace m_place = JetMemoPlace::Auto;
};

// The days value JetValue::date stores.
double jetDays(const QDate& day, const QTime& timeOfDay = QTime(0, 0));

struct JetColumn
{
    QString name{};
    JetType type = JetType::Text;
    int maxChars = 255; // text columns only
    int precision = 18; // numeric columns only
    int scale = 0;      // numeric columns only: decimal places
};

using JetRow = std::vector<JetValue>;

struct JetTable
{
    QString name{};
    std::vector<JetColumn> columns{};
    std::vector<JetRow> rows{};
    // Rows made while the file is written, after `rows`: generatedRow(0) … generatedRow(count - 1).
    qint64 generatedRowCount = 0;
    std::function<JetRow(qint64 index)> generatedRow{};
    int maxRowsPerPage = 0; // 0: as many as fit (at most 255); small values spread rows over many pages
};

// Damage applied to an otherwise valid file.
struct JetFaults
{
    qint64 truncateAt = -1;         // keep only the first N bytes
    bool randomAfterHeader = false; // every byte after the header page random (same length)
    quint32 randomSeed = 1;
    QString emptyUsageMap;     // this table's usage map row is 0 bytes long
    QString definitionPastEnd; // the catalog gives this table a definition page past the end
    QString usageMapPastEnd;   // this table's definition points its usage map past the end
};

struct JetDatabase
{
    JetVersion version = JetVersion::Jet4;
    quint16 codePage = 1252;         // the header's code page
    QByteArray jet3Encoding = "GBK"; // how Jet 3 texts and names become bytes
    quint16 sortOrder = 0x409;       // the header's collating sort order (General)
    double creationDays = 37257.5;   // the header's creation date (Jet 4 masks the password with it)
    QString password;                // stored in the header as Access does; empty: none
    quint32 encryptionKey = 0;       // non-zero: the header says encrypted and pages are RC4-encoded
    bool aceHeader = false;          // "Standard ACE DB", format code 2 (Access 2007), else Jet
    std::vector<JetTable> tables;
    JetFaults faults;
};

// The seven tables of a ledger with the old program's column types (序号 and 编码 long, 日期 date-time,
// amounts single, names text, 说明 memo) and no rows.
std::vector<JetTable> ledgerJetTables();
// The table of that name; it must exist.
JetTable& jetTable(JetDatabase& db, const QString& name);

// The file's bytes; empty with `error` set when the tables cannot be written.
QByteArray jetFileImage(const JetDatabase& db, QString* error = nullptr);
bool writeJetFile(const JetDatabase& db, const QString& path, QString* error = nullptr);

// The stored form of a Jet 4 text (UTF-16LE, or 0xFF 0xFE and compressed runs).
QByteArray jet4TextBytes(const QString& text, JetTextForm form);
// The bytes RC4-coded with a Jet key, as the header mask and encoded pages are (coding twice opens
// them again).
QByteArray jetRc4(quint32 key, QByteArray data);
