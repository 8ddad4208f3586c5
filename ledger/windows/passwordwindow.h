#pragma once

#include "database.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Lets the logged-in user change their own password: the 密码 of the 用户表 row named by
// loginUserName, and no other field or row. The new password is stored hashed.
class PasswordWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordWindow(QWidget* parent = nullptr);
    ~PasswordWindow() override;
    Q_DISABLE_COPY_MOVE(PasswordWindow)

    void onCreated();
    void onSaveClicked();

private:
    void buildControls();
    void connectEvents();

    // The checks on the typed texts alone, in their order; false after showing the first failure.
    bool typedTextsPass();
    // Makes the logged-in user's row current when the old password matches it.
    bool oldPasswordMatches();
    bool storeNewPassword();

    QLabel* m_oldLabel = nullptr;        // "标签1"
    QLineEdit* m_oldEdit = nullptr;      // "编辑框1"
    QLabel* m_newLabel = nullptr;        // "标签2"
    QLineEdit* m_newEdit = nullptr;      // "编辑框2"
    QLabel* m_confirmLabel = nullptr;    // "标签3"
    QLineEdit* m_confirmEdit = nullptr;  // "编辑框3"
    QPushButton* m_saveButton = nullptr; // "按钮1"
    QPushButton* m_exitButton = nullptr; // "按钮2"

    // Declared in this order so the recordset is released before its connection.
    DatabaseConnection m_connection; // "数据库连接1"
    Recordset m_users;               // "记录集1", on 用户表
};
