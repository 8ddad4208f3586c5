#pragma once

#include "messagebox.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QTest>

// The message boxes a test saw, comparable as values: QCOMPARE prints text and style on a miss.
struct ShownMessage
{
    QString text;
    int style = 0;
    bool operator==(const ShownMessage&) const = default;
};

// Every box shown since the last call, in the order shown.
inline QList<ShownMessage> takeShownMessages()
{
    QList<ShownMessage> shown;
    for (const MessageBoxes::Shown& box : MessageBoxes::takeShown())
        shown.append({box.text, box.style});
    return shown;
}

namespace QTest {
template <> inline char* toString(const ShownMessage& shown)
{
    return qstrdup(qPrintable(QStringLiteral("%1 (%2)").arg(shown.text).arg(shown.style)));
}
} // namespace QTest

Q_DECLARE_METATYPE(ShownMessage)
