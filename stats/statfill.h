#pragma once
// Filling the value cells of a laid-out statistics table: the base expense
// table (sums of the period's records) and the allocation table (each
// employee's share by the formula of the employee's position). Each fill reads
// one snapshot of the database (see TReadSnapshot); a caller that lays the
// table out too holds one snapshot over both.

#include "stats/formulatokens.h"
#include "stats/statperiod.h"
#include "stats/stattable.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <vector>

// How far a fill has come, in steps: the period's records read (four steps per
// column, reported every few thousand records), then the data columns written
// (called before each); a false answer stops the fill.
using FillProgress = std::function<bool(int done, int total)>;

// The base table. With includeSub a row counts its category and every category
// below it, an employee column every record whose employee code begins with
// the employee's, a department column every record of the department and of
// the departments below it; without it, exact matches (a department column
// takes the department's records that name no employee). A department column
// is summed so whether or not the department has employees or sub-departments.
// False when the records cannot be read or the fill was stopped.
bool FillBaseTable(TDM& dm, StatTable& table, const StatPeriod& period, bool includeSub,
                   const FillProgress& progress = {});

// One allocation cell that has a formula, and what its formula gave.
struct AllocationCell {
    int col = 0;
    int row = 0;
    int result = 0; // index into AllocationRecord::results
};

// What an allocation fill evaluated: each distinct formula once, and every cell
// that has a formula, in the order of the fill (column by column).
struct AllocationRecord {
    std::vector<FormulaResult> results;
    std::vector<AllocationCell> cells;
    StatPeriod period;
    // The position (FuncCode) of each employee code.
    QHash<QString, QString> positions;
    // The period's amount booked on each category code (records with any or
    // no department and employee).
    QHash<QString, double> categoryTotals;

    const FormulaResult& resultOf(const AllocationCell& cell) const { return results[size_t(cell.result)]; }
    // The cells whose formula failed, in the order of the fill.
    std::vector<AllocationCell> failures() const;
};

// One line per failing cell of the table: the category and the employee (code
// and name), the cause in Chinese with the English cause in brackets,
// and the formula as stored and as expanded.
QStringList AllocationFailureLines(const StatTable& calc, const AllocationRecord& record);

enum class AllocationFill {
    Complete,
    Stopped,             // progress answered false
    EmployeesUnreadable, // TEmployee
    FormulasUnreadable,  // TFormula
    RecordsUnreadable,   // TBillDetail
    CodesUnreadable,     // the codes formulas may name: TEmpClass, TCustClass, TFunc
};

// The allocation table, from the formulas of the employees' positions, read by
// the codes of the table's own layout. A formula that fails (it names a code
// that does not exist, or its arithmetic fails) gives 0.00 in its cells; the
// failures, like every evaluated cell, are kept in record (when given) for the
// caller to report once.
AllocationFill FillAllocationTable(TDM& dm, StatTable& calc, const StatPeriod& period,
                                   AllocationRecord* record = nullptr, const FillProgress& progress = {});
