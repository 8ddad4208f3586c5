#include "findcondition.h"

QString makeFindCondition(const QString& field, const QString& value)
{
    QString escaped = value;
    escaped.replace(u'\'', QStringLiteral("''"));
    return field + QStringLiteral("='") + escaped + u'\'';
}

std::optional<FindCondition> parseFindCondition(QStringView condition)
{
    // Field names hold no apostrophe, so the first "='" ends the field name.
    const qsizetype split = condition.indexOf(QStringLiteral("='"));
    if (split <= 0 || condition.size() < split + 3 || condition.back() != u'\'')
        return std::nullopt;
    const QStringView quoted = condition.sliced(split + 2, condition.size() - split - 3);
    QString value;
    value.reserve(quoted.size());
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == u'\'') {
            if (i + 1 >= quoted.size() || quoted[i + 1] != u'\'')
                return std::nullopt; // a lone apostrophe would end the value early
            ++i;
        }
        value += quoted[i];
    }
    return FindCondition{condition.first(split).toString(), value};
}
