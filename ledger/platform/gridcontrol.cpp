#include "gridcontrol.h"

#include "clock.h"
#include "moneysum.h"
#include "showntext.h"
#include "textforms.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

void GridRowSource::addToSum(std::span<const int> records, int column, MoneySum& sum) const
{
    for (const int record : records)
        sum.add(cellText(record, column));
}

namespace {

// Colour values come in the Windows COLORREF order 0x00BBGGRR, as the ledger has always passed them.
QColor colourFromValue(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Dark text on light backgrounds and the other way round, so a block colour never hides its text.
QColor textColourOn(const QColor& background)
{
    return background.lightnessF() > 0.55 ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white);
}

const QColor gridLineColour(0xD5, 0xD9, 0xE0);
const QColor printHeaderColour(0xEE, 0xEE, 0xEE);

struct CellBlock
{
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;

    bool contains(int row, int column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
    bool covers(const CellBlock& other) const
    {
        return firstRow <= other.firstRow && lastRow >= other.lastRow && firstColumn <= other.firstColumn &&
               lastColumn >= other.lastColumn;
    }
};

struct ColourRule
{
    CellBlock block;
    QColor colour;
};

struct ComputedColumn
{
    int firstOperand = -1;
    int secondOperand = -1;
    int result = -1;
};

// The grid's cells, in grid coordinates (row 0 is the header row when there is one). Views see the
// data rows only; the header row reaches them as the horizontal header.
//
// Structural changes are not reported one by one: the first change after a quiet period begins a
// model reset and the reset ends once, before the next event-loop turn or before the view handles
// any event. A reload of 100,000 rows inserted at row 1 therefore costs the view one reset instead
// of 100,000 front inserts into its header, while the grid's own answers stay exact throughout.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    GridModel(int rowCount, int columnCount, bool hasHeader, QObject* parent)
        : QAbstractTableModel(parent), m_columnCount(std::max(columnCount, 0)), m_hasHeader(hasHeader),
          m_header(std::size_t(m_columnCount)), m_kinds(std::size_t(m_columnCount), ColumnKind::Text),
          m_alignments(std::size_t(m_columnCount), Qt::AlignLeft)
    {
        const int dataRows = std::max(rowCount - firstDataRow(), 0);
        m_rows.resize(std::size_t(dataRows));
    }

    int firstDataRow() const { return m_hasHeader ? 1 : 0; }
    int gridRowCount() const { return firstDataRow() + int(m_rows.size()); }
    int gridColumnCount() const { return m_columnCount; }
    bool hasHeader() const { return m_hasHeader; }
    bool isCell(int row, int column) const
    {
        return row >= 0 && row < gridRowCount() && column >= 0 && column < m_columnCount;
    }
    bool isDataCell(int row, int column) const { return isCell(row, column) && row >= firstDataRow(); }
    bool isComputed(int column) const { return column >= 0 && column == m_computed.result; }

    QString text(int row, int column) const
    {
        if (!isCell(row, column))
            return {};
        if (m_hasHeader && row == 0)
            return m_header[std::size_t(column)];
        if (isComputed(column))
            return computedText(row);
        return storedText(row, column);
    }

    void setText(int row, int column, const QString& text)
    {
        if (!isCell(row, column) || isComputed(column))
            return;
        if (m_hasHeader && row == 0) {
            m_header[std::size_t(column)] = text;
            emit headerDataChanged(Qt::Horizontal, column, column);
            return;
        }
        ownTexts(row)[column] = text;
        cellChanged(row, column, column);
    }

