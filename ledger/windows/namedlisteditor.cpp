/*
 * Builds and runs the three name lists: the member list and the expense and income category lists.
 * namesOf builds one fixed set of table, field, caption, message-style and control names per list,
 * once, on first use. NamedListView reports presses only after its selection has moved.
 * NamedListEditor keeps an on-screen working copy filled from its own recordset. On save it writes
 * the copy back whole inside one transaction, reloads it, and refreshes the main window's filter
 * lists. NamedListWindow supplies the pop-up menu, the save and exit buttons, and the one drag
 * state shared by all the lists of a window.
 */
#include "namedlisteditor.h"

#include "busyledgeraction.h"
#include "entrykind.h"
#include "formname.h"
#include "ledgerschema.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "renamedialog.h"
#include "showntext.h"
#include "system.h"
#include "textforms.h"

#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString numberField = QStringLiteral("序号");
const QString numberColumn = QStringLiteral("序号");
const QString dragHint = QStringLiteral("注：拖动可上下排序，右键单击修改删除！");
const QString categoryConfirmEnd = QStringLiteral("’的数据吗？");

// Expense takes the control names ending in 1 and button 3; income takes those ending in 2 and
// button 4. The name field doubles as the column title. Both group-box fields are empty, so
// buildControls puts no group box around these lists.
NamedListNames categoryNames(EntryKind kind)
{
    const EntryKindNames& kindNames = namesOf(kind);
    const bool expense = kind == EntryKind::Expense;
    const QString n = expense ? QStringLiteral("1") : QStringLiteral("2");
    const QString name = kindNames.categoryNameField; // "支出类别名称" / "收入类别名称"
    return {kindNames.categoryTable,
            name,
            name,
            80,
            name + QStringLiteral("："),
            QStringLiteral("请输入") + name,
            // The income message carries no icon: the twins differ here.
            expense ? MessageStyle::Warning : MessageStyle::Plain,
            MessageStyle::Error,
            categoryConfirmEnd,
            MessageStyle::QuestionYesNo,
            expense ? dragHint : dragHint.chopped(1),
            kindNames.word + QStringLiteral("类别修改"),
            name + QStringLiteral("："),
            QStringLiteral("标签") + n,
            QStringLiteral("编辑框") + n,
            QStringLiteral("按钮") + (expense ? QStringLiteral("3") : QStringLiteral("4")),
            QStringLiteral("超级列表框") + n,
            {},
            {}};
}

// Unlike the category lists, the column title differs from the name field, the number column is 50
// wide, and the list sits in group box "分组框1".
NamedListNames memberNames()
{
    return {Ledger::memberTable,
            QStringLiteral("记账成员名称"),
            QStringLiteral("成员姓名"),
            50,
            QStringLiteral("记账成员："),
            QStringLiteral("请输入成员名称"),
            MessageStyle::Warning,
            MessageStyle::Question,
            QStringLiteral("’成员吗？"),
            MessageStyle::YesNo,
            dragHint,
            QStringLiteral("记账成员修改"),
            QStringLiteral("记账成员名称："),
            QStringLiteral("标签1"),
            QStringLiteral("编辑框1"),
            QStringLiteral("按钮1"),
            QStringLiteral("超级列表框1"),
            QStringLiteral("分组框1"),
            QStringLiteral("成员列表")};
}

// 序号 is saved as the integer part of the number its text reads as.
std::int64_t integerPart(const QString& text)
{
    constexpr double limit = 9.2e18; // inside the range of a 64-bit integer
    // Example: "3.7" gives 3 and "-2.5" gives -2. The clamp keeps a huge value inside the int64
    // range before the cast.
    return static_cast<std::int64_t>(std::clamp(std::trunc(textToNumber(text)), -limit, limit));
}

// Down to its first item "全部": the item at index 1 goes as often as there are items beyond it.
void stripToFirstItem(QComboBox* list)
{
    // Example: four items give three removals of index 1. A list of zero or one item is left as it
    // is.
    const int extra = list->count() - 1;
    for (int i = 0; i < extra; ++i)
        list->removeItem(1);
}

} // namespace

