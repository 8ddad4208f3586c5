/*
 * Maps an entry kind to the words, tables and fields its records use; each set is built once, on
 * the first call.
 */
#include "entrykind.h"

const EntryKindNames& namesOf(EntryKind kind)
{
    static const EntryKindNames expense{QStringLiteral("支出"),        QStringLiteral("支出明细表"),
                                        QStringLiteral("支出类别"),    QStringLiteral("支出金额"),
                                        QStringLiteral("支出说明"),    QStringLiteral("支出类别表"),
                                        QStringLiteral("支出类别名称")};
    static const EntryKindNames income{QStringLiteral("收入"),        QStringLiteral("收入明细表"),
                                       QStringLiteral("收入类别"),    QStringLiteral("收入金额"),
                                       QStringLiteral("收入说明"),    QStringLiteral("收入类别表"),
                                       QStringLiteral("收入类别名称")};
    // Any kind other than Expense gets the income names; the returned reference is to a function
    // static and stays valid for the whole program.
    return kind == EntryKind::Expense ? expense : income;
}