    // Empties the texts of a block; the header keeps its titles unless the block covers row 0.
    void clearTexts(const CellBlock& block)
    {
        const int firstColumn = std::max(block.firstColumn, 0);
        const int lastColumn = std::min(block.lastColumn, m_columnCount - 1);
        const int firstRow = std::max(block.firstRow, 0);
        const int lastRow = std::min(block.lastRow, gridRowCount() - 1);
        if (firstColumn > lastColumn || firstRow > lastRow)
            return;
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                if (isComputed(column))
                    continue;
                if (m_hasHeader && row == 0)
                    m_header[std::size_t(column)].clear();
                else
                    ownTexts(row)[column].clear();
            }
        }
        if (m_hasHeader && firstRow == 0)
            emit headerDataChanged(Qt::Horizontal, firstColumn, lastColumn);
        for (int row = std::max(firstRow, firstDataRow()); row <= lastRow; ++row)
            cellChanged(row, firstColumn, lastColumn);
    }

    bool insertGridRow(int row)
    {
        if (row < firstDataRow() || row > gridRowCount())
            return false;
        structureChanging();
        m_rows.insert(m_rows.begin() + (row - firstDataRow()), Row{});
        return true;
    }

    bool insertSourceRows(int row, std::shared_ptr<const GridRowSource> source,
                          const std::vector<int>& records)
    {
        if (row < firstDataRow() || row > gridRowCount() || !source || records.empty())
            return false;
        structureChanging();
        const int sourceIndex = int(m_sources.size());
        m_sources.push_back(std::move(source));
        // New rows are made in place, blank, then pointed at their records: nothing is asked of
        // the source, not even a row's key, until someone reads it.
        auto placed = m_rows.insert(m_rows.begin() + (row - firstDataRow()), records.size(), Row{});
        for (const int record : records) {
            placed->source = sourceIndex;
            placed->record = record;
            ++placed;
        }
        return true;
    }

    bool removeGridRow(int row)
    {
        if (row < firstDataRow() || row >= gridRowCount())
            return false;
        structureChanging();
        const auto erased = m_rows.begin() + (row - firstDataRow());
        releaseExtra(*erased);
        m_rows.erase(erased);
        return true;
    }

    void clearDataRows()
    {
        if (m_rows.empty())
            return;
        structureChanging();
        // The rows' memory is kept for the next load: at a million rows, giving it back and
        // taking it again costs more than the load itself.
        m_rows.clear();
        m_sources.clear();
        m_extras.clear();
        m_freeExtras.clear();
    }

    void setKey(int row, std::optional<std::int64_t> key)
    {
        if (isDataCell(row, 0))
            extraOf(m_rows[std::size_t(row - firstDataRow())]).key = key;
    }
    std::optional<std::int64_t> key(int row) const
    {
        if (!isDataCell(row, 0))
            return std::nullopt;
        const Row& stored = m_rows[std::size_t(row - firstDataRow())];
        if (stored.extra >= 0)
            return m_extras[std::size_t(stored.extra)].key;
        return stored.source >= 0 ? m_sources[std::size_t(stored.source)]->rowKey(stored.record)
                                  : std::nullopt;
    }

    // The exact sum of a column over the data rows, each cell's value taken from where it lives.
    MoneySum columnSum(int column) const
    {
        MoneySum sum;
        if (column < 0 || column >= m_columnCount)
            return sum;
        if (isComputed(column)) {
            for (int row = firstDataRow(); row < gridRowCount(); ++row)
                sum.add(computedText(row));
            return sum;
        }
        // The rows of one source are handed over in runs, so it can add them in one go.
        std::vector<int> run;
        int runSource = -1;
        const auto addRun = [&] {
            if (!run.empty())
                m_sources[std::size_t(runSource)]->addToSum(run, column, sum);
            run.clear();
        };
        for (const Row& stored : m_rows) {
            if (const QString* texts = ownTextsOf(stored)) {
                sum.add(texts[column]);
            } else if (stored.source >= 0) {
                if (stored.source != runSource) {
                    addRun();
                    runSource = stored.source;
                }
                run.push_back(stored.record);
            }
        }
        addRun();
        return sum;
    }

    // Ends a pending reset. Safe to call at any time; does nothing when nothing is pending.
    void flush()
    {
        if (!m_resetPending)
            return;
        m_resetPending = false;
        endResetModel();
    }
    bool resetPending() const { return m_resetPending; }

    void setKind(int column, ColumnKind kind)
    {
        if (column >= 0 && column < m_columnCount)
            m_kinds[std::size_t(column)] = kind;
    }
    ColumnKind kind(int column) const
    {
        return column >= 0 && column < m_columnCount ? m_kinds[std::size_t(column)] : ColumnKind::Text;
    }

    QStringList& dropDownItems() { return m_dropDownItems; }
    const QStringList& dropDownItems() const { return m_dropDownItems; }

    void setAlignment(int column, Qt::Alignment alignment)
    {
        if (column < 0 || column >= m_columnCount)
            return;
        m_alignments[std::size_t(column)] = alignment;
        allCellsChanged();
    }

    void addColour(const CellBlock& block, const QColor& colour)
    {
        // A block that hides older ones completely replaces them, so repeated colouring of the same
        // cells never makes the rule list (and every paint's lookup) grow.
        std::erase_if(m_colours, [&](const ColourRule& rule) { return block.covers(rule.block); });
        m_colours.push_back({block, colour});
        if (m_hasHeader && block.firstRow <= 0 && block.lastRow >= 0)
            emit headerDataChanged(Qt::Horizontal, 0, m_columnCount - 1);
        allCellsChanged();
    }

    std::optional<QColor> colourAt(int row, int column) const
    {
        for (auto rule = m_colours.rbegin(); rule != m_colours.rend(); ++rule) {
            if (rule->block.contains(row, column))
                return rule->colour;
        }
        return std::nullopt;
    }

    void setComputed(const ComputedColumn& computed)
    {
        m_computed = computed;
        allCellsChanged();
    }

    Qt::Alignment alignment(int column) const
    {
        return column >= 0 && column < m_columnCount ? m_alignments[std::size_t(column)] : Qt::AlignLeft;
    }

    // QAbstractItemModel: model row r is grid row r + firstDataRow().
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_columnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const int row = index.row() + firstDataRow();
        const int column = index.column();
        if (!index.isValid() || !isDataCell(row, column))
            return {};
        switch (role) {
        case Qt::DisplayRole:
            // Rows keep one fixed height: a text of several lines shows on one, whole in its tooltip.
            return oneLineForShowing(text(row, column));
        case Qt::EditRole:
            return text(row, column);
        case Qt::ToolTipRole: {
            const QString whole = text(row, column);
            if (whole.size() > shownTextLimit || whole.contains(u'\n') || whole.contains(u'\r'))
                return cutForShowing(whole);
            return {};
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(alignment(column) | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            if (const auto colour = colourAt(row, column))
                return *colour;
            return {};
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || !m_hasHeader || section < 0 || section >= m_columnCount)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return m_header[std::size_t(section)];
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        case Qt::BackgroundRole:
            if (const auto colour = colourAt(0, section))
                return *colour;
            return {};
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!isComputed(index.column()))
            result |= Qt::ItemIsEditable;
        return result;
    }

    // Only the view's editors write through here: that is what makes it a user edit.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // During a pending reset the editor's index may name a row that has since moved.
        if (role != Qt::EditRole || m_resetPending || !index.isValid())
            return false;
        const int row = index.row() + firstDataRow();
        if (!isDataCell(row, index.column()) || isComputed(index.column()))
            return false;
        setText(row, index.column(), value.toString());
        emit cellEdited(row, index.column());
        return true;
    }