// The three sets are built on the first call and live for the rest of the program; any value other
// than the first two returns the income set.
const NamedListNames& namesOf(NamedList list)
{
    static const NamedListNames members = memberNames();
    static const NamedListNames expense = categoryNames(EntryKind::Expense);
    static const NamedListNames income = categoryNames(EntryKind::Income);
    switch (list) {
    case NamedList::Members:
        return members;
    case NamedList::ExpenseCategories:
        return expense;
    case NamedList::IncomeCategories:
        break;
    }
    return income;
}

// ---- the list view --------------------------------------------------------------------------

NamedListView::NamedListView(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells are never edited in place; names change through add, delete, swap or the rename
    // dialog.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No drag and drop: with it off, a left drag moves the selection along to the row under the
    // pointer, which is the row the release swaps with.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setSortingEnabled(false);
    header()->setSectionsMovable(false);
    // A name of several lines or megabytes shows cut on its one row.
    setItemDelegate(new OneLineDelegate(this));
}

int NamedListView::selectedRow() const
{
    // With single selection there is at most one selected row.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void NamedListView::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    tellPress(event);
}

void NamedListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    // Without this, the second click of a double click would not reach rememberPressedRow.
    tellPress(event);
}

void NamedListView::tellPress(const QMouseEvent* event)
{
    // Middle and other buttons emit nothing.
    if (event->button() == Qt::LeftButton)
        emit leftPressed();
    else if (event->button() == Qt::RightButton)
        emit rightPressed();
}

void NamedListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    // Only left releases are reported; they finish the drag begun by leftPressed.
    if (event->button() == Qt::LeftButton)
        emit leftReleased();
}

// ---- the list editor ------------------------------------------------------------------------

NamedListEditor::NamedListEditor(NamedList which, ListDragState& drag, MainWindow* mainWindow,
                                 QWidget* parent)
    : QWidget(parent), m_which(which), m_drag(drag), m_main(mainWindow)
{
    // The drag state is owned by the window that made this editor through makeList.
    buildControls();
}

NamedListEditor::~NamedListEditor() = default;

void NamedListEditor::buildControls()
{
    const NamedListNames& n = names();
    m_label = named(new QLabel(n.caption, this), n.labelName);
    m_edit = named(new QLineEdit(this), n.editName);
    m_addButton = named(new QPushButton(QStringLiteral("增加"), this), n.addButtonName);
    // Keeps Enter in the edit box from pressing "增加" as a default button.
    m_addButton->setAutoDefault(false);
    m_view = named(new NamedListView(this), n.listName);
    m_view->setHeaderLabels({numberColumn, n.nameColumn});
    m_view->header()->resizeSection(0, n.numberColumnWidth);
    // The name column fills the rest of the list, about its design width (200 or 300 pixels) at
    // the design size, so the list never scrolls sideways.
    m_view->header()->setStretchLastSection(true);
    m_hint = new QLabel(n.hint, this);
    m_hint->setWordWrap(true);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_label);
    nameRow->addWidget(m_edit, 1);
    nameRow->addWidget(m_addButton);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(nameRow);
    // Only the member list has a group-box name, so only it is wrapped in a group box.
    if (n.groupBoxName.isEmpty()) {
        column->addWidget(m_view, 1);
    } else {
        auto* group = named(new QGroupBox(n.groupBoxTitle, this), n.groupBoxName);
        auto* inGroup = new QVBoxLayout(group);
        inGroup->addWidget(m_view);
        column->addWidget(group, 1);
    }
    column->addWidget(m_hint);
}

bool NamedListEditor::open()
{
    // On failure, nothing is bound or read, and the list stays empty.
    if (!m_connection.open(System::ledgerPath()))
        return false;
    // The recordset is bound to this editor's own connection before any table is opened.
    m_records.bind(&m_connection);
    m_records.openTable(names().table);
    m_records.moveFirst();
    fill();
    return true;
}

void NamedListEditor::fill()
{
    // Reads recordCount records from the current record; open and save rewind before calling this.
    const int count = m_records.recordCount();
    for (int i = 0; i < count; ++i) {
        const std::int64_t number = m_records.readInteger(numberField);
        appendRow(QString::number(number), m_records.readText(names().nameField));
        m_records.moveNext();
    }
}

