/*
 * Builds the messages that say why a conversion stopped, and tells a file's kind from its first
 * bytes without reading beyond them. Every message wraps each table or field name in Chinese
 * quotation marks.
 */
#include "oldledger.h"

#include <QFile>

namespace ConversionReason {

QString missingTable(const QString& table)
{
    return missingTables({table});
}

QString missingTables(const QStringList& tables)
{
    // Each name is wrapped in quotation marks and separated by 、, so {"A", "B"} gives 缺少表“A”、“B”;
    // an empty list still yields the two quotation marks with nothing between.
    return QStringLiteral("缺少表“%1”").arg(tables.join(QStringLiteral("”、“")));
}

QString missingField(const QString& table, const QString& field)
{
    return QStringLiteral("表“%1”缺少字段“%2”").arg(table, field);
}

QString wrongFieldType(const QString& table, const QString& field)
{
    return QStringLiteral("表“%1”的字段“%2”类型不对").arg(table, field);
}

QString rowsMissing(const QString& table)
{
    return QStringLiteral("表“%1”的记录读不全，文件可能已损坏").arg(table);
}

QString memoTooLong(const QString& table, const QString& field)
{
    return QStringLiteral("表“%1”的字段“%2”有过长的备注").arg(table, field);
}

} // namespace ConversionReason

LedgerFileFormat ledgerFileFormat(const QString& path)
{
    if (!QFile::exists(path))
        return LedgerFileFormat::Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LedgerFileFormat::Other;
    // A file shorter than 0x20 bytes yields fewer bytes, never an error.
    const QByteArray start = file.read(0x20);
    if (start.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return LedgerFileFormat::Sqlite;
    // Index 0x14 is read below, so 0x15 bytes are the least that can be judged as a Jet file.
    if (start.size() < 0x15)
        return LedgerFileFormat::Other;
    const QByteArray signature = start.mid(4, 15);
    if (signature == "Standard ACE DB")
        return LedgerFileFormat::Accdb;
    if (signature != "Standard Jet DB")
        return LedgerFileFormat::Other;
    // Only version bytes 0 and 1 count as Jet; any other value behind the Jet signature is taken
    // as the newer format.
    switch (start[0x14]) {
    case 0:
        return LedgerFileFormat::Jet3;
    case 1:
        return LedgerFileFormat::Jet4;
    default:
        return LedgerFileFormat::Accdb;
    }
}
