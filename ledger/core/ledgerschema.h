#pragma once

#include <QString>
#include <vector>

// The kind in which every reader and writer passes a field.
enum class FieldKind { Text, Integer, Double, DateTime };

struct FieldSchema
{
    QString name;
    FieldKind kind;
};

struct TableSchema
{
    QString name;
    std::vector<FieldSchema> fields;
};

namespace Ledger {

inline const QString fileName = QStringLiteral("ACCJZ.mdb");
// The folder beside the ledger that holds its backup and an old ledger's original.
inline const QString backupFolder = QStringLiteral("数据备份");
inline const QString userTable = QStringLiteral("用户表");
inline const QString memberTable = QStringLiteral("记账成员表");
inline const QString journalTable = QStringLiteral("导出打印表");
// Fields that several tables share by name.
inline const QString dateField = QStringLiteral("日期");
inline const QString memberField = QStringLiteral("记账人");
inline const QString memberNameField = QStringLiteral("记账成员名称");
inline const QString journalDescriptionField = QStringLiteral("收支说明");

// The seven tables of a ledger, in the order the first-ledger tool makes them.
const std::vector<TableSchema>& tables();

// The kind a column declared with this SQL type reads as.
FieldKind kindOfDeclaredType(const QString& declaredType);
// A table or field name as an SQL identifier, in double quotes.
QString quoted(const QString& identifier);
// The SQL type the first-ledger tool declares a field of this kind with.
QString declaredTypeOf(FieldKind kind);

} // namespace Ledger
