#pragma once

#include "database.h"
#include "system.h"

#include <QString>

// One table of the ledger in the data directory, on a connection of its own: how every window
// holds the tables it reads and writes.
struct LedgerTable
{
    // In this order so the recordset is released before its connection.
    DatabaseConnection connection;
    Recordset recordset;

    // Opens the ledger and the table on it; false when the file cannot be opened, and then the
    // recordset stays unbound and empty.
    bool open(const QString& table)
    {
        if (!connection.open(System::ledgerPath()))
            return false;
        recordset.bind(&connection);
        recordset.openTable(table);
        return true;
    }
};
