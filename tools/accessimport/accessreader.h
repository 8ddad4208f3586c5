#pragma once

#include "oldledger.h"

#include <functional>

struct AccessReadResult
{
    QString error;                // empty when every table was read
    std::vector<OldTable> tables; // the seven, in the order of the ledger schema
};

// Reads the seven tables of an old ledger, a Jet 3 or Jet 4 file, every value in the kind the
// ledger program reads its field in. onRowsRead hears how many rows were read so far, now and
// then. Tables and fields the ledger does not use are skipped; a missing one fails the read.
AccessReadResult readAccessLedger(const QString& path,
                                  const std::function<void(std::int64_t)>& onRowsRead = {});
