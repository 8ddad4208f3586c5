/*
 * Builds a dialog that asks for the first ledger's password twice and keeps it open until both
 * entries are equal and not empty. Only password() hands the typed text back to the caller.
 */
#include "firstpasswordwindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QLineEdit* passwordBox(const QString& name)
{
    // Both boxes hide what is typed, and their object names make them findable by name.
    auto* box = new QLineEdit;
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

} // namespace

FirstPasswordWindow::FirstPasswordWindow(const QString& userName, QWidget* parent)
    : QDialog(parent), m_password(passwordBox(QStringLiteral("密码框"))),
      m_again(passwordBox(QStringLiteral("确认框"))), m_problem(new QLabel)
{
    setWindowTitle(QStringLiteral("Tavrelbook 新账本"));
    // The user name is only shown here; the dialog does not store it.
    auto* intro = new QLabel(QStringLiteral("新账本的登录用户是“%1”。请设置它的密码：").arg(userName));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("密码："), m_password);
    form->addRow(QStringLiteral("再输一次："), m_again);
    m_problem->setObjectName(QStringLiteral("提示"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &FirstPasswordWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FirstPasswordWindow::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
}

QString FirstPasswordWindow::password() const
{
    return m_password->text();
}

void FirstPasswordWindow::accept()
{
    // Overriding accept means the OK button only closes the dialog once both checks pass;
    // otherwise the reason shows in m_problem and the entries stay as typed.
    if (m_password->text().isEmpty())
        m_problem->setText(QStringLiteral("密码不能为空。"));
    else if (m_password->text() != m_again->text())
        m_problem->setText(QStringLiteral("两次输入的密码不一致。"));
    else
        QDialog::accept();
}
