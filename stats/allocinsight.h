#pragma once
// Tracing the allocated amounts to their records: the explanation of one
// allocation cell (each token of its formula in words with its value), the
// reconciliation of each category row with the amount booked on it, and the
// records behind a base-table cell or a token. Everything is read from what
// the fill evaluated (AllocationRecord); nothing is computed a second time.

#include "bills/billrules.h"
#include "stats/statfill.h"

#include <QStringList>
#include <vector>

// The records behind an amount: a period and the codes they are booked on.
struct RecordSelection {
    StatPeriod period;
    BillCodeFilter codes;
    // What the codes pick, by name, for the window that lists the records:
    // "管理费用\办公费 · 销售部（含下级）".
    QString description;
};

// One token of a cell's formula.
struct TokenExplanation {
    TokenKind kind = TokenKind::Count;
    QString token; // as written in the formula, braces included
    // "管理费用\办公费 在 销售部 的发生额", "销售部及下级部门人数"
    QString words;
    long double value = 0;
    // A headcount is an integer; an amount is "0.00".
    QString valueText() const;
    // "words = value"
    QString line() const { return words + QStringLiteral(" = ") + valueText(); }
    // The records the amount sums; only an amount token has them.
    bool hasRecords() const { return TokenTypeOf(kind).amount; }
    RecordSelection records;
};

struct CellExplanation {
    QString custCode;
    QString custName;
    QString empCode;
    QString empName;
    QString funcCode;
    FormulaResult result; // of a stored explanation: the formula and its expansion only
    QString value;        // as the table shows it
    std::vector<TokenExplanation> tokens;
    // The failure in Chinese with the English cause; empty when none.
    QString failure;
};

// The name of a position; empty when there is none.
QString PositionName(TDM& dm, const QString& funcCode);

// The evaluated cell at a table position; nullptr when the cell had no formula.
const AllocationCell* FindAllocationCell(const AllocationRecord& record, int col, int row);

CellExplanation ExplainAllocationCell(const StatTable& calc, const AllocationRecord& record,
                                      const AllocationCell& cell);

// The explanation of every cell with a formula, row by row from the top and
// left to right within a row, as CSV fields under ExplainHeader.
extern const QStringList ExplainHeader; // CustCode,EmpCode,FuncCode,Formula,Expanded,Value,Error
std::vector<QStringList> ExplainRows(const StatTable& calc, const AllocationRecord& record);

// The explanation of a cell of a stored allocation table as one of its
// ExplainRows gave it; each token's value is read back from the expanded
// formula. The period is the stored table's.
CellExplanation StoredCellExplanation(const StatTable& calc, const QStringList& explainRow,
                                      const StatPeriod& period);
// The stored explanation row of the cell at a table position; nullptr when
// the cell had no formula.
const QStringList* FindExplainRow(const StatTable& calc, const std::vector<QStringList>& rows, int col,
                                  int row);

// One category row of the allocation table against its records, in cents.
struct ReconcileRow {
    int row = 0;
    QString custCode;
    QString custName;
    qint64 recorded = 0;  // booked in the period on exactly this category
    qint64 allocated = 0; // the row's employee cells as shown
    qint64 difference() const { return allocated - recorded; }
};

std::vector<ReconcileRow> ReconcileAllocation(const StatTable& calc, const AllocationRecord& record);
// CustCode,CustName,Recorded,Allocated,Difference
extern const QStringList ReconcileHeader;
QStringList ReconcileFields(const ReconcileRow& row);
// The row those fields stand for, placed at its category's row of calc.
ReconcileRow ReconcileRowOfFields(const StatTable& calc, const QStringList& fields);
QString CentsText(qint64 cents);

// The records behind a cell of the base table filled with or without the
// categories and departments below.
RecordSelection BaseCellRecords(const StatTable& table, const StatPeriod& period, bool includeSub, int col,
                                int row);
