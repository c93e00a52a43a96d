#pragma once
// A closed period's stored allocation against the one today's data gives: the
// cells whose value differs, each with why — the records an amount of its
// formula sums, a headcount, or the formula itself (changed, or another one
// for the employee's new position).

#include "stats/periodtables.h"
#include "stats/statperiod.h"

#include <QStringList>
#include <vector>

class TDM;
struct AllocationRecord;

struct CellDifference {
    QString custCode;
    QString custName;
    QString empCode;
    QString empName;
    QString storedValue;  // as the stored table shows it
    QString currentValue; // as today's would
    // One line per cause, beginning with what changed: "费用记录：", "人数：",
    // "公式：" or "表：" (the category or employee is new, or is gone).
    QStringList reasons;
};

// The employee cells of the two allocations that differ, in the order of the
// stored table's rows and columns, then the cells only today's table has.
std::vector<CellDifference> CompareAllocations(const PeriodTables& stored, const StatTable& current,
                                               const AllocationRecord& record, const StatPeriod& period);

// Fills period's allocation from today's data and compares it with the stored
// one. On a failure to read, returns nothing and says why in failure.
std::vector<CellDifference> CompareWithToday(TDM& dm, const StatPeriod& period, const PeriodTables& stored,
                                             QString* failure);
