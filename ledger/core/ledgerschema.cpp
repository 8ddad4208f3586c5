/*
 * Describes the ledger database's tables and the kind of each field, and converts between
 * FieldKind and declared SQL type text. tables() builds the list once and returns that same vector
 * on every call. kindOfDeclaredType reads a declared type loosely, by substring. declaredTypeOf
 * writes a type that reads back as the same kind, and quoted makes a name usable as a
 * double-quoted SQL identifier.
 */
#include "ledgerschema.h"

namespace Ledger {

const std::vector<TableSchema>& tables()
{
    using K = FieldKind;
    // Only the expense entry table starts with an integer 编码 field; the income entry table and the
    // journal have no such field.
    static const std::vector<TableSchema> all{
        {userTable, {{QStringLiteral("用户名"), K::Text}, {QStringLiteral("密码"), K::Text}}},
        {memberTable, {{QStringLiteral("序号"), K::Integer}, {QStringLiteral("记账成员名称"), K::Text}}},
        {QStringLiteral("支出类别表"),
         {{QStringLiteral("序号"), K::Integer}, {QStringLiteral("支出类别名称"), K::Text}}},
        {QStringLiteral("收入类别表"),
         {{QStringLiteral("序号"), K::Integer}, {QStringLiteral("收入类别名称"), K::Text}}},
        {QStringLiteral("支出明细表"),
         {{QStringLiteral("编码"), K::Integer},
          {QStringLiteral("日期"), K::DateTime},
          {QStringLiteral("记账人"), K::Text},
          {QStringLiteral("支出类别"), K::Text},
          {QStringLiteral("支出金额"), K::Double},
          {QStringLiteral("支出说明"), K::Text}}},
        {QStringLiteral("收入明细表"),
         {{QStringLiteral("日期"), K::DateTime},
          {QStringLiteral("记账人"), K::Text},
          {QStringLiteral("收入类别"), K::Text},
          {QStringLiteral("收入金额"), K::Double},
          {QStringLiteral("收入说明"), K::Text}}},
        {journalTable,
         {{QStringLiteral("日期"), K::DateTime},
          {QStringLiteral("记账人"), K::Text},
          {QStringLiteral("支出类别"), K::Text},
          {QStringLiteral("支出金额"), K::Double},
          {QStringLiteral("收入类别"), K::Text},
          {QStringLiteral("收入金额"), K::Double},
          {QStringLiteral("收支说明"), K::Text}}},
    };
    return all;
}

FieldKind kindOfDeclaredType(const QString& declaredType)
{
    const QString type = declaredType.toUpper();
    // Checked in this order, the first match wins: "DATETIME" and "TIMESTAMP" are DateTime;
    // "BIGINT", and also "POINT", are Integer; an empty or unrecognised type is Text.
    if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
        return FieldKind::DateTime;
    if (type.contains(QLatin1String("INT")))
        return FieldKind::Integer;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
        type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("SINGLE")))
        return FieldKind::Double;
    return FieldKind::Text;
}

QString quoted(const QString& identifier)
{
    QString text = identifier;
    // Inner double quotes are doubled, so a"b becomes "a""b".
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString declaredTypeOf(FieldKind kind)
{
    // Each kind gets a name that kindOfDeclaredType reads back as the same kind: INTEGER, REAL,
    // DATETIME and TEXT.
    switch (kind) {
    case FieldKind::Integer:
        return QStringLiteral("INTEGER");
    case FieldKind::Double:
        return QStringLiteral("REAL");
    case FieldKind::DateTime:
        return QStringLiteral("DATETIME");
    case FieldKind::Text:
        break;
    }
    // Text, and any value outside the listed cases, gets TEXT.
    return QStringLiteral("TEXT");
}

} // namespace Ledger