signals:
    void cellEdited(int row, int column);

private:
    // A data row: the texts of a source's record, or its own texts once any cell was written
    // (empty cells when it has neither). What few rows hold of their own (texts, a key the
    // program set) stands apart, so a row is three numbers and a load of many rows copies them.
    struct Row
    {
        int source = -1;
        int record = 0;
        int extra = -1; // into m_extras
    };
    struct RowExtra
    {
        std::unique_ptr<QString[]> texts;
        std::optional<std::int64_t> key;
    };

    // The row's extra part, made with the key its source gives it the first time it is needed.
    RowExtra& extraOf(Row& stored)
    {
        if (stored.extra < 0) {
            RowExtra extra;
            if (stored.source >= 0)
                extra.key = m_sources[std::size_t(stored.source)]->rowKey(stored.record);
            if (m_freeExtras.empty()) {
                stored.extra = int(m_extras.size());
                m_extras.push_back(std::move(extra));
            } else {
                stored.extra = m_freeExtras.back();
                m_freeExtras.pop_back();
                m_extras[std::size_t(stored.extra)] = std::move(extra);
            }
        }
        return m_extras[std::size_t(stored.extra)];
    }

    void releaseExtra(const Row& stored)
    {
        if (stored.extra < 0)
            return;
        m_extras[std::size_t(stored.extra)] = RowExtra();
        m_freeExtras.push_back(stored.extra);
    }

    const QString* ownTextsOf(const Row& stored) const
    {
        return stored.extra >= 0 ? m_extras[std::size_t(stored.extra)].texts.get() : nullptr;
    }

    QString storedText(int row, int column) const
    {
        const Row& stored = m_rows[std::size_t(row - firstDataRow())];
        if (const QString* texts = ownTextsOf(stored))
            return texts[std::size_t(column)];
        if (stored.source >= 0)
            return m_sources[std::size_t(stored.source)]->cellText(stored.record, column);
        return {};
    }

    // The row's own texts, taken from its source the first time a cell of it is written.
    QString* ownTexts(int row)
    {
        Row& stored = m_rows[std::size_t(row - firstDataRow())];
        RowExtra& extra = extraOf(stored);
        if (!extra.texts) {
            extra.texts = std::make_unique<QString[]>(std::size_t(m_columnCount));
            for (int column = 0; stored.source >= 0 && column < m_columnCount; ++column)
                extra.texts[std::size_t(column)] =
                    m_sources[std::size_t(stored.source)]->cellText(stored.record, column);
            stored.source = -1;
        }
        return extra.texts.get();
    }

    QString computedText(int row) const
    {
        const auto operand = [&](int column) {
            return column >= 0 && column < m_columnCount ? storedText(row, column) : QString();
        };
        const QString first = operand(m_computed.firstOperand);
        const QString second = operand(m_computed.secondOperand);
        if (first.trimmed().isEmpty() && second.trimmed().isEmpty())
            return {};
        return differenceText(first, second);
    }

    void structureChanging()
    {
        if (m_resetPending)
            return;
        m_resetPending = true;
        beginResetModel();
        QMetaObject::invokeMethod(this, &GridModel::flush, Qt::QueuedConnection);
    }

    // Grid row `row`, columns first..last, changed; the computed column of the row follows.
    void cellChanged(int row, int firstColumn, int lastColumn)
    {
        if (m_resetPending)
            return; // the reset repaints everything
        const int modelRow = row - firstDataRow();
        emit dataChanged(index(modelRow, firstColumn), index(modelRow, lastColumn));
        if (m_computed.result >= 0 && m_computed.result < m_columnCount &&
            (m_computed.result < firstColumn || m_computed.result > lastColumn)) {
            const QModelIndex result = index(modelRow, m_computed.result);
            emit dataChanged(result, result);
        }
    }

    void allCellsChanged()
    {
        if (m_resetPending || m_rows.empty() || m_columnCount == 0)
            return;
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, m_columnCount - 1));
    }

    const int m_columnCount;
    const bool m_hasHeader;
    std::vector<QString> m_header;
    // A block of rows goes in with one move of the rows after it: loads insert whole blocks.
    std::vector<Row> m_rows;
    std::vector<std::shared_ptr<const GridRowSource>> m_sources;
    std::deque<RowExtra> m_extras;
    std::vector<int> m_freeExtras;
    std::vector<ColumnKind> m_kinds;
    std::vector<Qt::Alignment> m_alignments;
    std::vector<ColourRule> m_colours;
    QStringList m_dropDownItems;
    ComputedColumn m_computed;
    bool m_resetPending = false;
};

