#pragma once

#include "messagebox.h"

#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

// The message boxes a test saw, comparable as values: QCOMPARE prints text and style on a miss.
struct ShownMessage
{
    QString text;
    int style = 0;
    bool operator==(const ShownMessage&) const = default;
};

inline QList<ShownMessage> takeShownMessages()
{
    QList<ShownMessage> shown;
    for (const MessageBoxes::Shown& box : MessageBoxes::takeShown())
        shown.append({box.text, box.style});
    return shown;
}

// The items of a drop-down list, top first.
inline QStringList comboItems(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

namespace QTest {
template <> inline char* toString(const ShownMessage& shown)
{
    return qstrdup(qPrintable(QStringLiteral("%1 (%2)").arg(shown.text).arg(shown.style)));
}
} // namespace QTest
