/*
 * Keeps at most one rename dialog alive through a guarded pointer that empties itself when the
 * dialog, deleted on close, is destroyed. showForSelection reuses that dialog or builds one, fills
 * it from renameTarget and brings it to the front. onModifyClicked asks renameTarget again and
 * writes the edited name to whatever row that list has selected at that moment.
 */
#include "renamedialog.h"

#include "categorywindow.h"
#include "memberwindow.h"
#include "messagebox.h"
#include "screenfit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPointer<RenameDialog>& openRenameDialog()
{
    static QPointer<RenameDialog> dialog;
    return dialog;
}

constexpr int designWidth = 355;
constexpr int designHeight = 100;

} // namespace

NamedListEditor* renameTarget()
{
    if (CategoryWindow* categories = CategoryWindow::openWindow())
        return categories->currentList();
    if (MemberWindow* members = MemberWindow::openWindow())
        return members->list();
    return nullptr;
}

RenameDialog::RenameDialog()
{
    // Deleting on close is what empties the guarded pointer, so the next showForSelection builds a
    // fresh dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    onCreated();
}

RenameDialog::~RenameDialog() = default;

RenameDialog* RenameDialog::showForSelection()
{
    QPointer<RenameDialog>& dialog = openRenameDialog();
    // An open dialog is refilled rather than duplicated, losing any text typed in its box.
    if (dialog)
        dialog->onCreated();
    else
        dialog = new RenameDialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void RenameDialog::buildControls()
{
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("标签1"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("编辑框1"));
    m_button = new QPushButton(QStringLiteral("修改"), this);
    m_button->setObjectName(QStringLiteral("按钮1"));
    connect(m_button, &QPushButton::clicked, this, &RenameDialog::onModifyClicked);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_label);
    nameRow->addWidget(m_edit, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_button);
    auto* column = new QVBoxLayout(this);
    column->addLayout(nameRow);
    column->addLayout(buttonRow);
    resize(designWidth, designHeight);
    fitOnScreen(this);
}

void RenameDialog::onCreated()
{
    const NamedListEditor* list = renameTarget();
    // With neither list window open, the title, caption and box keep what they held.
    if (!list)
        return;
    setWindowTitle(list->names().renameTitle);
    m_label->setText(list->names().renameCaption);
    m_edit->setText(list->nameAt(list->selectedRow()));
}

void RenameDialog::onModifyClicked()
{
    const QString name = m_edit->text();
    if (name.isEmpty()) {
        // The warning reuses the caption, so it names the list the dialog was last filled for.
        MessageBoxes::show(m_label->text() + QStringLiteral("不能为空"), MessageStyle::Warning, this);
        return;
    }
    NamedListEditor* list = renameTarget();
    if (!list)
        return;
    const int row = list->selectedRow();
    // With no row selected the name goes nowhere, yet the dialog still closes.
    if (row >= 0)
        list->setNameAt(row, name);
    close();
}
