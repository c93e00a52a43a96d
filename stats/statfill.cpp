#include "stats/statfill.h"

#include "calc/calcexpress.h"
#include "common/helpers.h"
#include "data/dataset.h"
#include "stats/formulatokens.h"
#include "stats/periodsums.h"

#include <QHash>
#include <optional>

namespace {

const QString Zero = QStringLiteral("0.00");

QString MoneyText(long double value) {
    return value == 0 ? Zero : FormatMoney(value);
}

QString FoldAscii(const QString& text) {
    QString folded = text;
    for (QChar& c : folded) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return folded;
}

// The codes of rows or columns, for finding those a record's code matches:
// exactly, or (prefix) as SQLite's "code LIKE 'X%'" does for every X among
// them. Each code of the records is looked up once.
class CodeIndex {
public:
    CodeIndex(const PeriodSums& sums, bool prefix)
        : m_sums(sums)
        , m_prefix(prefix)
        , m_found(size_t(sums.codeCount())) {}

    void add(const QString& code, int index) {
        if (!m_prefix)
            m_exact[code].push_back(index);
        else if (code.contains(u'%') || code.contains(u'_'))
            m_patterns.push_back({code + u'%', index});
        else
            m_prefixes[FoldAscii(code)].push_back(index);
    }

    // Every index whose code matches the record's code (not NoCode).
    const std::vector<int>& matches(int code) {
        std::optional<std::vector<int>>& found = m_found[size_t(code)];
        if (!found)
            found = find(m_sums.code(code));
        return *found;
    }

private:
    std::vector<int> find(const QString& value) const {
        if (!m_prefix)
            return m_exact.value(value);
        std::vector<int> found;
        const QString folded = FoldAscii(value);
        for (qsizetype length = 0; length <= folded.size(); ++length) {
            const auto it = m_prefixes.constFind(folded.left(length));
            if (it != m_prefixes.constEnd())
                found.insert(found.end(), it->begin(), it->end());
        }
        for (const auto& [pattern, index] : m_patterns) {
            if (SqlLike(value, pattern))
                found.push_back(index);
        }
        return found;
    }

    const PeriodSums& m_sums;
    const bool m_prefix;
    QHash<QString, std::vector<int>> m_exact;
    QHash<QString, std::vector<int>> m_prefixes;
    std::vector<std::pair<QString, int>> m_patterns;
    std::vector<std::optional<std::vector<int>>> m_found;
};

// Reads the period's records, reporting them as steps of progress. Reading
// takes most of a fill's time, so it counts for about four steps per column;
// readSteps is where the steps of the columns begin. False when the records
// cannot be read or progress stopped the reading (stopped tells which).
bool LoadSums(TDM& dm, PeriodSums& sums, const StatPeriod& period, int columns, const FillProgress& progress,
              int& readSteps, bool& stopped) {
    stopped = false;
    readSteps = std::max(1, 4 * columns);
    return sums.load(dm, period, [&](qint64 done, qint64 total) {
        const int step = total > 0 ? int(done * readSteps / total) : readSteps;
        stopped = progress && !progress(step, readSteps + columns);
        return !stopped;
    });
}

// Writes the computed values column by column, the steps after those of the
// reading, asking progress before each.
template <class CellText>
bool WriteColumns(StatTable& table, int readSteps, const FillProgress& progress, CellText&& text) {
    for (int c = 0; c < table.dataCols(); ++c) {
        if (progress && !progress(readSteps + c, readSteps + table.dataCols()))
            return false;
        const int col = table.fixedCols + c;
        for (int r = 0; r < table.dataRows(); ++r)
            table.setCell(col, table.fixedRows + r, text(c, r));
    }
    return true;
}

} // namespace

bool FillBaseTable(TDM& dm, StatTable& table, const StatPeriod& period, bool includeSub,
                   const FillProgress& progress) {
    const TReadSnapshot snapshot(dm);
    PeriodSums sums;
    int readSteps = 0;
    bool stopped = false;
    if (!LoadSums(dm, sums, period, table.dataCols(), progress, readSteps, stopped))
        return false;
    const int rows = table.dataRows(), cols = table.dataCols();
    CodeIndex rowCodes(sums, includeSub), employeeCols(sums, includeSub), departmentCols(sums, includeSub);
    for (int r = 0; r < rows; ++r)
        rowCodes.add(table.rowCode(table.fixedRows + r), r);
    for (int c = 0; c < cols; ++c) {
        const QString& code = table.colCode(table.fixedCols + c);
        (table.employeeColumns[size_t(c)] ? employeeCols : departmentCols).add(code, c);
    }

    std::vector<double> totals(size_t(rows) * size_t(cols), 0.0);
    auto add = [&](int r, int c, double value) { totals[size_t(r) * size_t(cols) + size_t(c)] += value; };
    // Without sub-levels a department column takes the records that name no employee.
    auto departmentRecords = [&](const PeriodSums::Group& g) {
        return g.depart != PeriodSums::NoCode &&
               (includeSub || (g.emp != PeriodSums::NoCode && sums.code(g.emp).isEmpty()));
    };
    for (const PeriodSums::Group& g : sums.groups()) {
        if (g.cust == PeriodSums::NoCode)
            continue;
        for (int r : rowCodes.matches(g.cust)) {
            if (g.emp != PeriodSums::NoCode)
                for (int c : employeeCols.matches(g.emp))
                    add(r, c, g.total);
            if (departmentRecords(g))
                for (int c : departmentCols.matches(g.depart))
                    add(r, c, g.total);
        }
    }
    return WriteColumns(table, readSteps, progress, [&](int c, int r) {
        return MoneyText(totals[size_t(r) * size_t(cols) + size_t(c)]);
    });
}

