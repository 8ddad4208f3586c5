#pragma once

#include "namedlisteditor.h"

// "记账成员": the list of the bookkeeping members in 记账成员表. Its one list is always the list
// acted on; a save refreshes the main window's two member filter lists.
class MemberWindow final : public NamedListWindow
{
    Q_OBJECT

public:
    explicit MemberWindow(MainWindow* mainWindow, QWidget* parent = nullptr);
    ~MemberWindow() override;
    Q_DISABLE_COPY_MOVE(MemberWindow)

    // The member window while it is open, else none.
    static MemberWindow* openWindow();

    NamedListEditor* list() const { return m_list; }
    NamedListEditor* currentList() const override { return m_list; }

    void onCreated();
    void onAddClicked();
    void onListMousePressed();
    void onListMouseReleased();
    void onListRightClick();
    void fillMemberList();

private:
    void buildControls();

    NamedListEditor* m_list = nullptr; // "超级列表框1" with its edit box and "增加"
};
