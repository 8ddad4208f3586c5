#pragma once

#include "database.h"

#include <QWidget>
#include <functional>

class HyperlinkBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The program's first window: it skins the program, removes the folder an earlier update left
// behind, lists the users of 用户表 and checks a user name and password against that table. A
// successful login opens the main window and closes this one, which then deletes itself.
class LoginWindow final : public QWidget
{
    Q_OBJECT

public:
    using MainWindowOpener = std::function<void()>;

    LoginWindow();
    ~LoginWindow() override;
    Q_DISABLE_COPY_MOVE(LoginWindow)

    // Test seam: while set, a successful login runs this instead of opening the main window (not
    // modal, no owner) before this window closes.
    static void setMainWindowOpener(MainWindowOpener opener);

private:
    void buildControls();
    void connectEvents();

    void onCreated();
    void onUserSelected();
    void onLoginClicked();
    void onExitClicked();

    void fillUserList();
    void readUserRecord();
    void refusePassword();

    QLabel* m_userLabel = nullptr;        // "标签1"
    QLineEdit* m_userEdit = nullptr;      // "编辑框1", over the list
    QComboBox* m_userList = nullptr;      // "组合框1"
    QLabel* m_passwordLabel = nullptr;    // "标签2"
    QLineEdit* m_passwordEdit = nullptr;  // "编辑框2"
    QPushButton* m_loginButton = nullptr; // "按钮1"
    QPushButton* m_exitButton = nullptr;  // "按钮2"
    QLabel* m_siteLabel = nullptr;        // "标签3"
    HyperlinkBox* m_siteLink = nullptr;   // "超级链接框1"

    // Declared in this order so the recordset is released before its connection.
    DatabaseConnection m_connection; // "数据库连接1"
    Recordset m_users;               // "记录集1", on 用户表
};
