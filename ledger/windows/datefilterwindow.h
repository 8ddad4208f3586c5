#pragma once

#include <QDialog>
#include <QPointer>

class DatePairCheck;
class MainWindow;
class QDateTimeEdit;

// Loads the current tab of the main window it was opened for over a chosen range of days, with
// the tab's member and category filters, and makes that range the main window's date range.
class DateFilterWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit DateFilterWindow(MainWindow* mainWindow, QWidget* parent = nullptr);

    void onCreated();
    void onStartDateChanged();
    void onEndDateChanged();
    void onOkClicked();

private:
    QPointer<MainWindow> m_main;
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    DatePairCheck* m_check = nullptr;
};
