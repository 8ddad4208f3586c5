/*
 * Adds one expense or income entry, chosen by the kind given at construction. The constructor
 * builds the controls, then opens the member and category tables to fill the two combos, and opens
 * the entry table and journal table that a save writes to. A save first checks each field, then
 * writes the entry and its journal twin in one transaction, reloads the main window's current
 * month and asks whether to add another. Every way out (exit, a save answered no, Escape or
 * closing) goes through reloadTwice.
 */
#include "entrywindow.h"

#include "busyledgeraction.h"
#include "clock.h"
#include "ledgerschema.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "namelists.h"
#include "pause.h"
#include "screenfit.h"
#include "showntext.h"
#include "system.h"
#include "textforms.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The first item of both combos; checksPass treats this text as no choice made.
const QString pleaseChoose = QStringLiteral("请选择");
constexpr int descriptionLimit = 200;

// The description box holds at most 200 characters, however they arrive.
void limitLength(QPlainTextEdit* box)
{
    // Trims after the fact, so typing, pasting and dropping are all covered. Pasting 250
    // characters with the cursor at 250 leaves 200 characters and the cursor at min(250, 200) =
    // 200. setPlainText raises textChanged again, but that second run sees 200 characters and
    // returns, so the trim never loops.
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box] {
        const QString text = box->toPlainText();
        if (text.size() <= descriptionLimit)
            return;
        QTextCursor cursor = box->textCursor();
        const int position = std::min(cursor.position(), descriptionLimit);
        box->setPlainText(text.left(descriptionLimit));
        cursor = box->textCursor();
        cursor.setPosition(position);
        box->setTextCursor(cursor);
    });
}

} // namespace

EntryWindow::EntryWindow(EntryKind kind, MainWindow* mainWindow, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_main(mainWindow)
{
    buildControls();
    onCreated();
}

EntryWindow::~EntryWindow() = default;

void EntryWindow::buildControls()
{
    // The kind's word fills the title and several labels, so one layout serves both kinds.
    const QString word = namesOf(m_kind).word;
    setWindowTitle(QStringLiteral("新增") + word);
    resize(423, 302);

    const auto label = [this](const QString& name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("日期框1"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    // Starts at today; saveEntry keeps only the box's date.
    m_date->setDate(Clock::now().date());
    m_member = new NameList(this);
    m_member->setObjectName(QStringLiteral("组合框1"));
    m_category = new NameList(this);
    m_category->setObjectName(QStringLiteral("组合框2"));
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("编辑框1"));
    // Both amount boxes take any text and the save checks it: a box that dropped keys would turn
    // "1,000" into 1000 and full-width digits into nothing without a word.
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("编辑框2"));
    m_description->setTabChangesFocus(true);
    limitLength(m_description);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("按钮1"));
    auto* exit = new QPushButton(QStringLiteral("退出"), this);
    exit->setObjectName(QStringLiteral("按钮2"));
    save->setAutoDefault(false);
    exit->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(label(QStringLiteral("标签3"), word + QStringLiteral("日期：")), 0, 0);
    grid->addWidget(m_date, 0, 1);
    grid->addWidget(label(QStringLiteral("标签1"), QStringLiteral("记账人：")), 0, 2);
    grid->addWidget(m_member, 0, 3);
    grid->addWidget(label(QStringLiteral("标签2"), word + QStringLiteral("类别：")), 1, 0);
    grid->addWidget(m_category, 1, 1);
    grid->addWidget(label(QStringLiteral("标签4"), word + QStringLiteral("金额：")), 1, 2);
    grid->addWidget(m_amount, 1, 3);
    auto* descriptionLabels = new QVBoxLayout;
    descriptionLabels->addWidget(label(QStringLiteral("标签5"), word + QStringLiteral("说明：")));
    auto* hint = label(QStringLiteral("标签6"), QStringLiteral("200字以内"));
    hint->setStyleSheet(QStringLiteral("color: palette(mid);"));
    descriptionLabels->addWidget(hint);
    descriptionLabels->addStretch();
    grid->addLayout(descriptionLabels, 2, 0);
    grid->addWidget(m_description, 2, 1, 1, 3);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(exit);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 0, 1, 4);
    fitOnScreen(this);

    connect(save, &QPushButton::clicked, this, &EntryWindow::onSaveClicked);
    connect(exit, &QPushButton::clicked, this, &EntryWindow::onExitClicked);
}

void EntryWindow::onCreated()
{
    const EntryKindNames& names = namesOf(m_kind);
    // A combo is filled only when its table opened.
    if (m_members.open(Ledger::memberTable))
        fillMemberCombo();
    if (m_categories.open(names.categoryTable))
        fillCategoryCombo();
    m_entries.open(names.entryTable);
    m_journal.open(Ledger::journalTable);
}