GridModel* gridModel(const QModelIndex& index)
{
    return qobject_cast<GridModel*>(const_cast<QAbstractItemModel*>(index.model()));
}

// In-place editors by column kind. Cells are painted here too, background included, so that block
// colours and the alternating rows survive an application-wide style sheet (the skin), whose
// ::item rules would otherwise paint over the model's background role.
class GridDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        const GridModel* model = gridModel(index);
        if (model == nullptr)
            return QStyledItemDelegate::createEditor(parent, option, index);
        switch (model->kind(index.column())) {
        case ColumnKind::Date: {
            auto* editor = new QDateEdit(parent);
            editor->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            editor->setCalendarPopup(true);
            editor->setFrame(false);
            return editor;
        }
        case ColumnKind::Number: {
            // Takes any text: whether it is an amount is the edit handler's to say, as for the
            // entry windows' amount boxes, and nothing the user types is rounded.
            auto* editor = new QLineEdit(parent);
            editor->setFrame(false);
            editor->setAlignment(model->alignment(index.column()));
            return editor;
        }
        case ColumnKind::DropDownList: {
            auto* editor = new NameList(parent);
            editor->setEditable(false);
            editor->addItems(model->dropDownItems());
            // Picking an item is the whole edit: commit and close at once.
            auto* self = const_cast<GridDelegate*>(this);
            connect(editor, &QComboBox::activated, self, [self, editor](int) {
                emit self->commitData(editor);
                emit self->closeEditor(editor, QAbstractItemDelegate::NoHint);
            });
            return editor;
        }
        case ColumnKind::Text:
            break;
        }
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* dateEdit = qobject_cast<QDateEdit*>(editor)) {
            const auto date = textToDate(text);
            dateEdit->setDate(date ? date->date() : Clock::now().date());
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
        } else if (auto* lineEdit = qobject_cast<QLineEdit*>(editor)) {
            lineEdit->setText(text);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const GridModel* grid = gridModel(index);
        if (grid == nullptr)
            return;
        QString text = index.data(Qt::EditRole).toString();
        if (auto* dateEdit = qobject_cast<QDateEdit*>(editor)) {
            text = dateToText(LocalDateTime::fromDate(dateEdit->date()));
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // No item picked: the cell keeps its text.
            if (combo->currentIndex() >= 0)
                text = combo->currentText();
        } else if (auto* lineEdit = qobject_cast<QLineEdit*>(editor)) {
            text = lineEdit->text();
            // An amount goes in its program form; any other text, "-" or "" among them, goes as
            // typed, so the edit handler sees it and can refuse it rather than read it as 0.
            if (grid->kind(index.column()) == ColumnKind::Number) {
                if (const auto amount = typedAmount(text))
                    text = amountToText(*amount);
            }
        }
        model->setData(index, text, Qt::EditRole);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool enabled = opt.state.testFlag(QStyle::State_Enabled);
        const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
        const QVariant blockColour = index.data(Qt::BackgroundRole);

        QColor background;
        QColor foreground;
        if (opt.state.testFlag(QStyle::State_Selected)) {
            background = opt.palette.color(group, QPalette::Highlight);
            foreground = opt.palette.color(group, QPalette::HighlightedText);
        } else if (blockColour.canConvert<QColor>()) {
            background = blockColour.value<QColor>();
            foreground = textColourOn(background);
        } else {
            const bool alternate = opt.features.testFlag(QStyleOptionViewItem::Alternate);
            background = opt.palette.color(group, alternate ? QPalette::AlternateBase : QPalette::Base);
            foreground = opt.palette.color(group, QPalette::Text);
        }
        painter->save();
        painter->fillRect(opt.rect, background);
        painter->setPen(foreground);
        painter->setFont(opt.font);
        const QRect textRect = opt.rect.adjusted(4, 0, -4, 0);
        painter->drawText(textRect, int(opt.displayAlignment),
                          elidedToWidth(opt.fontMetrics, opt.text, textRect.width()));
        painter->restore();
    }
};

