#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// A find condition names one field and the text its value must read as: the field name, "='", the
// value with every apostrophe doubled, and a closing "'". Doubling keeps any typed or cell text
// from changing the condition.
struct FindCondition
{
    QString field;
    QString value;
};

QString makeFindCondition(const QString& field, const QString& value);
// Reads a condition back exactly; a text not built by makeFindCondition gives nothing.
std::optional<FindCondition> parseFindCondition(QStringView condition);