std::vector<AllocationCell> AllocationRecord::failures() const {
    std::vector<AllocationCell> failed;
    for (const AllocationCell& cell : cells)
        if (resultOf(cell).failed())
            failed.push_back(cell);
    return failed;
}

QStringList AllocationFailureLines(const StatTable& calc, const AllocationRecord& record) {
    // A line break inside a stored formula would split its line.
    auto oneLine = [](QString text) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
        text.replace(u'\r', QStringLiteral("↵"));
        text.replace(u'\n', QStringLiteral("↵"));
        return text;
    };
    QStringList lines;
    for (const AllocationCell& cell : record.failures()) {
        const FormulaResult& result = record.resultOf(cell);
        lines.append(QStringLiteral("费用类别 %1 %2，员工 %3 %4：%5。计算表达式：%6，展开为：%7")
                         .arg(calc.rowCode(cell.row), calc.rowName(cell.row), calc.colCode(cell.col),
                              calc.colName(cell.col), result.failureText(), oneLine(result.formula),
                              oneLine(result.expanded)));
    }
    return lines;
}

AllocationFill FillAllocationTable(TDM& dm, StatTable& calc, const StatPeriod& period,
                                   AllocationRecord* record, const FillProgress& progress) {
    // Employees, formulas and records are read as they were at one moment,
    // whatever other clerks save meanwhile.
    const TReadSnapshot snapshot(dm);
    // The positions of the employees (the first row of each code) and the formulas.
    QHash<QString, QString> positions;
    QHash<QString, QString> formulas;
    TDataSet ds(dm);
    try {
        ds.setCommandText(QStringLiteral("Select Code,FuncCode from TEmployee Order By ID"));
        ds.open();
        // A code counts once, with its first row.
        for (int r = 0; r < ds.recordCount(); ++r) {
            const QString code = ds.valueAt(r, 0).toString();
            if (!positions.contains(code))
                positions.insert(code, ds.valueAt(r, 1).toString());
        }
    } catch (const EDatabaseError&) {
        return AllocationFill::EmployeesUnreadable;
    }
    try {
        ds.close();
        ds.setCommandText(QStringLiteral("Select FuncCode,CustTypeCode,Formula from TFormula Order By ID"));
        ds.open();
        for (int r = 0; r < ds.recordCount(); ++r) {
            const QString pair = ds.valueAt(r, 0).toString() + QChar(0) + ds.valueAt(r, 1).toString();
            if (!formulas.contains(pair))
                formulas.insert(pair, ds.valueAt(r, 2).toString());
        }
    } catch (const EDatabaseError&) {
        return AllocationFill::FormulasUnreadable;
    }
    PeriodSums sums;
    int readSteps = 0;
    bool stopped = false;
    if (!LoadSums(dm, sums, period, calc.dataCols(), progress, readSteps, stopped))
        return stopped ? AllocationFill::Stopped : AllocationFill::RecordsUnreadable;
    CachedTokenValues tokens;
    if (!tokens.load(dm, &sums))
        return AllocationFill::EmployeesUnreadable;
    KnownCodes codes;
    if (!codes.load(dm))
        return AllocationFill::CodesUnreadable;

    AllocationRecord local;
    AllocationRecord& evaluated = record ? *record : local;
    evaluated = AllocationRecord();
    evaluated.period = period;
    std::vector<double> categoryTotals(size_t(sums.codeCount()), 0.0);
    std::vector<bool> isCategory(size_t(sums.codeCount()), false);
    for (const PeriodSums::Group& g : sums.groups()) {
        if (g.cust != PeriodSums::NoCode) {
            categoryTotals[size_t(g.cust)] += g.total;
            isCategory[size_t(g.cust)] = true;
        }
    }
    for (int code = 0; code < sums.codeCount(); ++code)
        if (isCategory[size_t(code)])
            evaluated.categoryTotals.insert(sums.code(code), categoryTotals[size_t(code)]);
    TCalcExpress calculator;
    // A formula's value depends only on its text and the period, so each
    // distinct formula is evaluated once.
    QHash<QString, int> byFormula;
    std::vector<QString> texts; // the value of each result as "0.00"
    const bool complete = WriteColumns(calc, readSteps, progress, [&](int c, int r) -> QString {
        const int col = calc.fixedCols + c, row = calc.fixedRows + r;
        const auto position = positions.constFind(calc.colCode(col));
        if (position == positions.constEnd())
            return Zero;
        const QString formula = formulas.value(position.value() + QChar(0) + calc.rowCode(row));
        if (formula.isEmpty())
            return Zero;
        auto known = byFormula.constFind(formula);
        if (known == byFormula.constEnd()) {
            known = byFormula.insert(formula, int(evaluated.results.size()));
            evaluated.results.push_back(EvaluateFormula(formula, tokens, calculator, &codes));
            texts.push_back(MoneyText(evaluated.results.back().value));
        }
        evaluated.cells.push_back({col, row, known.value()});
        return texts[size_t(known.value())];
    });
    evaluated.positions = std::move(positions);
    return complete ? AllocationFill::Complete : AllocationFill::Stopped;
}
