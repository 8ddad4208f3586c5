#pragma once

#include <QDialog>

class DatePairCheck;
class QDateTimeEdit;

// Loads the main window's current tab over a chosen range of days, with the tab's member and
// category filters, and makes that range the main window's date range.
class DateFilterWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit DateFilterWindow(QWidget* parent = nullptr);

    void onCreated();
    void onStartDateChanged();
    void onEndDateChanged();
    void onOkClicked();

private:
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    DatePairCheck* m_check = nullptr;
};
