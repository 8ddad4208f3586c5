#pragma once

#include "database.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

class MainWindow;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;

// The three name lists the program maintains. They behave alike and differ only in the names
// below: the member list and the two category lists.
enum class NamedList { Members, ExpenseCategories, IncomeCategories };

struct NamedListNames
{
    QString table;
    QString nameField;
    QString nameColumn;       // title of list column 1
    int numberColumnWidth;    // list column 0, "序号"
    QString caption;          // the label beside the name edit box
    QString emptyNameMessage; // "增加" with an empty edit box
    int emptyNameStyle;
    int noSelectionStyle; // "删除" with no selected row
    QString confirmEnd;   // the delete question: "你确定要删除‘" + name + confirmEnd
    int confirmStyle;
    QString hint;
    QString renameTitle; // the rename dialog's title and label for this list
    QString renameCaption;
    // Form names of the controls.
    QString labelName;
    QString editName;
    QString addButtonName;
    QString listName;
    QString groupBoxName; // empty: the list stands on its page without a group box
    QString groupBoxTitle;
};

const NamedListNames& namesOf(NamedList list);

// A report-style list of two columns, "序号" and the name. It tells its window of left presses
// and releases and of right presses only after it has moved its selection, so a handler reads
// the row the user pressed. Rows never move by dragging: the drag rule swaps names instead.
class NamedListView final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit NamedListView(QWidget* parent = nullptr);

    // The selected row, -1 when none.
    int selectedRow() const;

signals:
    void leftPressed();
    void leftReleased();
    void rightPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The second press of a double click is a press as well.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void tellPress(const QMouseEvent* event);
};

// The row remembered by the last left press, and the list it was pressed in. A window holds one
// for all of its lists, so a release in one list never takes a name remembered in another.
struct ListDragState
{
    QString name;
    int row = -1;
    QPointer<NamedListView> list;
};

// One name list at work: its edit box and "增加" button, the list on screen (a working copy),
// the hint, and its own connection and recordset on its table. Nothing reaches the table before
// save(), which also refreshes the filter lists of the main window the list works for.
class NamedListEditor final : public QWidget
{
    Q_OBJECT

public:
    NamedListEditor(NamedList which, ListDragState& drag, MainWindow* mainWindow, QWidget* parent = nullptr);
    ~NamedListEditor() override;
    Q_DISABLE_COPY_MOVE(NamedListEditor)

    NamedList which() const { return m_which; }
    const NamedListNames& names() const { return namesOf(m_which); }
    NamedListView* view() const { return m_view; }
    QLineEdit* nameEdit() const { return m_edit; }
    QPushButton* addButton() const { return m_addButton; }

    // Opens the connection and the table and fills the list; false when the ledger cannot be
    // opened, which leaves the list empty.
    bool open();
    // Appends the recordset's rows from its current record on, as stored; the list is not cleared.
    void fill();

    void add();
    void rememberPressedRow();
    void swapWithRemembered();
    void deleteSelected();
    void save();

    int rowCount() const;
    int selectedRow() const { return m_view->selectedRow(); }
    QString numberAt(int row) const;
    QString nameAt(int row) const;
    void setNameAt(int row, const QString& name);

private:
    void buildControls();
    void appendRow(const QString& number, const QString& name);
    void renumber();
    bool writeListToTable();
    void refreshMainWindowLists() const;

    NamedList m_which;
    ListDragState& m_drag;
    QPointer<MainWindow> m_main;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_addButton = nullptr;
    NamedListView* m_view = nullptr;
    QLabel* m_hint = nullptr;

    // Declared in this order so the recordset is released before its connection.
    DatabaseConnection m_connection;
    Recordset m_records;
};

// What the member window and the category window share: the pop-up menu "修改删除", the drag
// state of their lists, and "修改", "删除", "保存" and "退出", which act on the list in front.
class NamedListWindow : public QDialog
{
    Q_OBJECT

public:
    ~NamedListWindow() override;
    Q_DISABLE_COPY_MOVE(NamedListWindow)

    // The list that "删除" and "保存" act on.
    virtual NamedListEditor* currentList() const = 0;
    QMenu* popUpMenu() const { return m_menu; }

    void onModifyMenu();
    void onDeleteMenu();
    void onSaveClicked();
    void onExitClicked();

protected:
    // mainWindow: the window whose filter lists a save refreshes; none leaves them out.
    NamedListWindow(MainWindow* mainWindow, QWidget* parent);

    // The one open window of a class: set by trackWhileOpen, cleared when the window closes
    // ("退出", the close box) or is destroyed. The rename dialog finds its list through it.
    template <typename Window> static QPointer<Window>& openWindowOf()
    {
        static QPointer<Window> window;
        return window;
    }
    template <typename Window> static void trackWhileOpen(Window* window)
    {
        openWindowOf<Window>() = window;
        connect(window, &QDialog::finished, window, [window] {
            if (openWindowOf<Window>() == window)
                openWindowOf<Window>() = nullptr;
        });
    }

    NamedListEditor* makeList(NamedList which, QWidget* parent);
    // A list's "增加" and its mouse events go to the window's own handlers for that list.
    template <typename Window>
    void connectList(NamedListEditor* list, void (Window::*onAdd)(), void (Window::*onPressed)(),
                     void (Window::*onReleased)(), void (Window::*onRightClick)())
    {
        auto* window = static_cast<Window*>(this);
        connect(list->addButton(), &QPushButton::clicked, window, onAdd);
        connect(list->view(), &NamedListView::leftPressed, window, onPressed);
        connect(list->view(), &NamedListView::leftReleased, window, onReleased);
        connect(list->view(), &NamedListView::rightPressed, window, onRightClick);
    }
    QLayout* makeSaveExitButtons(const QString& saveName, const QString& exitName);
    // The right press: the pop-up menu opens at the pointer when the list has a selected row.
    void popUpMenuOver(const NamedListEditor* list);

private:
    QPointer<MainWindow> m_main;
    QMenu* m_menu = nullptr;
    ListDragState m_drag;
};
