#include "datefilterwindow.h"

#include "busyledgeraction.h"
#include "clock.h"
#include "datepaircheck.h"
#include "dayscan.h"
#include "mainwindow.h"
#include "textforms.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DateFilterWindow::DateFilterWindow(MainWindow* mainWindow, QWidget* parent)
    : QDialog(parent), m_main(mainWindow)
{
    setWindowTitle(QStringLiteral("筛选日期"));
    auto* startLabel = new QLabel(QStringLiteral("开始日期："), this);
    startLabel->setObjectName(QStringLiteral("标签1"));
    auto* endLabel = new QLabel(QStringLiteral("终止日期："), this);
    endLabel->setObjectName(QStringLiteral("标签2"));
    m_start = new QDateTimeEdit(this);
    m_start->setObjectName(QStringLiteral("日期框1"));
    m_end = new QDateTimeEdit(this);
    m_end->setObjectName(QStringLiteral("日期框2"));
    DateBox::setUp(m_start);
    DateBox::setUp(m_end);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("按钮1"));
    ok->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(startLabel, m_start);
    form->addRow(endLabel, m_end);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addLayout(form);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    connect(ok, &QPushButton::clicked, this, &DateFilterWindow::onOkClicked);

    onCreated();
    // Wired only now that both boxes hold their first values.
    m_check = new DatePairCheck(
        m_start, m_end, [this] { onStartDateChanged(); }, [this] { onEndDateChanged(); }, this);
}

void DateFilterWindow::onCreated()
{
    move(x(), 200);
    DateBox::setQuietly(m_start, Clock::firstDayOfMonth());
    // The end box starts at now, which keeps the pair in order and lets "确定" load today.
    DateBox::setQuietly(m_end, Clock::now());
    findChild<QPushButton*>(QStringLiteral("按钮1"))->setFocus();
}

void DateFilterWindow::onStartDateChanged()
{
    m_check->checkStart(&Clock::firstDayOfMonth);
}

void DateFilterWindow::onEndDateChanged()
{
    m_check->checkEnd();
}

void DateFilterWindow::onOkClicked()
{
    MainWindow* main = m_main.data();
    const int tab = main ? main->currentTab() : -1;
    if (tab == 0 || tab == 1) {
        const EntryKind kind = main->currentKind();
        // The boxes show days: the range is those days, whatever time of day the boxes keep.
        const LocalDateTime start = DateBox::value(m_start).dayOnly();
        const LocalDateTime end = DateBox::value(m_end).dayOnly();
        // A ledger held by another program keeps the rows shown, and with them the range they are of.
        const BusyLedgerAction action(this);
        main->takeFilterValues(kind);
        main->dateFilterDayCount = static_cast<int>(scanDayCount(start, end));
        main->loadMatchingDays(kind, start, main->dateFilterDayCount);
        if (action.busy()) {
            done(QDialog::Rejected);
            return;
        }
        main->rangeStart = start;
        main->rangeEnd = end;
        main->rangeTextBox(kind)->setText(dayToText(start) + QStringLiteral("至") + dayToText(end));
    }
    done(QDialog::Accepted);
}
