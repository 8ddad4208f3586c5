#include "passwordwindow.h"

#include "findcondition.h"
#include "formname.h"
#include "ledgerschema.h"
#include "messagebox.h"
#include "password.h"
#include "screenfit.h"
#include "session.h"
#include "system.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString userNameField = QStringLiteral("用户名");
const QString passwordField = QStringLiteral("密码");

QLineEdit* passwordBox(const QString& formName, QWidget* parent)
{
    auto* box = named(new QLineEdit(parent), formName);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

} // namespace

PasswordWindow::PasswordWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("修改密码"));
    buildControls();
    connectEvents();
    onCreated();
}

PasswordWindow::~PasswordWindow() = default;

void PasswordWindow::buildControls()
{
    m_oldLabel = named(new QLabel(QStringLiteral("原密码："), this), QStringLiteral("标签1"));
    m_oldEdit = passwordBox(QStringLiteral("编辑框1"), this);
    m_newLabel = named(new QLabel(QStringLiteral("新密码："), this), QStringLiteral("标签2"));
    m_newEdit = passwordBox(QStringLiteral("编辑框2"), this);
    m_confirmLabel = named(new QLabel(QStringLiteral("确认密码："), this), QStringLiteral("标签3"));
    m_confirmEdit = passwordBox(QStringLiteral("编辑框3"), this);
    m_saveButton = named(new QPushButton(QStringLiteral("保存"), this), QStringLiteral("按钮1"));
    m_exitButton = named(new QPushButton(QStringLiteral("退出"), this), QStringLiteral("按钮2"));
    // Enter in a box must not press a button the user did not choose.
    m_saveButton->setAutoDefault(false);
    m_exitButton->setAutoDefault(false);

    // The design places: three label and box rows, then the two buttons under the boxes' middle.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(2);
    buttons->addWidget(m_saveButton);
    buttons->addStretch(3);
    buttons->addWidget(m_exitButton);
    buttons->addStretch(2);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 16, 32, 16);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(1, 1);
    // Labels flush against their boxes, so the three colons line up.
    for (QLabel* label : {m_oldLabel, m_newLabel, m_confirmLabel})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_oldLabel, 0, 0);
    grid->addWidget(m_oldEdit, 0, 1);
    grid->addWidget(m_newLabel, 1, 0);
    grid->addWidget(m_newEdit, 1, 1);
    grid->addWidget(m_confirmLabel, 2, 0);
    grid->addWidget(m_confirmEdit, 2, 1);
    grid->setRowMinimumHeight(3, 4);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);

    resize(QSize(304, 195).expandedTo(sizeHint()));
    fitOnScreen(this);
}

void PasswordWindow::connectEvents()
{
    connect(m_saveButton, &QPushButton::clicked, this, &PasswordWindow::onSaveClicked);
    // "退出" leaves like the close box: nothing is saved.
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

void PasswordWindow::onCreated()
{
    if (!m_connection.open(System::ledgerPath(), QString()))
        return;
    m_users.bind(&m_connection);
    m_users.openTable(Ledger::userTable);
}

void PasswordWindow::onSaveClicked()
{
    if (!typedTextsPass())
        return;
    if (!oldPasswordMatches()) {
        MessageBoxes::show(QStringLiteral("原密码错误"), MessageStyle::Error, this);
        return;
    }
    // A password the ledger did not take is not reported as changed.
    if (!storeNewPassword()) {
        MessageBoxes::show(QStringLiteral("密码修改失败"), MessageStyle::Error, this);
        return;
    }
    MessageBoxes::show(QStringLiteral("密码修改成功"), MessageStyle::Information, this);
    accept();
}

bool PasswordWindow::typedTextsPass()
{
    struct Check
    {
        bool failed;
        const char16_t* message;
        int style;
    };
    // No text is trimmed: a password of spaces is a password.
    const Check checks[] = {
        {m_oldEdit->text().isEmpty(), u"请输入原密码", MessageStyle::Warning},
        {m_newEdit->text().isEmpty(), u"请输入新密码", MessageStyle::Warning},
        {m_confirmEdit->text().isEmpty(), u"请输入确认密码", MessageStyle::Warning},
        {m_newEdit->text() != m_confirmEdit->text(), u"密码不一致", MessageStyle::Error},
    };
    for (const Check& check : checks) {
        if (check.failed) {
            MessageBoxes::show(QString::fromUtf16(check.message), check.style, this);
            return false;
        }
    }
    return true;
}

bool PasswordWindow::oldPasswordMatches()
{
    // The first row of that name in stored order, the same row the login tested.
    m_users.moveFirst();
    if (!m_users.findNext(makeFindCondition(userNameField, loginUserName)))
        return false;
    return passwordMatches(m_oldEdit->text(), m_users.readText(passwordField));
}

bool PasswordWindow::storeNewPassword()
{
    // A failed hash must not overwrite the password with an empty text: the user could never
    // log in again.
    const QString hashed = hashPassword(m_confirmEdit->text());
    if (hashed.isEmpty())
        return false;
    m_users.writeText(passwordField, hashed);
    return m_users.update();
}
