#include "stats/statfill.h"

#include "app/dataset.h"
#include "app/helpers.h"
#include "calc/calcexpress.h"
#include "stats/formulatokens.h"
#include "stats/periodsums.h"

#include <QHash>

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

// The codes of rows or columns, for finding those a stored code matches:
// exactly, or as SQLite's "code LIKE 'X%'" does for every X among them.
class CodeIndex {
public:
    void add(const QString& code, int index) {
        m_exact[code].push_back(index);
        if (code.contains(u'%') || code.contains(u'_'))
            m_patterns.push_back({code + u'%', index});
        else
            m_prefix[FoldAscii(code)].push_back(index);
    }

    const std::vector<int>& exact(const QString& value) const {
        static const std::vector<int> none;
        const auto it = m_exact.constFind(value);
        return it == m_exact.constEnd() ? none : it.value();
    }

    // Every index whose code the value begins with (LIKE 'code%').
    const std::vector<int>& prefixed(const QString& value) {
        const auto cached = m_cache.constFind(value);
        if (cached != m_cache.constEnd())
            return cached.value();
        std::vector<int> found;
        const QString folded = FoldAscii(value);
        for (qsizetype length = 0; length <= folded.size(); ++length) {
            const auto it = m_prefix.constFind(folded.left(length));
            if (it != m_prefix.constEnd())
                found.insert(found.end(), it->begin(), it->end());
        }
        for (const auto& [pattern, index] : m_patterns) {
            if (SqlLike(value, pattern))
                found.push_back(index);
        }
        return m_cache.insert(value, std::move(found)).value();
    }

private:
    QHash<QString, std::vector<int>> m_exact;
    QHash<QString, std::vector<int>> m_prefix;
    std::vector<std::pair<QString, int>> m_patterns;
    QHash<QString, std::vector<int>> m_cache;
};

// Reads the period's records, reporting the parts read as steps of progress.
// Reading takes most of a fill's time, so the parts count for about four
// steps per column; readSteps is where the steps of the columns begin. False
// when the records cannot be read or progress stopped the reading (stopped
// tells which).
bool LoadSums(PeriodSums& sums, const StatPeriod& period, int columns, const FillProgress& progress,
              int& readSteps, bool& stopped) {
    stopped = false;
    readSteps = 0;
    return sums.Load(period, [&](int done, int parts) {
        const int weight = std::max(1, 4 * columns / parts);
        readSteps = parts * weight;
        stopped = progress && !progress(done * weight, readSteps + columns);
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

bool FillBaseTable(StatTable& table, const StatPeriod& period, bool includeSub,
                   const FillProgress& progress) {
    PeriodSums sums;
    int readSteps = 0;
    bool stopped = false;
    if (!LoadSums(sums, period, table.dataCols(), progress, readSteps, stopped))
        return false;
    const int rows = table.dataRows(), cols = table.dataCols();
    CodeIndex rowCodes, employeeCols, departmentCols;
    for (int r = 0; r < rows; ++r)
        rowCodes.add(table.rowCode(table.fixedRows + r), r);
    for (int c = 0; c < cols; ++c) {
        const QString& code = table.colCode(table.fixedCols + c);
        (table.employeeColumns[size_t(c)] ? employeeCols : departmentCols).add(code, c);
    }

    std::vector<double> totals(size_t(rows) * size_t(cols), 0.0);
    auto add = [&](int r, int c, double value) { totals[size_t(r) * size_t(cols) + size_t(c)] += value; };
    for (const PeriodSums::Group& g : sums.Groups()) {
        if (g.custNull)
            continue;
        if (includeSub) {
            for (int r : rowCodes.prefixed(g.cust)) {
                if (!g.empNull)
                    for (int c : employeeCols.prefixed(g.emp))
                        add(r, c, g.total);
                if (!g.departNull)
                    for (int c : departmentCols.prefixed(g.depart))
                        add(r, c, g.total);
            }
        } else {
            for (int r : rowCodes.exact(g.cust)) {
                if (!g.empNull)
                    for (int c : employeeCols.exact(g.emp))
                        add(r, c, g.total);
                if (!g.departNull && !g.empNull && g.emp.isEmpty())
                    for (int c : departmentCols.exact(g.depart))
                        add(r, c, g.total);
            }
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
                              calc.colName(cell.col), ExplainCalcFailure(result.failure),
                              oneLine(result.formula), oneLine(result.expanded)));
    }
    return lines;
}

AllocationFill FillAllocationTable(StatTable& calc, const StatPeriod& period, AllocationRecord* record,
                                   const FillProgress& progress) {
    // The positions of the employees (the first row of each code) and the formulas.
    QHash<QString, QString> positions;
    QHash<QString, QString> formulas;
    TDataSet ds;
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
    if (!LoadSums(sums, period, calc.dataCols(), progress, readSteps, stopped))
        return stopped ? AllocationFill::Stopped : AllocationFill::RecordsUnreadable;
    CachedTokenValues tokens;
    if (!tokens.Load(&sums))
        return AllocationFill::EmployeesUnreadable;

    AllocationRecord local;
    AllocationRecord& evaluated = record ? *record : local;
    evaluated = AllocationRecord();
    evaluated.period = period;
    for (const PeriodSums::Group& g : sums.Groups())
        if (!g.custNull)
            evaluated.categoryTotals[g.cust] += g.total;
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
            evaluated.results.push_back(EvaluateFormula(formula, tokens, calculator));
            texts.push_back(MoneyText(evaluated.results.back().value));
        }
        evaluated.cells.push_back({col, row, known.value()});
        return texts[size_t(known.value())];
    });
    evaluated.positions = std::move(positions);
    return complete ? AllocationFill::Complete : AllocationFill::Stopped;
}
