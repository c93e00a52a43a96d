#pragma once
// The 合计 of a filled statistics table, shown beside it (the table itself
// keeps its layout): a total per data row, per data column, and in all, each
// amount counted once. With the categories and departments below included,
// every row and department column already holds what lies below it, so only
// the top-level rows and columns are added up; the allocation table adds up
// its employee columns, where the shares are.

#include "output/tabletotals.h"
#include "stats/stattable.h"

#include <QtGlobal>
#include <vector>

enum class StatTotalsOf { Base, BaseWithSub, Allocation };

struct StatTotals {
    std::vector<qint64> rows; // per data row, in cents
    std::vector<qint64> cols; // per data column, in cents
    qint64 all = 0;
};

StatTotals SumStatTable(const StatTable& table, StatTotalsOf kind);

// The totals as the table shows them beside it: "合计" in the first name row
// and column, each amount as "0.00" beside its data row and under its data
// column.
TableTotals TotalsTexts(const StatTable& table, const StatTotals& totals);
