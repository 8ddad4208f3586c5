/*
 * Writes reproducible bench entries straight into an existing ledger file through SQLite.
 * fillBenchLedger opens one transaction and, for expense and then income, writes the entries and
 * their journal twins through fillEntries, then the category names; the member names come last.
 * fillEntries takes each row from entryOf, which for the varied shape draws member, category,
 * description and amount from scramble of the entry's number, so every run yields the same ledger
 * for the same count, days and date.
 */
#include "benchledger.h"

#include "clock.h"
#include "entrykind.h"
#include "ledgerschema.h"
#include "sqlitehandle.h"
#include "textforms.h"

#include <array>
#include <cstdint>
#include <sqlite3.h>
#include <vector>

namespace {

// Plain uses only the first two members and the first category of each kind; fillBenchLedger
// writes the name tables to match.
const std::array<const char*, 5> members = {"张三", "李四", "王五", "赵六", "孙七"};
const std::array<const char*, 12> expenseCategories = {"日常开销", "餐饮", "交通",     "住房",
                                                       "水电燃气", "通讯", "医疗",     "教育",
                                                       "服装",     "娱乐", "人情往来", "其他支出"};
const std::array<const char*, 12> incomeCategories = {"工资", "奖金", "兼职", "理财收益", "租金", "报销",
                                                      "礼金", "退款", "利息", "分红",     "补贴", "其他收入"};
const std::array<const char*, 16> places = {"超市", "菜市场", "便利店", "网店", "药店", "饭馆",
                                            "公司", "银行",   "加油站", "书店", "商场", "医院",
                                            "学校", "物业",   "邮局",   "小区"};
const std::array<const char*, 20> things = {"买菜", "日用品", "水果", "午饭", "晚饭", "车费", "话费",
                                            "电费", "学费",   "衣服", "药品", "礼物", "房租", "工资",
                                            "奖金", "报销",   "零食", "牛奶", "图书", "维修"};

// A fixed scramble of an entry's number and a field's salt: the same ledger at every run.
std::uint64_t scramble(std::uint64_t value)
{
    // A pure function of its input: the same number gives the same value in every run.
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

struct Entry
{
    QByteArray member;
    QByteArray category;
    double amount = 0;
    QByteArray description;
};

// Entry i of a table of `count` as the shape has it; an entry and its journal twin are alike.
Entry entryOf(BenchShape shape, EntryKind kind, int i, int count)
{
    const auto& categories = kind == EntryKind::Expense ? expenseCategories : incomeCategories;
    // Plain: odd i gives 张三, even i gives 李四, and the amount repeats every 1,000 entries, so i
    // 1234 gives 23.4.
    if (shape == BenchShape::Plain)
        return {i % 2 ? "张三" : "李四", categories[0], double(i % 1000) / 10.0, "超市买菜和日用品"};
    // Income puts a fixed salt in the upper 32 bits, so its draws differ from the expense entry of
    // the same index while i keeps the lower bits.
    const std::uint64_t salt = kind == EntryKind::Expense ? 0 : 0x5bd1e995ull << 32;
    const std::uint64_t n = std::uint64_t(i) | salt;
    // Drawn from 0.32 count descriptions and 0.8 count amounts, n draws leave about 30% and 57%
    // of them distinct.
    const std::uint64_t descriptions = std::max<std::uint64_t>(std::uint64_t(count) * 32 / 100, 1);
    // At 100,000 entries: 32,000 possible descriptions and 80,000 amounts. The max keeps both at
    // least 1, so the % below never divides by zero for small counts.
    const std::uint64_t amounts = std::max<std::uint64_t>(std::uint64_t(count) * 8 / 10, 1);
    // The inputs n*3, n*3+1, n*3+2 and n*7+5 give each field its own draw from the same entry
    // number.
    const std::uint64_t d = scramble(n * 3 + 1) % descriptions;
    // d picks one of 16 × 20 = 320 place and thing pairs, and a round number is added past that: d
    // 1000 gives place 8 (加油站), thing 62 % 20 = 2 (水果) and round 3, so 加油站水果 3.
    QByteArray description =
        QByteArray(places[d % places.size()]) + things[(d / places.size()) % things.size()];
    if (const std::uint64_t round = d / (places.size() * things.size()); round > 0)
        description += ' ' + QByteArray::number(qulonglong(round));
    // Amounts run from 0.01 up to amounts/100, which is 0.01 to 800.00 at 100,000 entries.
    return {members[scramble(n * 3) % members.size()], categories[scramble(n * 3 + 2) % categories.size()],
            double(scramble(n * 7 + 5) % amounts + 1) / 100.0, description};
}

void fillEntries(Sqlite::Database& db, BenchShape shape, EntryKind kind, bool journal, int count,
                 const LocalDateTime& firstDay, int days)
{
    const EntryKindNames& names = namesOf(kind);
    const QString table = journal ? Ledger::journalTable : names.entryTable;
    const QString description = journal ? Ledger::journalDescriptionField : names.descriptionField;
    // The column order fixes bind indexes 1 to 5 below.
    Sqlite::Statement insert(db, QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (?, ?, ?, ?, ?)")
                                     .arg(table, Ledger::dateField, Ledger::memberField, names.categoryField,
                                          names.amountField, description));
    sqlite3_stmt* const row = insert.handle();
    for (int i = 0; i < count; ++i) {
        const Entry entry = entryOf(shape, kind, i, count);
        // Entry i lands i*days/count days after the first day, with the product taken in 64 bits:
        // 1,000 entries over 365 days put entry 500 on day 182.
        const QByteArray day = dateToText(firstDay.addDays(std::int64_t(i) * days / count)).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since day and entry are destroyed at the
        // end of each iteration.
        sqlite3_bind_text(row, 1, day.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 2, entry.member.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 3, entry.category.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(row, 4, entry.amount);
        sqlite3_bind_text(row, 5, entry.description.constData(), -1, SQLITE_TRANSIENT);
        insert.step();
        // reset readies the one prepared statement for the next row, whose binds replace these.
        insert.reset();
    }
}

void fillNames(Sqlite::Database& db, const QString& table, const QString& field,
               const std::vector<const char*>& names)
{
    // 序号 runs from 1 in list order.
    Sqlite::Statement insert(db, QStringLiteral("INSERT INTO %1 (序号, %2) VALUES (?, ?)").arg(table, field));
    for (std::size_t i = 0; i < names.size(); ++i) {
        sqlite3_bind_int64(insert.handle(), 1, std::int64_t(i + 1));
        // SQLITE_STATIC fits here because the names point into the static arrays above, which
        // outlive the statement.
        sqlite3_bind_text(insert.handle(), 2, names[i], -1, SQLITE_STATIC);
        insert.step();
        insert.reset();
    }
}

} // namespace

const char* shapeName(BenchShape shape)
{
    return shape == BenchShape::Plain ? "plain" : "varied";
}

QString benchMember()
{
    return QStringLiteral("张三");
}

void fillBenchLedger(const QString& ledgerPath, BenchShape shape, int count, int days)
{
    // `days` days ending today: days 365 starts 364 days ago, and entry 0 falls on that first day.
    const LocalDateTime firstDay = Clock::now().dayOnly().addDays(1 - days);
    Sqlite::Database db(ledgerPath, SQLITE_OPEN_READWRITE);
    // All inserts go into one transaction, committed at the end.
    db.execute(QByteArrayLiteral("BEGIN"));
    const bool plain = shape == BenchShape::Plain;
    for (const EntryKind kind : {EntryKind::Expense, EntryKind::Income}) {
        const EntryKindNames& names = namesOf(kind);
        fillEntries(db, shape, kind, false, count, firstDay, days);
        fillEntries(db, shape, kind, true, count, firstDay, days);
        const auto& categories = kind == EntryKind::Expense ? expenseCategories : incomeCategories;
        // Plain writes only the first category name, the one entryOf gives every plain entry.
        fillNames(
            db, names.categoryTable, names.categoryNameField,
            std::vector<const char*>(categories.begin(), plain ? categories.begin() + 1 : categories.end()));
    }
    // Plain writes only 张三 and 李四, the two members its entries take turns with.
    fillNames(db, Ledger::memberTable, Ledger::memberNameField,
              std::vector<const char*>(members.begin(), plain ? members.begin() + 2 : members.end()));
    db.execute(QByteArrayLiteral("COMMIT"));
}
