#include "busyledgeraction.h"

#include "messagebox.h"

namespace {

int actionsUnderWay = 0;

} // namespace

BusyLedgerAction::BusyLedgerAction(QWidget* parent)
    : m_limit(limit), m_givenUpBefore(BusyWait::timesGivenUp()), m_parent(parent),
      m_outermost(actionsUnderWay == 0)
{
    ++actionsUnderWay;
}

BusyLedgerAction::~BusyLedgerAction()
{
    --actionsUnderWay;
    if (m_outermost && busy())
        MessageBoxes::show(QStringLiteral("账本正被其他程序使用，请稍后再试"), MessageStyle::Warning, m_parent);
}

bool BusyLedgerAction::busy() const
{
    return BusyWait::timesGivenUp() != m_givenUpBefore;
}