void NamedListEditor::appendRow(const QString& number, const QString& name)
{
    m_view->addTopLevelItem(new QTreeWidgetItem(QStringList{number, name}));
}

int NamedListEditor::rowCount() const
{
    return m_view->topLevelItemCount();
}

QString NamedListEditor::numberAt(int row) const
{
    const QTreeWidgetItem* item = m_view->topLevelItem(row);
    return item ? item->text(0) : QString();
}

QString NamedListEditor::nameAt(int row) const
{
    const QTreeWidgetItem* item = m_view->topLevelItem(row);
    return item ? item->text(1) : QString();
}

void NamedListEditor::setNameAt(int row, const QString& name)
{
    if (QTreeWidgetItem* item = m_view->topLevelItem(row))
        item->setText(1, name);
}

void NamedListEditor::add()
{
    // The text is taken as typed: only an empty box is refused, and a duplicate or whitespace-only
    // name is accepted.
    const QString name = m_edit->text();
    if (name.isEmpty()) {
        MessageBoxes::show(names().emptyNameMessage, names().emptyNameStyle, window());
        return;
    }
    // The number continues the list: with 3 rows, the new row gets "4".
    appendRow(QString::number(rowCount() + 1), name);
    m_edit->clear();
}

void NamedListEditor::rememberPressedRow()
{
    // Without a selection, the name is empty and the row is -1, which swapWithRemembered then
    // refuses.
    const int row = selectedRow();
    m_drag.name = row < 0 ? QString() : nameAt(row);
    m_drag.row = row;
    m_drag.list = m_view;
}

void NamedListEditor::swapWithRemembered()
{
    // Example: press on row 0 "A" and release on row 2 "C": row 0 becomes "C" and row 2 "A", while
    // the numbers stay put. If the remembered row no longer exists, setNameAt skips it.
    const int row = selectedRow();
    // Only a press in this very list may hand a name to this release.
    if (row < 0 || m_drag.name.isEmpty() || m_drag.list != m_view)
        return;
    setNameAt(m_drag.row, nameAt(row));
    setNameAt(row, m_drag.name);
}

void NamedListEditor::deleteSelected()
{
    const int row = selectedRow();
    if (row < 0) {
        MessageBoxes::show(QStringLiteral("请选择要删除的数据"), names().noSelectionStyle, window());
        return;
    }
    const QString question = QStringLiteral("你确定要删除‘") + nameAt(row) + names().confirmEnd;
    if (MessageBoxes::show(question, names().confirmStyle, window()) != MessageAnswer::Yes)
        return;
    // Removing the item and then renumbering keeps the numbers running 1 to n.
    delete m_view->takeTopLevelItem(row);
    renumber();
}

void NamedListEditor::renumber()
{
    for (int row = 0; row < rowCount(); ++row)
        m_view->topLevelItem(row)->setText(0, QString::number(row + 1));
}

void NamedListEditor::save()
{
    // An empty list is never written, so a save can never empty the table.
    if (rowCount() == 0) {
        MessageBoxes::show(QStringLiteral("没有要保存的数据"), MessageStyle::Error, window());
        return;
    }
    const BusyLedgerAction action(window());
    // A list the ledger did not take is not reported as saved, and stays on screen to be saved
    // again rather than being replaced by what the table holds.
    if (!writeListToTable()) {
        // A busy ledger ends the save without the failure message.
        if (action.busy())
            return;
        MessageBoxes::show(QStringLiteral("保存失败"), MessageStyle::Error, window());
        return;
    }
    // After a stored save, the view is rebuilt from the table, so it shows the numbers and names
    // exactly as saved.
    m_view->clear();
    m_records.moveFirst();
    fill();
    MessageBoxes::show(QStringLiteral("保存成功"), MessageStyle::Information, window());
    refreshMainWindowLists();
}