// The horizontal header, painted by hand when the header row has a block colour so that the skin's
// section rules do not paint over it.
class GridHeader final : public QHeaderView
{
    Q_OBJECT

public:
    explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        const QVariant colour =
            model() ? model()->headerData(logicalIndex, orientation(), Qt::BackgroundRole) : QVariant();
        if (!colour.canConvert<QColor>()) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        const QColor background = colour.value<QColor>();
        const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        painter->save();
        painter->fillRect(rect, background);
        painter->setPen(gridLineColour);
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->setPen(textColourOn(background));
        painter->setFont(font());
        const QRect textRect = rect.adjusted(4, 0, -4, 0);
        painter->drawText(textRect, Qt::AlignCenter,
                          fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }
};

// The table view with the grid's mouse rules: a right press moves the cursor and is reported
// without the view's own handling, a left release is reported after the view handled it, and a
// disabled grid takes nothing. Any event first ends a pending model reset, so the view never works
// on a half-reported change.
class GridView final : public QTableView
{
    Q_OBJECT

public:
    explicit GridView(QWidget* parent) : QTableView(parent) {}

    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

signals:
    void cellPressed(const QModelIndex& index);
    void rightPressed(const QModelIndex& index, const QPoint& globalPosition);
    void leftReleased();
    void movedByKey(const QModelIndex& current);

protected:
    bool event(QEvent* event) override
    {
        flushModel();
        return QTableView::event(event);
    }

    bool viewportEvent(QEvent* event) override
    {
        flushModel();
        return QTableView::viewportEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (!isEnabled())
            return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::RightButton) {
            // The handler may show a menu and reload the grid; the view must not act on this press
            // afterwards with a stale position.
            event->accept();
            emit rightPressed(index, event->globalPosition().toPoint());
            return;
        }
        if (event->button() == Qt::LeftButton && index.isValid())
            emit cellPressed(index);
        QTableView::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!isEnabled())
            return;
        QTableView::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton)
            emit leftReleased();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (!isEnabled())
            return;
        QTableView::mouseDoubleClickEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const QPersistentModelIndex before = currentIndex();
        QTableView::keyPressEvent(event);
        const QModelIndex after = currentIndex();
        if (after.isValid() && after != before)
            emit movedByKey(after);
    }

private:
    void flushModel()
    {
        if (auto* grid = qobject_cast<GridModel*>(model()))
            grid->flush();
    }
};

CellBlock blockOf(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    return {std::min(firstRow, lastRow), std::min(firstColumn, lastColumn), std::max(firstRow, lastRow),
            std::max(firstColumn, lastColumn)};
}

} // namespace

class GridControl::Private final
{
public:
    explicit Private(GridControl& owner) : q(owner) {}

    void setCursor(int row, int column)
    {
        if (model->isDataCell(row, column)) {
            cursorRow = row;
            cursorColumn = column;
        } else {
            cursorRow = -1;
            cursorColumn = -1;
        }
    }

