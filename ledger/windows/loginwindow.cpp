#include "loginwindow.h"

#include "backupfolder.h"
#include "busyledgeraction.h"
#include "findcondition.h"
#include "formname.h"
#include "hyperlinkbox.h"
#include "ledgerschema.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "namelists.h"
#include "oldledgerconversion.h"
#include "password.h"
#include "screenfit.h"
#include "session.h"
#include "settings.h"
#include "showntext.h"
#include "skin.h"
#include "system.h"
#include "updatenames.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

const QString userNameField = QStringLiteral("用户名");
const QString passwordField = QStringLiteral("密码");

LoginWindow::MainWindowOpener& mainWindowOpener()
{
    static LoginWindow::MainWindowOpener opener;
    return opener;
}

// The user name box lies over the user list and leaves only the list's drop-down arrow showing:
// the user types into the box or picks from the list.
class UserNameField final : public QWidget
{
public:
    UserNameField(QComboBox* list, QLineEdit* edit, QWidget* parent)
        : QWidget(parent), m_list(list), m_edit(edit)
    {
        m_list->setParent(this);
        m_edit->setParent(this); // added last, so it lies on top
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // As high as an edit box, so the name and password boxes look alike.
    QSize sizeHint() const override { return {m_list->sizeHint().width(), m_edit->sizeHint().height()}; }
    QSize minimumSizeHint() const override
    {
        return {m_list->minimumSizeHint().width(), m_edit->minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_list->setGeometry(rect());
        m_edit->setGeometry(0, 0, textPartWidth(), height());
    }

private:
    int textPartWidth() const
    {
        QStyleOptionComboBox option;
        option.initFrom(m_list);
        option.editable = m_list->isEditable();
        option.frame = m_list->hasFrame();
        option.subControls = QStyle::SC_All;
        const QRect arrow =
            m_list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, m_list);
        const int left = arrow.isValid() ? arrow.left() : width() - 20;
        return qBound(0, left, width());
    }

    QComboBox* m_list;
    QLineEdit* m_edit;
};

} // namespace

LoginWindow::LoginWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tavrelbook"));
    buildControls();
    connectEvents();
    onCreated();
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::setMainWindowOpener(MainWindowOpener opener)
{
    mainWindowOpener() = std::move(opener);
}

void LoginWindow::buildControls()
{
    m_userLabel = named(new QLabel(QStringLiteral("用户名："), this), QStringLiteral("标签1"));
    m_userList = named(new NameList, QStringLiteral("组合框1"));
    m_userEdit = named(new QLineEdit, QStringLiteral("编辑框1"));
    auto* userField = new UserNameField(m_userList, m_userEdit, this);
    m_passwordLabel = named(new QLabel(QStringLiteral("密码："), this), QStringLiteral("标签2"));
    m_passwordEdit = named(new QLineEdit(this), QStringLiteral("编辑框2"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_loginButton = named(new QPushButton(QStringLiteral("登录"), this), QStringLiteral("按钮1"));
    m_exitButton = named(new QPushButton(QStringLiteral("退出"), this), QStringLiteral("按钮2"));
    m_siteLabel = named(new QLabel(QStringLiteral("Tavrel官网："), this), QStringLiteral("标签3"));
    m_siteLink = named(new HyperlinkBox(this), QStringLiteral("超级链接框1"));
    // The setting as it stands, opened the way the web reads use it.
    const ServerSettings server = SettingsStore::serverSettings();
    m_siteLink->setLink(server.webServer, server.webServerAddress());
    // Without a web server the line would be a caption followed by nothing.
    const bool hasSite = !server.webServer.isEmpty();
    m_siteLabel->setVisible(hasSite);
    m_siteLink->setVisible(hasSite);

    // The design places, as a grid: labels on the left, boxes on the right, the buttons between
    // the password and the site link. Column 2 is about as wide as the list's arrow, which only
    // the user name field reaches into, so the name and password boxes end at about one edge.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_loginButton);
    buttons->addStretch(3);
    buttons->addWidget(m_exitButton);
    buttons->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 20, 24, 16);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(14);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, 23);
    grid->addWidget(m_userLabel, 0, 0);
    grid->addWidget(userField, 0, 1, 1, 2);
    grid->addWidget(m_passwordLabel, 1, 0);
    grid->addWidget(m_passwordEdit, 1, 1);
    grid->addLayout(buttons, 2, 0, 1, 3);
    grid->addWidget(m_siteLabel, 3, 0);
    grid->addWidget(m_siteLink, 3, 1, 1, 2);

    setTabOrder(m_userEdit, m_userList);
    setTabOrder(m_userList, m_passwordEdit);
    setTabOrder(m_passwordEdit, m_loginButton);
    setTabOrder(m_loginButton, m_exitButton);

    move(50, 50);
    resize(QSize(312, 202).expandedTo(sizeHint()));
    fitOnScreen(this);
}

