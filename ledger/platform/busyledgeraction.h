#pragma once

#include "busywait.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>

// One user action on the ledger. Its waits for a file another program holds end together within
// `limit`, and the windows keep painting while it waits; when any wait ran out, the action is
// told (busy()) so it changes nothing, and at its end the user hears once that the ledger is in
// use. An action inside another leaves the telling to the outer one.
class BusyLedgerAction final
{
public:
    static constexpr std::chrono::milliseconds limit{2000};

    // Who tells the user of a busy file: this action's warning, or the action's own message.
    enum class Telling { Warning, ByAction };

    explicit BusyLedgerAction(QWidget* parent, Telling telling = Telling::Warning);
    ~BusyLedgerAction();
    Q_DISABLE_COPY_MOVE(BusyLedgerAction)

    // Whether a read or write of this action met the file held by another program.
    bool busy() const;

private:
    BusyWaitLimit m_limit;
    std::uint64_t m_givenUpBefore;
    QPointer<QWidget> m_parent;
    bool m_outermost;
    Telling m_telling;
    BusyWait::WhileWaiting m_previousWhileWaiting;
};
