#include "stats/allocinsight.h"

#include "common/helpers.h"
#include "data/datamodule.h"
#include "data/dataset.h"

#include <algorithm>
#include <cmath>

namespace {

// The description of a token field, or its code when it has none.
QString Described(const QString& name, const QString& code) {
    return name.isEmpty() ? code : name;
}

// A path "总部\销售部\" without its closing backslash.
QString PathText(const QString& path) {
    return path.endsWith(u'\\') ? path.chopped(1) : path;
}

// The last name of a path: "总部\销售部\" gives "销售部".
QString LastName(const QString& path) {
    const QString text = PathText(path);
    return text.mid(text.lastIndexOf(u'\\') + 1);
}

QString SelectionText(const QString& category, const QString& subject) {
    return category + QStringLiteral(" · ") + subject;
}

// Whether the code after at in a list of tree-ordered codes lies below it.
template <class Code> bool HasSubLevels(int at, int end, Code&& code) {
    return at + 1 < end && code(at + 1).size() > code(at).size() && code(at + 1).startsWith(code(at));
}

TokenExplanation ExplainToken(TokenKind kind, const QString& token, long double value,
                              const StatPeriod& period) {
    TokenExplanation t;
    t.kind = kind;
    t.token = token + u'}';
    t.value = value;
    t.records.period = period;
    const TokenType& type = TokenTypeOf(kind);
    const TokenCodes codes = ReadTokenCodes(token, type.amount);
    if (!type.amount) {
        t.words = type.words.toString().arg(Described(codes.subjectName, codes.subjectCode));
        return t;
    }
    // An amount of a category, booked on a department or on an employee.
    const QString category = Described(PathText(codes.categoryName), codes.categoryCode);
    const QString subject = Described(LastName(codes.subjectName), codes.subjectCode);
    t.words = type.words.toString().arg(category, subject);
    t.records.codes.category = codes.categoryCode;
    (type.subject == CodeKind::Employee ? t.records.codes.employee : t.records.codes.department) =
        codes.subjectCode;
    t.records.description = SelectionText(category, type.recordsSubject.toString() + subject);
    return t;
}

qint64 Cents(long double value) {
    return qint64(std::llround(value * 100));
}

} // namespace

QString TokenExplanation::valueText() const {
    return TokenTypeOf(kind).amount ? FormatMoney(value) : QString::number(qint64(std::llround(value)));
}

QString CellExplanation::failureText() const {
    return result.failureText();
}

QString PositionName(TDM& dm, const QString& funcCode) {
    return dm.GetDataBySQL(QStringLiteral("Select FuncName from TFunc Where FuncCode=?"),
                           {BoundText(funcCode)});
}

const AllocationCell* FindAllocationCell(const AllocationRecord& record, int col, int row) {
    // The fill records the cells column by column, each column from the top.
    const auto it = std::lower_bound(record.cells.begin(), record.cells.end(), std::pair(col, row),
                                     [](const AllocationCell& cell, const std::pair<int, int>& at) {
                                         return std::pair(cell.col, cell.row) < at;
                                     });
    return it != record.cells.end() && it->col == col && it->row == row ? &*it : nullptr;
}

CellExplanation ExplainAllocationCell(const StatTable& calc, const AllocationRecord& record,
                                      const AllocationCell& cell) {
    CellExplanation e;
    e.custCode = calc.rowCode(cell.row);
    e.custName = calc.rowName(cell.row);
    e.empCode = calc.colCode(cell.col);
    e.empName = calc.colName(cell.col);
    e.funcCode = record.positions.value(e.empCode);
    e.result = record.resultOf(cell);
    e.value = calc.cell(cell.col, cell.row);
    size_t next = 0;
    ScanFormula(
        e.result.formula, [](QStringView) {},
        [&](TokenKind kind, const QString& token) {
            const long double value = next < e.result.tokenValues.size() ? e.result.tokenValues[next] : 0;
            ++next;
            e.tokens.push_back(ExplainToken(kind, token, value, record.period));
        });
    return e;
}

