/*
 * Adds up a filled statistics table in whole cents and turns the sums into the texts shown beside
 * it. SumStatTable decides for each cell, by the StatTotalsOf kind, whether it counts toward its
 * row total, its column total and the grand total. TotalsTexts then places those sums by the
 * table's layout.
 */
#include "stats/stattotals.h"

#include "common/helpers.h"

#include <algorithm>
#include <cmath>

StatTotals SumStatTable(const StatTable& table, StatTotalsOf kind) {
    const int rows = table.dataRows(), cols = table.dataCols();
    StatTotals totals;
    totals.rows.assign(size_t(std::max(rows, 0)), 0);
    totals.cols.assign(size_t(std::max(cols, 0)), 0);
    // A top-level node has its name in the first header row or column.
    auto topRow = [&](int r) { return table.fixedCols > 1 && !table.cell(1, table.fixedRows + r).isEmpty(); };
    auto topCol = [&](int c) { return table.fixedRows > 1 && !table.cell(table.fixedCols + c, 1).isEmpty(); };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const qint64 cents =
                qint64(std::llround(table.cell(table.fixedCols + c, table.fixedRows + r).toDouble() * 100));
            const bool employee = table.employeeColumns[size_t(c)];
            bool inRow = true, inCol = true;
            switch (kind) {
            case StatTotalsOf::Base:
                break;
            // With sub-levels included, a cell counts toward its row only in a top-level column
            // and toward its column only in a top-level row, so nested amounts are not added
            // twice; the grand total takes only cells that are in both.
            case StatTotalsOf::BaseWithSub:
                inRow = topCol(c);
                inCol = topRow(r);
                break;
            case StatTotalsOf::Allocation:
                // In the allocation, row totals and the grand total take only employee columns,
                // while column totals take every cell.
                inRow = employee;
                break;
            }
            if (inRow)
                totals.rows[size_t(r)] += cents;
            if (inCol)
                totals.cols[size_t(c)] += cents;
            if (inRow && inCol)
                totals.all += cents;
        }
    }
    return totals;
}

TableTotals TotalsTexts(const StatTable& table, const StatTotals& totals) {
    auto money = [](qint64 cents) { return FormatMoney(static_cast<long double>(cents) / 100); };
    const QString caption = QStringLiteral("合计");
    TableTotals texts;
    texts.underColumns.resize(std::max(table.colCount, 0));
    texts.besideRows.resize(std::max(table.rowCount, 0));
    // Index 1 is the first name column and row, just past hidden code column 0 and code row 0.
    if (table.colCount > 1)
        texts.underColumns[1] = caption;
    if (table.rowCount > 1)
        texts.besideRows[1] = caption;
    for (int c = 0; c < table.dataCols() && size_t(c) < totals.cols.size(); ++c)
        texts.underColumns[table.fixedCols + c] = money(totals.cols[size_t(c)]);
    for (int r = 0; r < table.dataRows() && size_t(r) < totals.rows.size(); ++r)
        texts.besideRows[table.fixedRows + r] = money(totals.rows[size_t(r)]);
    texts.grandTotal = money(totals.all);
    return texts;
}
