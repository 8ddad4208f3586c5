#pragma once

#include "ledgerschema.h"
#include "localdatetime.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <variant>
#include <vector>

// A value of an old ledger as the old program read it: unset, a whole number, a number, a text or
// a date.
using OldValue = std::variant<std::monostate, std::int64_t, double, QString, LocalDateTime>;

// One table of an old ledger: the fields the ledger program uses, in the order of its schema, and
// every row in stored order.
struct OldTable
{
    const TableSchema* schema = nullptr;
    std::vector<OldValue> values; // row by row, field by field

    std::size_t fieldCount() const { return schema->fields.size(); }
    std::size_t rowCount() const { return fieldCount() == 0 ? 0 : values.size() / fieldCount(); }
    const OldValue& value(std::size_t row, std::size_t field) const
    {
        return values[row * fieldCount() + field];
    }
};

// The kind of file at a path, told by its first bytes: Access files say "Standard Jet DB" (the
// version byte at 0x14: 0 for Jet 3, 1 for Jet 4) or "Standard ACE DB" at offset 4.
enum class LedgerFileFormat { Missing, Sqlite, Jet3, Jet4, Accdb, Other };
LedgerFileFormat ledgerFileFormat(const QString& path);

// What the converter prints: a line per so many rows read, one per table converted, and the
// reason it stopped.
namespace ConverterOutput {
inline const QString rowsRead = QStringLiteral("已读取 %1 行");
inline const QString tableRows = QStringLiteral("%1：%2 行");
inline const QString converted = QStringLiteral("已转换为 %1");
inline const QString failed = QStringLiteral("无法转换：%1");
} // namespace ConverterOutput

// Why a conversion stopped, in words a user understands; each goes after "旧账本无法转换：".
namespace ConversionReason {
inline const QString notReadable = QStringLiteral("文件不是能读取的 Access 账本");
inline const QString encrypted = QStringLiteral("文件已加密或设有密码");
inline const QString accdb = QStringLiteral("文件是 Access 2007 以后的 .accdb 格式，无法读取");
inline const QString readerStopped = QStringLiteral("读取程序意外停止");
inline const QString timeLimit = QStringLiteral("转换超过了时限");
inline const QString noRoom = QStringLiteral("磁盘空间不足");
inline const QString folderNotWritable = QStringLiteral("账本所在的文件夹不能写入");
inline const QString converterMissing = QStringLiteral("找不到转换程序 tavrelbook-import-access");
inline const QString checkFailed = QStringLiteral("转换结果与原文件不符");
QString missingTable(const QString& table);
// Several tables missing, each named: 缺少表“用户表”、“记账成员表”.
QString missingTables(const QStringList& tables);
QString missingField(const QString& table, const QString& field);
QString wrongFieldType(const QString& table, const QString& field);
QString rowsMissing(const QString& table);
QString memoTooLong(const QString& table, const QString& field);
} // namespace ConversionReason