    // Shows the cursor as the view's current cell and selected row.
    void showCursorInView()
    {
        model->flush();
        QItemSelectionModel* selection = view->selectionModel();
        if (cursorRow < 0) {
            selection->clear();
        } else {
            const QModelIndex index = model->index(cursorRow - model->firstDataRow(), cursorColumn);
            selection->setCurrentIndex(index,
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        view->viewport()->update();
    }

    // Raised only once the editor is gone; runs from the event loop, so the handler may clear and
    // refill the grid without pulling anything from under the view's editing code.
    void finishEditLater()
    {
        QTimer::singleShot(0, &q, [this] {
            if (!editPending || view->isEditing())
                return;
            editPending = false;
            emit q.cellEditFinished();
        });
    }

    GridControl& q;
    GridModel* model = nullptr;
    GridView* view = nullptr;
    GridDelegate* delegate = nullptr;
    int cursorRow = -1;
    int cursorColumn = -1;
    bool editPending = false;
};

GridControl::GridControl(int rowCount, int columnCount, bool firstRowIsHeader, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>(*this))
{
    d->model = new GridModel(rowCount, columnCount, firstRowIsHeader, this);
    d->view = new GridView(this);
    d->delegate = new GridDelegate(d->view);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->view);

    QTableView& view = *d->view;
    view.setHorizontalHeader(new GridHeader(&view));
    view.setModel(d->model);
    view.setItemDelegate(d->delegate);
    view.setEditTriggers(QAbstractItemView::DoubleClicked);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setWordWrap(false);
    view.setCornerButtonEnabled(false);
    view.setSortingEnabled(false);
    view.verticalHeader()->hide();
    // Fixed heights: measuring 100,000 rows to fit their contents costs seconds.
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 8);
    QHeaderView* header = view.horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setVisible(firstRowIsHeader);

    connect(d->view, &GridView::cellPressed, this, [this](const QModelIndex& index) {
        d->setCursor(index.row() + d->model->firstDataRow(), index.column());
    });
    connect(d->view, &GridView::movedByKey, this, [this](const QModelIndex& index) {
        d->setCursor(index.row() + d->model->firstDataRow(), index.column());
    });
    connect(d->view, &GridView::rightPressed, this, [this](const QModelIndex& index, const QPoint& global) {
        // On a cell the press selects its row first; on empty space the cursor stays where it was.
        if (index.isValid()) {
            d->setCursor(index.row() + d->model->firstDataRow(), index.column());
            d->showCursorInView();
        }
        emit rightButtonPressed(global);
    });
    connect(d->view, &GridView::leftReleased, this, &GridControl::leftButtonReleased);
    connect(d->model, &GridModel::cellEdited, this, [this](int row, int column) {
        d->setCursor(row, column);
        d->editPending = true;
        d->finishEditLater();
    });
    connect(d->delegate, &QAbstractItemDelegate::closeEditor, this, [this] { d->finishEditLater(); });
    connect(d->model, &QAbstractItemModel::modelReset, this, [this] { d->showCursorInView(); });
}

GridControl::~GridControl()
{
    // An editor still open commits while the view goes down; nobody may hear of that any more.
    disconnect(d->model, nullptr, this, nullptr);
    disconnect(d->delegate, nullptr, this, nullptr);
    delete d->view;
}

void GridControl::setCellText(int row, int column, const QString& text)
{
    d->model->setText(row, column, text);
}

QString GridControl::cellText(int row, int column) const
{
    return d->model->text(row, column);
}

MoneySum GridControl::columnSum(int column) const
{
    return d->model->columnSum(column);
}

void GridControl::insertRow(int row)
{
    if (!d->model->insertGridRow(row))
        return;
    // The cursor stays with its row.
    if (d->cursorRow >= row)
        ++d->cursorRow;
}

void GridControl::deleteRow(int row)
{
    if (!d->model->removeGridRow(row))
        return;
    if (d->cursorRow == row)
        d->setCursor(-1, -1);
    else if (d->cursorRow > row)
        --d->cursorRow;
}

void GridControl::insertRows(int row, std::shared_ptr<const GridRowSource> source,
                             const std::vector<int>& records)
{
    if (!d->model->insertSourceRows(row, std::move(source), records))
        return;
    if (d->cursorRow >= row)
        d->cursorRow += int(records.size());
}

void GridControl::clearDataRows()
{
    d->model->clearDataRows();
    d->setCursor(-1, -1);
}

int GridControl::rowCount() const
{
    return d->model->gridRowCount();
}

int GridControl::columnCount() const
{
    return d->model->gridColumnCount();
}

void GridControl::setRowKey(int row, std::optional<std::int64_t> key)
{
    d->model->setKey(row, key);
}

std::optional<std::int64_t> GridControl::rowKey(int row) const
{
    return d->model->key(row);
}

int GridControl::cursorRow() const
{
    return d->cursorRow;
}

int GridControl::cursorColumn() const
{
    return d->cursorColumn;
}

void GridControl::setCursorCell(int row, int column)
{
    d->setCursor(row, column);
    d->showCursorInView();
}

void GridControl::setColumnKind(int column, ColumnKind kind)
{
    d->model->setKind(column, kind);
}

ColumnKind GridControl::columnKind(int column) const
{
    return d->model->kind(column);
}

void GridControl::clearDropDownList()
{
    d->model->dropDownItems().clear();
}

void GridControl::addDropDownItem(const QString& text)
{
    d->model->dropDownItems().append(text);
}

