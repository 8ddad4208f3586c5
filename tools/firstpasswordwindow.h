#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

// The first ledger's password asked in a small window, for a start from the desktop's menu where
// there is no terminal to ask on. The password is typed twice; an empty one or two that differ
// are told in the window, which stays open.
class FirstPasswordWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit FirstPasswordWindow(const QString& userName, QWidget* parent = nullptr);

    QString password() const;

protected:
    void accept() override;

private:
    QLineEdit* m_password = nullptr;
    QLineEdit* m_again = nullptr;
    QLabel* m_problem = nullptr;
};
