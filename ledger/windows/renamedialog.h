#pragma once

#include <QDialog>

class NamedListEditor;
class QLabel;
class QLineEdit;
class QPushButton;

// Renames the selected row of the list in front: the current tab of the category window, else
// the member window's list. Not modal and without an owner, so the list window stays usable while
// it is open; the list and row are found again when "修改" is clicked. Only the list on screen
// changes: the name reaches the table with that window's "保存".
class RenameDialog final : public QDialog
{
    Q_OBJECT

public:
    RenameDialog();
    ~RenameDialog() override;
    Q_DISABLE_COPY_MOVE(RenameDialog)

    // Shows the one rename dialog, set up again from the current selection when it is already
    // open, and returns it.
    static RenameDialog* showForSelection();

    void onCreated();
    void onModifyClicked();

private:
    void buildControls();

    QLabel* m_label = nullptr;       // "标签1"
    QLineEdit* m_edit = nullptr;     // "编辑框1"
    QPushButton* m_button = nullptr; // "按钮1"
};

// The list the rename dialog acts on at this moment: the category window is tested first.
NamedListEditor* renameTarget();
