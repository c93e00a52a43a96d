#pragma once
// A period's tables as one value: the base table in both states of the
// sub-level box, the allocation table, and what explains and checks the
// allocation, each as the report writes it. The month-end close stores them;
// the statistics window shows a stored set in place of a fill.

#include "stats/stattable.h"

#include <QStringList>
#include <vector>

struct PeriodTables {
    StatTable base;                     // the base table, without the levels below
    StatTable baseWithSub;              // the base table with the levels below
    StatTable allocation;               // the allocation table (the same in both states of the box)
    std::vector<QStringList> explain;   // under ExplainHeader
    std::vector<QStringList> reconcile; // under ReconcileHeader
    std::vector<QStringList> journal;   // under JournalHeader
    QStringList failures;               // one line per failing allocation cell
};