void LoginWindow::connectEvents()
{
    // A pick by the user, not every change of the current item.
    connect(m_userList, &QComboBox::activated, this, &LoginWindow::onUserSelected);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginWindow::onLoginClicked);
    // Enter after the password is the same attempt as a click on "登录", checks and all.
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, &LoginWindow::onLoginClicked);
    connect(m_exitButton, &QPushButton::clicked, this, &LoginWindow::onExitClicked);
}

void LoginWindow::onCreated()
{
    // The skin comes first, before anything else the program shows.
    applySkin(loginSkinNumber);

    // Only a real folder is removed with its contents; a link in its place loses just the link,
    // never what it points to.
    const QString updateFolder = System::dataPath(UpdateNames::folder);
    const QFileInfo folder(updateFolder);
    if (folder.isSymLink())
        QFile::remove(updateFolder);
    else if (folder.isDir())
        QDir(updateFolder).removeRecursively();
    // A backup killed midway leaves its temporary copy of the ledger behind.
    BackupFolder::removeLeftovers();

    // The Access file of the old program is converted before it is opened.
    OldLedgerConversion::convertIfOld(System::ledgerPath());
    if (!m_connection.open(System::ledgerPath(), QString()))
        return;
    m_users.bind(&m_connection);
    m_users.openTable(Ledger::userTable);
    m_users.moveLast();
    fillUserList();
}

void LoginWindow::fillUserList()
{
    insertNamesFromLast(m_users, userNameField, {m_userList}, 0);
    // The first insert into an empty list selects it; the list starts with nothing picked.
    m_userList->setCurrentIndex(-1);
}

void LoginWindow::onUserSelected()
{
    m_userEdit->setText(m_userList->currentText());
}

void LoginWindow::onLoginClicked()
{
    const QString userName = m_userEdit->text();
    const QString password = m_passwordEdit->text();
    if (userName.isEmpty()) {
        MessageBoxes::show(QStringLiteral("请选择用户"), MessageStyle::Warning, this);
        m_userEdit->setFocus();
        return;
    }
    if (password.isEmpty()) {
        MessageBoxes::show(QStringLiteral("请输入密码"), MessageStyle::Warning, this);
        m_passwordEdit->setFocus();
        return;
    }
    // A ledger held by another program is told as such, never as a missing user.
    const BusyLedgerAction action(this);
    m_users.moveFirst();
    const bool found = m_users.findNext(makeFindCondition(userNameField, userName));
    if (action.busy())
        return;
    if (!found) {
        MessageBoxes::show(QStringLiteral("此用户不存在"), MessageStyle::Warning, this);
        return;
    }
    readUserRecord();
    if (!passwordMatches(password, loginStoredPassword)) {
        refusePassword();
        return;
    }
    // The main window exists before this one closes, so the program never runs out of windows.
    // Its creation may wait on a modal window of its own, which blocks only the main window:
    // meanwhile this window takes no input, so no second "登录" makes a second main window. It
    // may be gone when the creation returns.
    const QPointer<LoginWindow> self(this);
    setEnabled(false);
    if (const MainWindowOpener open = mainWindowOpener())
        open();
    else
        MainWindow::open();
    if (self)
        close();
}

void LoginWindow::readUserRecord()
{
    loginUserName = m_users.readText(userNameField);
    loginStoredPassword = m_users.readText(passwordField);
}

void LoginWindow::refusePassword()
{
    MessageBoxes::show(QStringLiteral("密码错误"), MessageStyle::Error, this);
    m_passwordEdit->clear();
    m_passwordEdit->setFocus();
}

void LoginWindow::onExitClicked()
{
    close();
}