void EntryWindow::fillCombo(Recordset& recordset, const QString& field, QComboBox* combo)
{
    // The names are inserted first, then the placeholder goes to index 0 above them and is
    // selected, so a user must pick a name before the checks pass.
    recordset.moveLast();
    insertNamesFromLast(recordset, field, {combo}, 0);
    combo->insertItem(0, pleaseChoose);
    combo->setCurrentIndex(0);
}

void EntryWindow::fillMemberCombo()
{
    fillCombo(m_members.recordset, Ledger::memberNameField, m_member);
}

void EntryWindow::fillCategoryCombo()
{
    fillCombo(m_categories.recordset, namesOf(m_kind).categoryNameField, m_category);
}

bool EntryWindow::checksPass()
{
    const QString word = namesOf(m_kind).word;
    const auto refuse = [this](const QString& message) {
        MessageBoxes::show(message, MessageStyle::Warning, this);
        return false;
    };
    // The checks run in order and stop at the first failure, so the user sees one warning at a
    // time.
    if (m_member->currentText() == pleaseChoose)
        return refuse(QStringLiteral("请选择记账人"));
    if (m_category->currentText() == pleaseChoose)
        return refuse(QStringLiteral("请选择") + word + QStringLiteral("类别"));
    // A text that is no amount (typedAmount) is refused just like an empty box.
    if (!typedAmount(m_amount->text()))
        return refuse(QStringLiteral("请输入金额"));
    // Only an empty description is refused; one made only of spaces passes.
    if (m_description->toPlainText().isEmpty())
        return refuse(QStringLiteral("请输入") + word + QStringLiteral("说明"));
    return true;
}

bool EntryWindow::saveEntry()
{
    const EntryKindNames& names = namesOf(m_kind);
    const LocalDateTime day = LocalDateTime::fromDate(m_date->date());
    const QString member = m_member->currentText();
    const QString category = m_category->currentText();
    // checksPass has already refused any text typedAmount rejects, so the 0 fallback is not
    // reached through onSaveClicked.
    const double amount = typedAmount(m_amount->text()).value_or(0);
    const QString description = m_description->toPlainText();
    // The entry and its journal twin hold the same values; only the description field differs.
    const auto add = [&](Recordset& rs, const QString& descriptionField) {
        rs.addNew();
        rs.writeDateTime(Ledger::dateField, day);
        rs.writeText(Ledger::memberField, member);
        rs.writeText(names.categoryField, category);
        rs.writeDouble(names.amountField, amount);
        rs.writeText(descriptionField, description);
        return rs.update();
    };
    // An entry without its twin could never be deleted again: both are stored, or neither.
    LedgerTransaction transaction({&m_entries.recordset, &m_journal.recordset});
    // The && chain stops at the first failure: without an active transaction nothing is added, and
    // when the entry fails, the journal row is not written and commit is never reached.
    return transaction.isActive() && add(m_entries.recordset, names.descriptionField) &&
           add(m_journal.recordset, Ledger::journalDescriptionField) && transaction.commit();
}

void EntryWindow::reloadTwice()
{
    // One busy guard covers both reloads; m_main is tested before each one.
    const BusyLedgerAction action(this);
    if (m_main)
        m_main->loadCurrentMonth();
    Pause::milliseconds(10);
    if (m_main)
        m_main->loadCurrentMonth();
}

void EntryWindow::onSaveClicked()
{
    if (!checksPass())
        return;
    // Made after the checks, so a busy report refers to the save alone and not to a field warning.
    const BusyLedgerAction action(this);
    // Nothing may be reported as saved that the ledger does not hold; a busy ledger is told as such.
    if (!saveEntry()) {
        if (action.busy())
            return;
        MessageBoxes::show(QStringLiteral("保存失败"), MessageStyle::Error, this);
        return;
    }
    // Reloaded before the question, so the new row is already on show while the user answers.
    if (m_main)
        m_main->loadCurrentMonth();
    const QString question = QStringLiteral("保存成功是否增加下一条") + namesOf(m_kind).word;
    const bool another =
        MessageBoxes::show(question, MessageStyle::QuestionYesNo, this) == MessageAnswer::Yes;
    // On yes, only amount and description are cleared; date, member and category stay for the next
    // entry.
    if (another) {
        m_amount->clear();
        m_description->clear();
    }
    // Runs for both answers; the dialog closes only when the user answered no.
    reloadTwice();
    if (!another)
        done(QDialog::Accepted);
}

void EntryWindow::onExitClicked()
{
    reloadTwice();
    done(QDialog::Accepted);
}

void EntryWindow::onCanBeClosed()
{
    reloadTwice();
}

// QDialog routes Escape and the window's close through reject, so these exits reload the main
// window just as "退出" does.
void EntryWindow::reject()
{
    onCanBeClosed();
    QDialog::reject();
}
