#pragma once

#include "localdatetime.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A ledger built in a test: a temporary data directory that is the current directory while the
// fixture lives, holding ACCJZ.mdb with the seven tables and one user. The settings point at a
// file in the directory.
class TestLedger final
{
public:
    using Field = std::pair<QString, QVariant>;

    // What the tests of a higher floor stand up beside every test ledger and take down with it:
    // the platform's tests record message boxes instead of showing them.
    struct Companion
    {
        std::function<void()> start;
        std::function<void()> stop;
    };
    static void setCompanion(Companion companion);

    // storedPassword is written as given (plain), so a test can log in cheaply.
    explicit TestLedger(const QString& userName = QStringLiteral("管理员"),
                        const QString& storedPassword = QStringLiteral("secret"));
    // A data directory with no ledger file in it.
    struct NoLedger
    {
    };
    explicit TestLedger(NoLedger);
    // The ledger another test process made in its directory, used as it stands (a child process
    // that works on its parent's ledger).
    struct Existing
    {
        QString directory;
    };
    explicit TestLedger(const Existing& existing);
    ~TestLedger();
    TestLedger(const TestLedger&) = delete;
    TestLedger& operator=(const TestLedger&) = delete;

    QString directory() const { return m_directory; }
    QString ledgerPath() const;

    // Appends a row through SQLite directly. QVariant kinds: QString text, integers, double (a
    // float is widened exactly), LocalDateTime stored in its text form, invalid QVariant unset.
    void addRow(const QString& table, const std::vector<Field>& fields);
    void addEntry(bool expense, const LocalDateTime& date, const QString& member, const QString& category,
                  double amount, const QString& description, bool withJournalTwin = true);
    // Journal rows 1 to count in one statement: row i is an expense of i on day 1 + i % 28 of
    // March 2026 by 张三 with the description "row i".
    void addJournalRows(int count);
    // A further user; the password is stored as given.
    void addUser(const QString& name, const QString& storedPassword);
    void execute(const QString& sql);
    // Every row of a table, fields in table order, each in the program's text form.
    QList<QStringList> rows(const QString& table) const;
    int rowCount(const QString& table) const;

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_directory;
    QString m_previousDirectory;
};

Q_DECLARE_METATYPE(LocalDateTime)
