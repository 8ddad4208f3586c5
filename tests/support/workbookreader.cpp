/*
 * Runs a Python script under python3 that loads the workbook with openpyxl and prints the filled
 * cells of its first sheet as one JSON object, which readWorkbook parses.
 */
#include "workbookreader.h"

#include <QDebug>
#include <QJsonDocument>
#include <QProcess>

namespace {

// Whole numbers come back as floats (3 reads as 3.0); empty cells are skipped and coordinates
// lowercased.
const char* readerScript = R"(
import json, sys, datetime, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
cells = {}
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        value = cell.value
        if isinstance(value, datetime.datetime):
            kind, value = 'date', value.strftime('%Y-%m-%d %H:%M:%S')
        elif isinstance(value, (int, float)):
            kind, value = 'number', float(value)
        else:
            kind = 'text'
        cells[cell.coordinate.lower()] = [kind, value, cell.number_format]
print(json.dumps({'title': book.properties.title, 'sheets': len(book.worksheets), 'cells': cells}))
)";

} // namespace

QJsonObject readWorkbook(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(readerScript), path});
    // Waits up to 60 seconds; a timeout, a crash or a nonzero exit logs the script's error output
    // and yields an empty object.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        qWarning() << "reading" << path << "failed:" << python.readAllStandardError();
        return {};
    }
    // Output that is not a JSON object also gives an empty object.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