QStringList GridControl::dropDownItems() const
{
    return d->model->dropDownItems();
}

void GridControl::setColumnWidth(int column, int pixels)
{
    if (column >= 0 && column < columnCount())
        d->view->setColumnWidth(column, std::max(pixels, 0));
}

int GridControl::columnWidth(int column) const
{
    return column >= 0 && column < columnCount() ? d->view->columnWidth(column) : 0;
}

int GridControl::gridWidth() const
{
    return width();
}

int GridControl::columnRoomWidth() const
{
    const QTableView& view = *d->view;
    const int rowHeader = view.verticalHeader()->isHidden() ? 0 : view.verticalHeader()->width();
    const int scrollBar =
        view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view.verticalScrollBar());
    // The view fills the grid, though it may not have taken the grid's size yet.
    return std::max(width() - 2 * view.frameWidth() - rowHeader - scrollBar, 0);
}

void GridControl::setBlockStyle(int firstRow, int firstColumn, int lastRow, int lastColumn, int style)
{
    // The view has one look, so a style applies to the whole grid whatever block names it.
    Q_UNUSED(firstRow)
    Q_UNUSED(firstColumn)
    Q_UNUSED(lastRow)
    Q_UNUSED(lastColumn)
    QTableView& view = *d->view;
    switch (style) {
    case 0: // plain: solid grid lines, one background
        view.setShowGrid(true);
        view.setGridStyle(Qt::SolidLine);
        view.setAlternatingRowColors(false);
        break;
    case 1: // list: no grid lines
        view.setShowGrid(false);
        view.setAlternatingRowColors(false);
        break;
    case 2: // calm table: thin light grid lines and alternating rows
        view.setShowGrid(true);
        view.setGridStyle(Qt::SolidLine);
        view.setAlternatingRowColors(true);
        break;
    default:
        break;
    }
}

void GridControl::setBlockColour(int firstRow, int firstColumn, int lastRow, int lastColumn, quint32 colour)
{
    d->model->addColour(blockOf(firstRow, firstColumn, lastRow, lastColumn), colourFromValue(colour));
    d->view->horizontalHeader()->viewport()->update();
}

void GridControl::setColumnOption(int column, int value)
{
    switch (value) {
    case 0:
        d->model->setAlignment(column, Qt::AlignLeft);
        break;
    case 1:
        d->model->setAlignment(column, Qt::AlignHCenter);
        break;
    case 2:
        d->model->setAlignment(column, Qt::AlignRight);
        break;
    default:
        break;
    }
}

void GridControl::clearBlock(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    d->model->clearTexts(blockOf(firstRow, firstColumn, lastRow, lastColumn));
}

void GridControl::setComputedColumn(int firstOperand, int secondOperand, int operation, int resultColumn)
{
    if (operation != 2 || resultColumn < 0 || resultColumn >= columnCount())
        return;
    d->model->setComputed({firstOperand, secondOperand, resultColumn});
}

bool GridControl::printGrid()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return printTo(printer);
}

