/*
 * Compares a closed period's stored allocation table with the one today's data gives, cell by
 * cell, over employee columns only. EmployeeCells flattens each table into cells keyed by category
 * and employee code, each with an optional explanation: from the saved explain rows for the stored
 * table, and from the AllocationRecord for today's. CompareAllocations matches the two lists by
 * key, compares whole cents, and asks Reasons for the causes of each mismatch. CompareWithToday
 * fills today's tables first and returns nothing when they cannot be read.
 */
#include "closing/periodcompare.h"

#include "closing/periodclose.h"
#include "stats/allocinsight.h"
#include "stats/statfill.h"

#include <QHash>
#include <cmath>
#include <optional>

namespace {

using CellKey = std::pair<QString, QString>; // category code, employee code

// An employee cell of a table, with what explains it.
struct TableCell {
    // Names travel with the cell so a difference can show them; the key holds only the codes.
    QString custName;
    QString empName;
    QString value;
    std::optional<CellExplanation> explanation; // none when the cell has no formula
};

// Values are compared in whole cents, rounded to nearest, so "12.3" and "12.30" are equal and
// "0.004" gives 0.4, rounded to 0 cents; text that does not parse as a number reads as 0.
qint64 CentsOf(const QString& value) {
    return std::llround(value.toDouble() * 100);
}

// Every employee cell of a table, in its order, by its codes.
template <class Explain>
std::vector<std::pair<CellKey, TableCell>> EmployeeCells(const StatTable& table, Explain&& explain) {
    std::vector<std::pair<CellKey, TableCell>> cells;
    // Skips the fixed header rows and columns and keeps only columns flagged in employeeColumns,
    // which is indexed from the first non-fixed column; walking rows and then columns gives the
    // stored table's order the header promises.
    for (int row = table.fixedRows; row < table.rowCount; ++row)
        for (int col = table.fixedCols; col < table.colCount; ++col)
            if (table.employeeColumns[size_t(col - table.fixedCols)])
                cells.push_back({{table.rowCode(row), table.colCode(col)},
                                 {table.rowName(row), table.colName(col), table.cell(col, row),
                                  explain(col, row)}});
    return cells;
}

// Why a cell's value changed, from what explains it then and now, and the
// employee's position now.
QStringList Reasons(const std::optional<CellExplanation>& then, const std::optional<CellExplanation>& now,
                    const QString& positionNow) {
    QStringList reasons;
    // The position check runs first and never returns, so a changed position is reported together
    // with whichever formula reason follows.
    if (then && then->funcCode != positionNow)
        reasons.append(QStringLiteral("公式：员工的职位由 %1 改为 %2").arg(then->funcCode, positionNow));
    // With no formula on either side, the only possible reason is the position change.
    if (!then && !now)
        return reasons;
    if (!then) {
        reasons.append(QStringLiteral("公式：结账时没有分摊公式，现在是 %1").arg(now->result.formula));
        return reasons;
    }
    if (!now) {
        reasons.append(QStringLiteral("公式：结账时是 %1，现在没有分摊公式").arg(then->result.formula));
        return reasons;
    }
    if (then->result.formula != now->result.formula) {
        reasons.append(QStringLiteral("公式：由 %1 改为 %2").arg(then->result.formula, now->result.formula));
        return reasons;
    }
    // Tokens are paired by index only when both sides have the same count; otherwise no token
    // reasons are added and the fallback below applies.
    if (then->tokens.size() == now->tokens.size()) {
        for (size_t i = 0; i < now->tokens.size(); ++i) {
            const TokenExplanation& a = then->tokens[i];
            const TokenExplanation& b = now->tokens[i];
            if (a.valueText() == b.valueText())
                continue;
            // A token backed by records is reported as a change of expense records, one without as
            // a headcount, named by its words.
            reasons.append((b.hasRecords() ? QStringLiteral("费用记录：%1 由 %2 变为 %3")
                                           : QStringLiteral("人数：%1 由 %2 变为 %3"))
                               .arg(b.words, a.valueText(), b.valueText()));
        }
    }
    // When nothing above explains the difference (same formula and every token value equal), the
    // expanded computations then and now are shown, so every difference carries at least one
    // reason.
    if (reasons.isEmpty())
        reasons.append(QStringLiteral("计算：结账时 %1 = %2，现在 %3 = %4")
                           .arg(then->result.expanded, then->value, now->result.expanded, now->value));
    return reasons;
}

} // namespace

