#pragma once

#include "localdatetime.h"

#include <QString>

// How a bench ledger's entries look.
//  Plain:  two members taking turns, one category, one description, 1,000 amounts with one decimal.
//  Varied: five members, twelve categories per kind, descriptions and amounts drawn at random so
//          that about 30% of the descriptions and 57% of the amounts are distinct (30,000 and
//          57,000 at 100,000 entries), as years of a household's own typing give.
enum class BenchShape { Plain, Varied };

const char* shapeName(BenchShape shape);

// The member every shape has, for the one-member filters and the summary's member pick.
QString benchMember();

// A whole bench ledger beside an existing first ledger (seven tables, one user): `count` expense
// and `count` income entries with their journal twins, spread evenly over the `days` days up to
// today, and the members and categories they name.
void fillBenchLedger(const QString& ledgerPath, BenchShape shape, int count, int days);