namespace {

// A cell's text broken into the lines that fit its printed width: between words where there are
// any, anywhere in a run without spaces, and at every line break of the text.
QStringList wrappedLines(const QString& text, const QFont& font, QPaintDevice* device, double width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (const QString& paragraph : QString(text).remove(QChar(u'\r')).split(QChar(u'\n'))) {
        QTextLayout layout(paragraph, font, device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (paragraph.isEmpty() && lines.isEmpty())
            lines << QString();
    }
    return lines;
}

// A grid row as printed: the lines of each column's cell.
struct PrintedRow
{
    int row = 0;
    std::vector<QStringList> cells;
    int lineCount = 1;
};

// One printed page after another: the header row stands on top of every page, a row goes whole
// onto the page it starts on, and only a row taller than a whole page runs on over the next
// pages, whole lines on each.
class GridPrintout final
{
public:
    using LayOut = std::function<PrintedRow(int row)>;
    // Draws lines [firstLine, firstLine + lineCount) of a row at a height on the page.
    using Draw = std::function<void(const PrintedRow& row, int firstLine, int lineCount, double top)>;

    GridPrintout(QPrinter& printer, double pageHeight, double lineHeight, double padding)
        : m_printer(printer), m_pageHeight(pageHeight), m_lineHeight(lineHeight), m_padding(padding)
    {
    }

    bool print(std::optional<int> headerRow, int firstRow, int endRow, const LayOut& layOut, const Draw& draw)
    {
        const std::optional<PrintedRow> header = headerRow ? std::optional(layOut(*headerRow)) : std::nullopt;
        const double headerHeight = header ? height(header->lineCount) : 0.0;
        const int linesPerPage =
            std::max(1, int((m_pageHeight - headerHeight - 2 * m_padding) / m_lineHeight));
        double top = 0;
        const auto startPage = [&](bool first) {
            if (!first && !m_printer.newPage())
                return false;
            if (header)
                draw(*header, 0, header->lineCount, 0);
            top = headerHeight;
            return true;
        };
        if (!startPage(true))
            return false;
        for (int row = firstRow; row < endRow; ++row) {
            const PrintedRow printed = layOut(row);
            for (int line = 0; line < printed.lineCount; line += linesPerPage) {
                const int lines = std::min(linesPerPage, printed.lineCount - line);
                const bool pageHasRows = top > headerHeight;
                if (top + height(lines) > m_pageHeight && pageHasRows && !startPage(false))
                    return false;
                draw(printed, line, lines, top);
                top += height(lines);
            }
        }
        return true;
    }

private:
    double height(int lines) const { return lines * m_lineHeight + 2 * m_padding; }

    QPrinter& m_printer;
    double m_pageHeight;
    double m_lineHeight;
    double m_padding;
};

} // namespace

bool GridControl::printTo(QPrinter& printer) const
{
    const int columns = columnCount();
    std::vector<double> widths(std::size_t(std::max(columns, 0)));
    double totalWidth = 0;
    for (int column = 0; column < columns; ++column) {
        widths[std::size_t(column)] = d->view->isColumnHidden(column) ? 0 : columnWidth(column);
        totalWidth += widths[std::size_t(column)];
    }
    if (totalWidth <= 0)
        return false;

    // Landscape only when the columns, at their screen size, do not fit across a portrait page.
    QPageLayout portrait = printer.pageLayout();
    portrait.setOrientation(QPageLayout::Portrait);
    const double gridPoints = totalWidth * 72.0 / std::max(logicalDpiX(), 1);
    if (gridPoints > portrait.paintRect(QPageLayout::Point).width())
        printer.setPageOrientation(QPageLayout::Landscape);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double scale = page.width() / totalWidth;
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSizeF(10);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &printer);
    const double lineHeight = metrics.lineSpacing();
    const double verticalPadding = metrics.height() * 0.3;
    const double padding = metrics.averageCharWidth() * 0.5;
    QPen linePen(QColor(0x80, 0x80, 0x80));
    linePen.setWidthF(std::max(1.0, printer.resolution() / 150.0));

    const auto isHeader = [&](int row) { return d->model->hasHeader() && row == 0; };
    const auto layOut = [&](int row) {
        PrintedRow printed{row, std::vector<QStringList>(std::size_t(columns)), 1};
        for (int column = 0; column < columns; ++column) {
            const double width = widths[std::size_t(column)] * scale - 2 * padding;
            if (width <= 0)
                continue;
            QStringList& lines = printed.cells[std::size_t(column)];
            lines = wrappedLines(cellText(row, column), font, &printer, width);
            printed.lineCount = std::max(printed.lineCount, int(lines.size()));
        }
        return printed;
    };
    const auto draw = [&](const PrintedRow& printed, int firstLine, int lineCount, double top) {
        const int row = printed.row;
        const double height = lineCount * lineHeight + 2 * verticalPadding;
        double left = 0;
        for (int column = 0; column < columns; ++column) {
            const double width = widths[std::size_t(column)] * scale;
            if (width <= 0)
                continue;
            const QRectF cell(left, top, width, height);
            left += width;
            const auto colour = d->model->colourAt(row, column);
            if (isHeader(row))
                painter.fillRect(cell, colour.value_or(printHeaderColour));
            else if (colour)
                painter.fillRect(cell, *colour);
            painter.setPen(linePen);
            painter.drawRect(cell);
            painter.setPen(Qt::black);
            const Qt::Alignment alignment = isHeader(row) ? Qt::AlignHCenter : d->model->alignment(column);
            const QStringList& lines = printed.cells[std::size_t(column)];
            const int end = std::min(int(lines.size()), firstLine + lineCount);
            for (int line = firstLine; line < end; ++line) {
                const QRectF lineRect(cell.left() + padding,
                                      top + verticalPadding + (line - firstLine) * lineHeight,
                                      width - 2 * padding, lineHeight);
                painter.drawText(lineRect, int(alignment | Qt::AlignVCenter), lines[line]);
            }
        }
    };

    const std::optional<int> headerRow = d->model->hasHeader() ? std::optional<int>(0) : std::nullopt;
    GridPrintout printout(printer, page.height(), lineHeight, verticalPadding);
    if (!printout.print(headerRow, d->model->firstDataRow(), rowCount(), layOut, draw))
        return false;
    return painter.end();
}

QTableView* GridControl::view() const
{
    d->model->flush();
    return d->view;
}

#include "gridcontrol.moc"