bool NamedListEditor::writeListToTable()
{
    // The old list stays whole until the new one is stored whole.
    LedgerTransaction transaction({&m_records});
    // If any step fails, false is returned before commit.
    if (!transaction.isActive() || !m_records.deleteAll())
        return false;
    for (int row = 0; row < rowCount(); ++row) {
        m_records.addNew();
        // The number is written from the row's text through integerPart.
        m_records.writeInteger(numberField, integerPart(numberAt(row)));
        m_records.writeText(names().nameField, nameAt(row));
        if (!m_records.update())
            return false;
    }
    return transaction.commit();
}

// The main window's filter lists of this list's kind go back to "全部" and take the saved names
// again; its grids and filter values stay as they are.
void NamedListEditor::refreshMainWindowLists() const
{
    // m_main is a QPointer, so a main window that has been destroyed is skipped.
    MainWindow* main = m_main.data();
    if (!main)
        return;
    if (m_which == NamedList::Members) {
        stripToFirstItem(main->memberFilterList(EntryKind::Expense));
        stripToFirstItem(main->memberFilterList(EntryKind::Income));
        Recordset& members = main->recordset(3);
        members.openTable(Ledger::memberTable);
        // The recordset is moved to its last record, where fillMemberFilterCombos begins reading.
        members.moveLast();
        main->fillMemberFilterCombos();
        return;
    }
    // Any list other than members is a category list; the income list maps to Income here.
    const EntryKind kind = m_which == NamedList::ExpenseCategories ? EntryKind::Expense : EntryKind::Income;
    stripToFirstItem(main->categoryFilterList(kind));
    Recordset& categories = main->categoryRecordset(kind);
    categories.openTable(namesOf(kind).categoryTable);
    categories.moveLast();
    main->fillCategoryFilter(kind);
}

// ---- the list windows -----------------------------------------------------------------------

NamedListWindow::NamedListWindow(MainWindow* mainWindow, QWidget* parent)
    : QDialog(parent), m_main(mainWindow)
{
    m_menu = named(new QMenu(this), QStringLiteral("修改删除"));
    m_menu->setTitle(QStringLiteral("修改删除"));
    connect(m_menu->addAction(QStringLiteral("修改")), &QAction::triggered, this,
            &NamedListWindow::onModifyMenu);
    connect(m_menu->addAction(QStringLiteral("删除")), &QAction::triggered, this,
            &NamedListWindow::onDeleteMenu);
}

NamedListWindow::~NamedListWindow() = default;

NamedListEditor* NamedListWindow::makeList(NamedList which, QWidget* parent)
{
    // Every list made here shares the window's one drag state and its main window.
    return new NamedListEditor(which, m_drag, m_main, parent);
}

QLayout* NamedListWindow::makeSaveExitButtons(const QString& saveName, const QString& exitName)
{
    auto* save = named(new QPushButton(QStringLiteral("保存"), this), saveName);
    auto* exit = named(new QPushButton(QStringLiteral("退出"), this), exitName);
    // Enter in a name box must not save or close the window.
    save->setAutoDefault(false);
    exit->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &NamedListWindow::onSaveClicked);
    connect(exit, &QPushButton::clicked, this, &NamedListWindow::onExitClicked);
    auto* row = new QHBoxLayout;
    // Equal stretches centre the two buttons and space them evenly.
    row->addStretch(1);
    row->addWidget(save);
    row->addStretch(1);
    row->addWidget(exit);
    row->addStretch(1);
    return row;
}

void NamedListWindow::popUpMenuOver(const NamedListEditor* list)
{
    // Without a selected row, a right press opens no menu, so "修改" and "删除" always have a row to
    // act on.
    if (list->selectedRow() >= 0)
        m_menu->popup(QCursor::pos());
}

void NamedListWindow::onModifyMenu()
{
    RenameDialog::showForSelection();
}

void NamedListWindow::onDeleteMenu()
{
    // currentList decides which list "删除" and "保存" act on in a window with several lists.
    currentList()->deleteSelected();
}

void NamedListWindow::onSaveClicked()
{
    currentList()->save();
}

void NamedListWindow::onExitClicked()
{
    // Closed from code, without asking and without saving: the close box does the same.
    done(QDialog::Rejected);
}