std::vector<CellDifference> CompareAllocations(const PeriodTables& stored, const StatTable& current,
                                               const AllocationRecord& record, const StatPeriod& period) {
    const StatTable& then = stored.allocation;
    // A stored cell without a saved explain row gets no explanation.
    const auto thenCells = EmployeeCells(then, [&](int col, int row) -> std::optional<CellExplanation> {
        const QStringList* fields = FindExplainRow(then, stored.explain, col, row);
        if (!fields)
            return std::nullopt;
        return StoredCellExplanation(then, *fields, period);
    });
    // Today's cells are explained from the AllocationRecord built while filling the table.
    const auto nowCells = EmployeeCells(current, [&](int col, int row) -> std::optional<CellExplanation> {
        const AllocationCell* cell = FindAllocationCell(record, col, row);
        if (!cell)
            return std::nullopt;
        return ExplainAllocationCell(current, record, *cell);
    });
    // QHash::insert replaces an existing key, so a duplicated key maps to its last cell.
    QHash<CellKey, size_t> nowAt;
    for (size_t i = 0; i < nowCells.size(); ++i)
        nowAt.insert(nowCells[i].first, i);
    // Marks today's cells matched by a stored cell, so the second pass reports only cells the
    // stored table lacks.
    std::vector<bool> compared(nowCells.size());
    std::vector<CellDifference> differences;
    // Names come from whichever cell exists; the value of a missing side is left empty.
    auto differ = [&](const CellKey& key, const TableCell& named, const TableCell* a, const TableCell* b,
                      QStringList reasons) {
        differences.push_back({key.first, named.custName, key.second, named.empName,
                               a ? a->value : QString(), b ? b->value : QString(), std::move(reasons)});
    };
    for (const auto& [key, a] : thenCells) {
        const auto at = nowAt.constFind(key);
        if (at == nowAt.cend()) {
            // A cell gone from today's table counts only when it held a non-zero amount.
            if (CentsOf(a.value) != 0)
                differ(key, a, &a, nullptr, {QStringLiteral("表：现在的分摊表中没有这个费用类别或员工")});
            continue;
        }
        compared[*at] = true;
        const TableCell& b = nowCells[*at].second;
        // The position is looked up by employee code; QHash::value gives an empty string for an
        // employee without one.
        if (CentsOf(a.value) != CentsOf(b.value))
            differ(key, a, &a, &b, Reasons(a.explanation, b.explanation, record.positions.value(key.second)));
    }
    for (size_t i = 0; i < nowCells.size(); ++i)
        if (!compared[i] && CentsOf(nowCells[i].second.value) != 0)
            differ(nowCells[i].first, nowCells[i].second, nullptr, &nowCells[i].second,
                   {QStringLiteral("表：结账时的分摊表中没有这个费用类别或员工")});
    return differences;
}

std::vector<CellDifference> CompareWithToday(TDM& dm, const StatPeriod& period, const PeriodTables& stored,
                                             QString* failure) {
    PeriodTables today;
    AllocationRecord record;
    // An empty result means the tables were filled; otherwise it holds the reason they were not.
    const QString unreadable = FillPeriodTables(dm, period, today, &record);
    if (!unreadable.isEmpty()) {
        if (failure)
            *failure = unreadable;
        return {};
    }
    return CompareAllocations(stored, today.allocation, record, period);
}
