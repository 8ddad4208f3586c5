/*
 * Builds an .xlsx file from a sparse map of cells with libxlsxwriter, and hands it to the
 * desktop's spreadsheet program through xdg-mime and xdg-open. Workbook keeps its cells in a
 * std::map keyed by row, then column. save creates the file and streams the non-empty cells in
 * that order through SheetWriter, which types each text as a number, a date or a string and
 * remembers the first library error; it then sizes each used column to its widest text. The
 * SpreadsheetProgram functions consult a process-wide test pointer first. newPrivateFolder clears
 * earlier export folders before making a fresh one.
 */
#include "workbook.h"

#include "privatefiles.h"
#include "textforms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <xlsxwriter.h>

namespace {

// The largest sheet a spreadsheet takes: 1,048,576 rows of 16,384 columns.
constexpr int maxRows = 1048576;
constexpr int maxColumns = 16384;

// A number as a whole: an optional minus, digits, and an optional fraction. A spreadsheet would
// also take more forms, but the program writes only this one.
std::optional<double> wholeNumber(const QString& text)
{
    // Only ASCII digits count, since isDigit alone also accepts digits of other scripts that
    // from_chars cannot read. For example "-12.50" passes, while "12.", ".5", "+3" and "1e3" stay
    // text.
    qsizetype at = text.startsWith(u'-') ? 1 : 0;
    const qsizetype digitsStart = at;
    while (at < text.size() && text[at].isDigit() && text[at].unicode() < 128)
        ++at;
    if (at == digitsStart)
        return std::nullopt;
    if (at < text.size() && text[at] == u'.') {
        const qsizetype fractionStart = ++at;
        while (at < text.size() && text[at].isDigit() && text[at].unicode() < 128)
            ++at;
        if (at == fractionStart)
            return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    double value = 0;
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A date text of the program's form on a day a spreadsheet can show as a date (1900 on).
std::optional<lxw_datetime> sheetDate(const QString& text)
{
    const std::optional<LocalDateTime> date = textToDate(text);
    // A text that is not a date, or one before 1900, stays a string cell.
    if (!date || date->date().year() < 1900)
        return std::nullopt;
    const QDate day = date->date();
    const QTime time = date->time();
    return lxw_datetime{day.year(),  day.month(),   day.day(),
                        time.hour(), time.minute(), double(time.second())};
}

// About as wide as the widest text of the column: a Chinese character takes two places.
double displayWidth(const QString& text)
{
    double width = 0;
    // Counts UTF-16 units: each unit at or above U+1100 counts 2, so "ab中" measures 4.
    for (const QChar c : text)
        width += c.unicode() < 0x1100 ? 1 : 2;
    return width;
}

class SheetWriter final
{
public:
    SheetWriter(const QString& path, const QString& title) : m_path(QFile::encodeName(path))
    {
        // When the book cannot be created, m_book stays null, nothing else is added, and isValid
        // reports false.
        m_book = workbook_new(m_path.constData());
        if (!m_book)
            return;
        m_sheet = workbook_add_worksheet(m_book, nullptr);
        m_day = workbook_add_format(m_book);
        format_set_num_format(m_day, "yyyy-mm-dd");
        m_dayAndTime = workbook_add_format(m_book);
        format_set_num_format(m_dayAndTime, "yyyy-mm-dd hh:mm:ss");
        m_title = title.toUtf8();
        lxw_doc_properties properties{};
        properties.title = m_title.data();
        workbook_set_properties(m_book, &properties);
    }
    ~SheetWriter()
    {
        if (m_book)
            workbook_close(m_book);
    }
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    bool isValid() const { return m_book && m_sheet; }

    void write(const Workbook::Cell& cell, const QString& text)
    {
        const auto row = static_cast<lxw_row_t>(cell.row);
        const auto column = static_cast<lxw_col_t>(cell.column);
        // A number is tried first and a date second, so a text of plain digits is never read as a
        // date.
        if (const auto number = wholeNumber(text)) {
            note(worksheet_write_number(m_sheet, row, column, *number, nullptr));
        } else if (auto date = sheetDate(text)) {
            // Ten characters is the length of the date-only form; a longer date text carries a
            // time and gets the format that shows hours.
            lxw_format* format = text.size() > 10 ? m_dayAndTime : m_day;
            note(worksheet_write_datetime(m_sheet, row, column, &*date, format));
        } else {
            note(worksheet_write_string(m_sheet, row, column, text.toUtf8().constData(), nullptr));
        }
    }

    void setColumnWidth(int column, double width)
    {
        const auto c = static_cast<lxw_col_t>(column);
        note(worksheet_set_column(m_sheet, c, c, width, nullptr));
    }

    // Writes the file; the first error of the cells, or of the file, if any.
    lxw_error close()
    {
        // Closing frees the book even when it fails, so m_book is cleared to keep the destructor
        // from closing it a second time.
        const lxw_error closed = workbook_close(m_book);
        m_book = nullptr;
        // A cell error takes precedence over the close result, so the reason reported is the
        // earliest one.
        return m_firstError != LXW_NO_ERROR ? m_firstError : closed;
    }

private:
    void note(lxw_error error)
    {
        // Later errors are ignored once one is recorded.
        if (m_firstError == LXW_NO_ERROR)
            m_firstError = error;
    }

    QByteArray m_path;
    QByteArray m_title;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_day = nullptr;
    lxw_format* m_dayAndTime = nullptr;
    lxw_error m_firstError = LXW_NO_ERROR;
};

SpreadsheetProgram::StandIn*& standIn()
{
    // Null means real detection and launching. The caller keeps ownership of whatever it sets.
    static SpreadsheetProgram::StandIn* current = nullptr;
    return current;
}

const QString xlsxType = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

} // namespace

std::optional<Workbook::Cell> Workbook::parseCellName(const QString& name)
{
    qsizetype at = 0;
    qint64 column = 0;
    while (at < name.size() && name[at].unicode() < 128 && name[at].isLetter()) {
        // Base 26 without a zero digit, case folded: "a" is 1, "z" 26, "aa" 27. So "D6" gives
        // column 4, which becomes 3 after the final minus one.
        column = column * 26 + (name[at].toLower().unicode() - u'a' + 1);
        // Checked after every letter, so a long run of letters stops before column can grow large.
        if (column > maxColumns)
            return std::nullopt;
        ++at;
    }
    // Refuses a name with no letters, one with no row digits, and a row with a leading zero such
    // as "a0" or "a01".
    if (at == 0 || at == name.size() || name[at] == u'0')
        return std::nullopt;
    qint64 row = 0;
    for (; at < name.size(); ++at) {
        if (name[at] < u'0' || name[at] > u'9')
            return std::nullopt;
        row = row * 10 + (name[at].unicode() - u'0');
        if (row > maxRows)
            return std::nullopt;
    }
    // Both parts were counted from 1, and Cell counts from 0.
    return Cell{static_cast<int>(row - 1), static_cast<int>(column - 1)};
}

QString Workbook::cellName(int row, int column)
{
    QString letters;
    // The inverse of the parse above: column 27 gives rest 28, letter 'b' from (28-1)%26, then
    // rest 1 gives 'a', so the name is "ab".
    for (int rest = column + 1; rest > 0; rest = (rest - 1) / 26)
        letters.prepend(QChar(u'a' + (rest - 1) % 26));
    return letters + QString::number(row + 1);
}

bool Workbook::setRange(const QString& startCell, const QString& endCell, const QString& text)
{
    const std::optional<Cell> start = parseCellName(startCell);
    const std::optional<Cell> end = endCell.isEmpty() ? start : parseCellName(endCell);
    if (!start || !end)
        return false;
    // min and max let the corners come in either order, so "c3" to "a1" fills the same nine cells
    // as "a1" to "c3". An empty text is stored too, and save skips it.
    for (int row = std::min(start->row, end->row); row <= std::max(start->row, end->row); ++row)
        for (int column = std::min(start->column, end->column);
             column <= std::max(start->column, end->column); ++column)
            m_cells[Cell{row, column}] = text;
    return true;
}

QString Workbook::cellText(const Cell& cell) const
{
    const auto found = m_cells.find(cell);
    // A cell never set reads as an empty text.
    return found == m_cells.end() ? QString() : found->second;
}

bool Workbook::save(const QString& path, QString* error) const
{
    // The file is made owner-only before the writer fills it, and anything standing at the path
    // (a link included) is replaced, never written through.
    QFile::remove(path);
    if (!PrivateFiles::createFile(path)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    SheetWriter writer(path, m_title);
    if (!writer.isValid()) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    std::vector<double> widths;
    // In row order, as the sheet's rows are stored.
    for (const auto& [cell, text] : m_cells) {
        // An empty text writes nothing and does not widen its column.
        if (text.isEmpty())
            continue;
        writer.write(cell, text);
        if (widths.size() <= std::size_t(cell.column))
            widths.resize(std::size_t(cell.column) + 1, 0);
        widths[std::size_t(cell.column)] = std::max(widths[std::size_t(cell.column)], displayWidth(text));
    }
    for (std::size_t column = 0; column < widths.size(); ++column)
        if (widths[column] > 0)
            writer.setColumnWidth(static_cast<int>(column), std::min(widths[column] + 2, 80.0));
    const lxw_error result = writer.close();
    if (result != LXW_NO_ERROR && error)
        *error = QString::fromUtf8(lxw_strerror(result));
    return result == LXW_NO_ERROR;
}

namespace SpreadsheetProgram {

bool isInstalled()
{
    if (StandIn* s = standIn())
        return s->installed;
    // The desktop's choice for the type; xdg-open itself starts even when there is none.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), xlsxType});
    // A query still running after five seconds is killed, and it counts as no program set up.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        return false;
    }
    // xdg-mime prints the default handler's name, or nothing when none is set.
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool open(const QString& path)
{
    if (StandIn* s = standIn()) {
        s->opened << path;
        return s->opens;
    }
    // The file's own folder becomes the program's working directory.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path}, QFileInfo(path).absolutePath());
}

QString exportFolder()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Falls back to the home cache folder when Qt finds no cache location.
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/Tavrelbook/workbooks");
}

QString newPrivateFolder()
{
    const QString exports = exportFolder();
    if (!PrivateFiles::makeFolder(exports))
        return {};
    // The workbooks of earlier exports: the one just handed over stays until the next export.
    const QStringList earlier = QDir(exports).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // Removes every subfolder, hidden ones included, along with its contents.
    for (const QString& folder : earlier)
        QDir(QDir(exports).filePath(folder)).removeRecursively();
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs this writable copy, and the new
    // name is read back from it.
    QByteArray folder = QFile::encodeName(exports + QStringLiteral("/XXXXXX"));
    // mkdtemp makes the folder 0700.
    if (!::mkdtemp(folder.data()))
        return {};
    return QFile::decodeName(folder);
}

void setStandInForTests(StandIn* s)
{
    // Passing null restores real detection and launching.
    standIn() = s;
}

} // namespace SpreadsheetProgram
