#pragma once

#include <QComboBox>
#include <QString>
#include <optional>

// The name a filter list picks: nothing while it stands on its first item, the design's "全部";
// a name stored as "全部" further down the list is a name like any other.
inline std::optional<QString> pickedName(const QComboBox* list)
{
    if (list->currentIndex() <= 0)
        return std::nullopt;
    return list->currentText();
}
