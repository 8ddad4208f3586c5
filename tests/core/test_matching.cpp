/*
 * Checks that makeFindCondition writes a field and a value as one field='value' text with each
 * apostrophe in the value doubled, and that parseFindCondition turns such a text back into the
 * same field and value. parseFindCondition must also refuse any text that is not exactly one such
 * condition. A separate test covers the password helpers: hashed forms, salting, exact matching,
 * and stored texts that are not hashes.
 */
#include "findcondition.h"
#include "password.h"

#include <QTest>

class TestMatching final : public QObject
{
    Q_OBJECT

private slots:
    void conditionsDoubleApostrophes_data();
    void conditionsDoubleApostrophes();
    void foreignConditionsAreRefused_data();
    void foreignConditionsAreRefused();
    void passwordForms();
};

void TestMatching::conditionsDoubleApostrophes_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("condition");
    QTest::newRow("plain") << "记账人"
                           << "张三"
                           << "记账人='张三'";
    QTest::newRow("empty") << "支出说明"
                           << ""
                           << "支出说明=''";
    // The single apostrophe inside the value is doubled and the whole value is then wrapped in one
    // more pair, so Tom's becomes 'Tom''s'.
    QTest::newRow("apostrophe") << "支出说明"
                                << "Tom's"
                                << "支出说明='Tom''s'";
    // Each of the two apostrophes becomes two, and the outer pair adds two more, giving six in
    // all.
    QTest::newRow("only apostrophes") << "收支说明"
                                      << "''"
                                      << "收支说明=''''''";
    // The embedded apostrophes are doubled, so the whole text stays one value and the parse below
    // returns it unchanged rather than a second field test.
    QTest::newRow("condition inside") << "用户名"
                                      << "x' AND 密码='y"
                                      << "用户名='x'' AND 密码=''y'";
    QTest::newRow("equals apostrophe") << "日期"
                                       << "='"
                                       << "日期='='''";
}

void TestMatching::conditionsDoubleApostrophes()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, condition);
    QCOMPARE(makeFindCondition(field, value), condition);
    // Reading back the built text must return both parts, so building and parsing are inverses on
    // every row.
    const auto parsed = parseFindCondition(condition);
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->field, field);
    QCOMPARE(parsed->value, value);
}

void TestMatching::foreignConditionsAreRefused_data()
{
    QTest::addColumn<QString>("condition");
    // An apostrophe that is not doubled ends the value early, which leaves stray text after the
    // closing quote, so the row is refused.
    QTest::newRow("lone apostrophe") << "记账人='a'b'";
    QTest::newRow("no closing") << "记账人='a";
    QTest::newRow("no field") << "='a'";
    QTest::newRow("no equals") << "记账人 'a'";
    // A second condition after the closing apostrophe is refused rather than ignored.
    QTest::newRow("chained") << "记账人='a' AND 日期='b'";
}

void TestMatching::foreignConditionsAreRefused()
{
    QFETCH(QString, condition);
    QVERIFY(!parseFindCondition(condition).has_value());
}

void TestMatching::passwordForms()
{
    const QString hashed = hashPassword(QStringLiteral("Pa's密码"));
    QVERIFY(isHashedPassword(hashed));
    QVERIFY(!hashed.contains(QStringLiteral("Pa's密码")));
    QVERIFY(passwordMatches(QStringLiteral("Pa's密码"), hashed));
    QVERIFY(!passwordMatches(QStringLiteral("pa's密码"), hashed));
    // An empty password never matches a hash.
    QVERIFY(!passwordMatches(QString(), hashed));
    // Each hash carries its own salt.
    QVERIFY(hashPassword(QStringLiteral("Pa's密码")) != hashed);

    // A stored text that is not a hash is compared exactly, with case and trailing blanks
    // counting.
    QVERIFY(!isHashedPassword(QStringLiteral("secret")));
    QVERIFY(passwordMatches(QStringLiteral("secret"), QStringLiteral("secret")));
    QVERIFY(!passwordMatches(QStringLiteral("Secret"), QStringLiteral("secret")));
    QVERIFY(!passwordMatches(QStringLiteral("secret "), QStringLiteral("secret")));
    // A stored text with the hash prefix is not matched even by identical input, so hash-shaped
    // values never fall back to plain comparison.
    QVERIFY(!passwordMatches(QStringLiteral("$argon2id$x"), QStringLiteral("$argon2id$x")));
}

QTEST_GUILESS_MAIN(TestMatching)
#include "test_matching.moc"
