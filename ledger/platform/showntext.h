#pragma once

#include <QComboBox>
#include <QString>
#include <QStyledItemDelegate>

// Texts as lists, cells and tooltips show them. A ledger made or filled elsewhere may hold texts
// of megabytes; laying one out costs seconds, so what is shown of a text ends after
// shownTextLimit characters with an ellipsis. The stored text is never changed.
inline constexpr qsizetype shownTextLimit = 64 * 1024;

// The text up to the limit, an ellipsis after a cut.
QString cutForShowing(const QString& text);
// The same on one line: line breaks shown as spaces, so a fixed-height row shows what it can.
QString oneLineForShowing(const QString& text);
// A line cut with an ellipsis to a width in pixels. Only the part that can reach the width is laid
// out: no character is narrower than a pixel.
QString elidedToWidth(const QFontMetrics& metrics, const QString& line, int width);

// Shows every item of a list or a view on one line, cut as above.
class OneLineDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// A drop-down list of names that keeps its window's size whatever the names hold: as wide as a
// few characters (the layout may give it more), the current name cut with an ellipsis where it
// does not fit, and a drop-down that scrolls rather than covering the screen.
class NameList final : public QComboBox
{
    Q_OBJECT

public:
    explicit NameList(QWidget* parent = nullptr, int minimumCharacters = 8);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showPopup() override;
};