const QStringList ExplainHeader{QStringLiteral("CustCode"), QStringLiteral("EmpCode"),
                                QStringLiteral("FuncCode"), QStringLiteral("Formula"),
                                QStringLiteral("Expanded"), QStringLiteral("Value"),
                                QStringLiteral("Error")};

std::vector<QStringList> ExplainRows(const StatTable& calc, const AllocationRecord& record) {
    // A department column whose code is an employee's gets that employee's
    // values; only the employee's own column is explained.
    std::vector<AllocationCell> cells;
    for (const AllocationCell& cell : record.cells)
        if (calc.employeeColumns[size_t(cell.col - calc.fixedCols)])
            cells.push_back(cell);
    std::stable_sort(cells.begin(), cells.end(), [](const AllocationCell& a, const AllocationCell& b) {
        return std::pair(a.row, a.col) < std::pair(b.row, b.col);
    });
    std::vector<QStringList> rows;
    rows.reserve(cells.size());
    for (const AllocationCell& cell : cells) {
        const FormulaResult& result = record.resultOf(cell);
        const QString emp = calc.colCode(cell.col);
        rows.push_back({calc.rowCode(cell.row), emp, record.positions.value(emp), result.formula,
                        result.expanded, calc.cell(cell.col, cell.row), result.failureText()});
    }
    return rows;
}

std::vector<ReconcileRow> ReconcileAllocation(const StatTable& calc, const AllocationRecord& record) {
    std::vector<ReconcileRow> rows;
    rows.reserve(size_t(calc.dataRows()));
    for (int row = calc.fixedRows; row < calc.rowCount; ++row) {
        ReconcileRow r;
        r.row = row;
        r.custCode = calc.rowCode(row);
        r.custName = calc.rowName(row);
        r.recorded = Cents(record.categoryTotals.value(r.custCode));
        for (int c = 0; c < calc.dataCols(); ++c)
            if (calc.employeeColumns[size_t(c)])
                r.allocated += Cents(calc.cell(calc.fixedCols + c, row).toDouble());
        rows.push_back(r);
    }
    return rows;
}

const QStringList ReconcileHeader{QStringLiteral("CustCode"), QStringLiteral("CustName"),
                                  QStringLiteral("Recorded"), QStringLiteral("Allocated"),
                                  QStringLiteral("Difference")};

QString CentsText(qint64 cents) {
    return FormatMoney(static_cast<long double>(cents) / 100);
}

QStringList ReconcileFields(const ReconcileRow& row) {
    return {row.custCode, row.custName, CentsText(row.recorded), CentsText(row.allocated),
            CentsText(row.difference())};
}

RecordSelection BaseCellRecords(const StatTable& table, const StatPeriod& period, bool includeSub, int col,
                                int row) {
    RecordSelection s;
    s.period = period;
    s.codes.below = includeSub;
    s.codes.category = table.rowCode(row);
    const QString& code = table.colCode(col);
    // The category by its path: the rows above it whose codes begin its code.
    QStringList path;
    for (int r = table.fixedRows; r < row; ++r)
        if (table.rowCode(row).startsWith(table.rowCode(r)))
            path.append(table.rowName(r));
    path.append(table.rowName(row));
    QString category = path.join(u'\\');
    if (HasSubLevels(row, table.rowCount, [&](int r) -> const QString& { return table.rowCode(r); }))
        category += includeSub ? QStringLiteral("（含下级）") : QStringLiteral("（不含下级）");
    QString subject;
    if (table.employeeColumns[size_t(col - table.fixedCols)]) {
        s.codes.employee = code;
        subject = QStringLiteral("员工 ") + table.colName(col);
    } else {
        s.codes.department = code;
        if (!includeSub)
            s.codes.employee = QString();
        subject = table.colName(col) +
                  (includeSub ? QStringLiteral("（含下级）") : QStringLiteral("（不含下级部门和员工）"));
    }
    s.description = SelectionText(category, subject);
    return s;
}
