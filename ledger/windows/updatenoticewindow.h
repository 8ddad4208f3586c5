#pragma once

#include <QDialog>

class QLabel;

// Tells the user that the installed client is the latest one. The user closes it.
class UpdateNoticeWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit UpdateNoticeWindow(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(UpdateNoticeWindow)

    void onCreated();

private:
    QLabel* m_notice = nullptr; // "标签1"
};
