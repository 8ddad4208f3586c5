/*
 * A dialog for editing the member list: one NamedListEditor on the member table, with the shared
 * save and exit buttons below it. The constructor builds the controls, records the window as the
 * open member window, and then opens and fills the list. Its handlers pass the list's "增加" button
 * and mouse events straight to the editor, and pass right presses to the shared pop-up menu.
 */
#include "memberwindow.h"

#include "screenfit.h"

#include <QVBoxLayout>

namespace {

// The design size is applied first; fitOnScreen then adjusts the window to the screen.
constexpr int designWidth = 318;
constexpr int designHeight = 479;

} // namespace

MemberWindow::MemberWindow(MainWindow* mainWindow, QWidget* parent) : NamedListWindow(mainWindow, parent)
{
    setWindowTitle(QStringLiteral("记账成员"));
    buildControls();
    trackWhileOpen(this);
    onCreated();
}

MemberWindow::~MemberWindow() = default;

MemberWindow* MemberWindow::openWindow()
{
    return openWindowOf<MemberWindow>();
}

void MemberWindow::buildControls()
{
    m_list = makeList(NamedList::Members, this);
    connectList(m_list, &MemberWindow::onAddClicked, &MemberWindow::onListMousePressed,
                &MemberWindow::onListMouseReleased, &MemberWindow::onListRightClick);

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_list, 1);
    column->addLayout(makeSaveExitButtons(QStringLiteral("按钮2"), QStringLiteral("按钮3")));
    resize(designWidth, designHeight);
    fitOnScreen(this);
}

void MemberWindow::onCreated()
{
    if (m_list->open())
        m_list->view()->setFocus();
}

void MemberWindow::onAddClicked()
{
    m_list->add();
}

void MemberWindow::onListMousePressed()
{
    m_list->rememberPressedRow();
}

void MemberWindow::onListMouseReleased()
{
    m_list->swapWithRemembered();
}

void MemberWindow::onListRightClick()
{
    popUpMenuOver(m_list);
}

void MemberWindow::fillMemberList()
{
    m_list->fill();
}
