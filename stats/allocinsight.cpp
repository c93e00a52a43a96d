/*
 * Turns what the allocation fill recorded into explanations. Each formula token of a cell becomes
 * words, a value and the record selection behind it, and each category row's allocated cents are
 * set against its booked cents. Live explanations take their values from AllocationRecord. Stored
 * ones read them back from the Expanded text that ExplainRows wrote and are found by category and
 * employee code. StoredCellExplanation and ReconcileRowOfFields read fields by position, so
 * ExplainRows and ReconcileFields must keep their header orders. BaseCellRecords builds the
 * selection behind a base-table cell from the tree order of the row codes.
 */
#include "stats/allocinsight.h"

#include "common/helpers.h"
#include "data/datamodule.h"
#include "data/dataset.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The description of a token field, or its code when it has none.
QString Described(const QString& name, const QString& code) {
    return name.isEmpty() ? code : name;
}

// A path "总部\销售部\" without its closing backslash.
QString PathText(const QString& path) {
    // Only one trailing backslash is removed; a path without one comes back unchanged.
    return path.endsWith(u'\\') ? path.chopped(1) : path;
}

// The last name of a path: "总部\销售部\" gives "销售部".
QString LastName(const QString& path) {
    const QString text = PathText(path);
    // With no backslash, lastIndexOf gives -1, so mid starts at 0 and the whole text is returned:
    // "销售部" stays "销售部".
    return text.mid(text.lastIndexOf(u'\\') + 1);
}

QString SelectionText(const QString& category, const QString& subject) {
    return category + QStringLiteral(" · ") + subject;
}

// Whether the code after at in a list of tree-ordered codes lies below it.
template <class Code> bool HasSubLevels(int at, int end, Code&& code) {
    // Codes nest by prefix, and only the next code is checked, which relies on tree order. For
    // example, "01" followed by "0101" has sub-levels, while "01" followed by "02", or "01" on the
    // last row, has none.
    return at + 1 < end && code(at + 1).size() > code(at).size() && code(at + 1).startsWith(code(at));
}

// The token arrives without its closing brace, which is added back so it reads as written. A
// non-amount token, such as a headcount, gets only its subject in the words and no record codes.
// An amount token fills the category code and, by the type's subject kind, either the employee
// code or the department code.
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

// A value as FormatMoney wrote it.
long double ParseMoney(const QString& text) {
    // Reverses the special texts: exactly "NAN", or anything ending in "INF", signed by a leading
    // minus. Any other text goes to strtold, which gives 0 for text it cannot read.
    if (text == QLatin1String("NAN"))
        return std::numeric_limits<long double>::quiet_NaN();
    const QByteArray latin = text.toLatin1();
    if (latin.endsWith("INF"))
        return latin.startsWith('-') ? -std::numeric_limits<long double>::infinity()
                                     : std::numeric_limits<long double>::infinity();
    return std::strtold(latin.constData(), nullptr);
}

qint64 Cents(long double value) {
    // The value is rounded to the nearest cent with halves away from zero: -0.125 gives -12.5,
    // which becomes -13.
    return qint64(std::llround(value * 100));
}

} // namespace

QString TokenExplanation::valueText() const {
    // An amount uses the money format, and a count is rounded to an integer.
    return TokenTypeOf(kind).amount ? FormatMoney(value) : QString::number(qint64(std::llround(value)));
}

QString PositionName(TDM& dm, const QString& funcCode) {
    // The position code is bound as a parameter rather than pasted into the SQL text.
    return dm.GetDataBySQL(QStringLiteral("Select FuncName from TFunc Where FuncCode=?"),
                           {BoundText(funcCode)});
}

const AllocationCell* FindAllocationCell(const AllocationRecord& record, int col, int row) {
    // The fill records the cells column by column, each column from the top.
    const auto it = std::lower_bound(record.cells.begin(), record.cells.end(), std::pair(col, row),
                                     [](const AllocationCell& cell, const std::pair<int, int>& at) {
                                         return std::pair(cell.col, cell.row) < at;
                                     });
    // lower_bound gives the first cell not before (col, row); the position only has a cell when
    // that one matches exactly.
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
    // The position comes from the record by employee code.
    e.result = record.resultOf(cell);
    e.value = calc.cell(cell.col, cell.row);
    e.failure = e.result.failureText();
    size_t next = 0;
    // Token values are used in the order in which the tokens appear in the formula. A token beyond
    // the recorded values shows 0. Literal text between tokens is ignored here.
    ScanFormula(
        e.result.formula, [](QStringView) {},
        [&](TokenKind kind, const QString& token) {
            const long double value = next < e.result.tokenValues.size() ? e.result.tokenValues[next] : 0;
            ++next;
            e.tokens.push_back(ExplainToken(kind, token, value, record.period));
        });
    return e;
}

CellExplanation StoredCellExplanation(const StatTable& calc, const QStringList& explainRow,
                                      const StatPeriod& period) {
    CellExplanation e;
    // A row with the wrong field count is replaced by seven empty fields, so indexes 0 to 6 stay
    // valid and the explanation comes out empty.
    const QStringList f = explainRow.size() == ExplainHeader.size() ? explainRow : QStringList(ExplainHeader.size());
    e.custCode = f[0];
    e.empCode = f[1];
    e.funcCode = f[2];
    e.result.formula = f[3];
    e.result.expanded = f[4];
    e.value = f[5];
    e.failure = f[6];
    // The names are found by a linear scan of the data rows and columns. When a code repeats, the
    // last match wins, and a missing code leaves the name empty.
    for (int row = calc.fixedRows; row < calc.rowCount; ++row)
        if (calc.rowCode(row) == e.custCode)
            e.custName = calc.rowName(row);
    for (int col = calc.fixedCols; col < calc.colCount; ++col)
        if (calc.colCode(col) == e.empCode)
            e.empName = calc.colName(col);
    // The expansion is the formula with each token replaced by its value in
    // the "0.00" form: walk both, taking the value where a token stands.
    static const QRegularExpression valueAt(QStringLiteral("\\G(?:-?(?:\\d+(?:\\.\\d+)?|INF)|NAN)"));
    qsizetype at = 0;
    bool readable = true;
    ScanFormula(
        e.result.formula,
        [&](QStringView text) {
            // Each literal run must stand at the same place in the expansion. For example, with
            // formula "{X}/2" and expansion "120.00/2", the token reads "120.00", at moves to 6,
            // and "/2" is then checked at position 6.
            readable = readable && QStringView(e.result.expanded).mid(at).startsWith(text);
            at += text.size();
        },
        [&](TokenKind kind, const QString& token) {
            // \G anchors the match at `at` exactly: an optional minus with digits and an optional
            // fraction, or INF, or NAN.
            const QRegularExpressionMatch match = readable ? valueAt.match(e.result.expanded, at)
                                                           : QRegularExpressionMatch();
            readable = match.hasMatch();
            if (!readable)
                return;
            at = match.capturedEnd();
            e.tokens.push_back(ExplainToken(kind, token, ParseMoney(match.captured()), period));
        });
    // After any mismatch all tokens are dropped, so a partly read list is never shown; the formula
    // and its expansion are still kept.
    if (!readable)
        e.tokens.clear();
    return e;
}

const QStringList* FindExplainRow(const StatTable& calc, const std::vector<QStringList>& rows, int col,
                                  int row) {
    // Title cells and positions outside the table have no row.
    if (row < calc.fixedRows || col < calc.fixedCols || row >= calc.rowCount || col >= calc.colCount)
        return nullptr;
    const QString& custCode = calc.rowCode(row);
    const QString& empCode = calc.colCode(col);
    // This is a linear search with the first match winning; rows with fewer than two fields are
    // skipped.
    for (const QStringList& fields : rows)
        if (fields.size() > 1 && fields[0] == custCode && fields[1] == empCode)
            return &fields;
    return nullptr;
}

const QStringList ExplainHeader{QStringLiteral("CustCode"), QStringLiteral("EmpCode"),
                                QStringLiteral("FuncCode"), QStringLiteral("Formula"),
                                QStringLiteral("Expanded"), QStringLiteral("Value"),
                                QStringLiteral("Error")};

std::vector<QStringList> ExplainRows(const StatTable& calc, const AllocationRecord& record) {
    // A department column whose code is an employee's gets that employee's
    // values; only the employee's own column is explained.
    std::vector<AllocationCell> cells;
    // employeeColumns is indexed by data column, so fixedCols is taken off the table column.
    for (const AllocationCell& cell : record.cells)
        if (calc.employeeColumns[size_t(cell.col - calc.fixedCols)])
            cells.push_back(cell);
    // The fill records cells column by column; sorting puts them row by row, and stable_sort keeps
    // the order of equal positions.
    std::stable_sort(cells.begin(), cells.end(), [](const AllocationCell& a, const AllocationCell& b) {
        return std::pair(a.row, a.col) < std::pair(b.row, b.col);
    });
    std::vector<QStringList> rows;
    rows.reserve(cells.size());
    for (const AllocationCell& cell : cells) {
        const FormulaResult& result = record.resultOf(cell);
        const QString emp = calc.colCode(cell.col);
        // The fields go in the ExplainHeader order that StoredCellExplanation reads back.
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
        // Both sides are kept in whole cents, so the difference has no floating-point residue.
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
    // For example, -1250 cents is formatted from -12.5.
    return FormatMoney(static_cast<long double>(cents) / 100);
}

QStringList ReconcileFields(const ReconcileRow& row) {
    return {row.custCode, row.custName, CentsText(row.recorded), CentsText(row.allocated),
            CentsText(row.difference())};
}

ReconcileRow ReconcileRowOfFields(const StatTable& calc, const QStringList& fields) {
    ReconcileRow r;
    // A row with the wrong field count comes back as a default row: row 0, empty codes and zero
    // amounts.
    if (fields.size() != ReconcileHeader.size())
        return r;
    r.custCode = fields[0];
    r.custName = fields[1];
    r.recorded = Cents(ParseMoney(fields[2]));
    r.allocated = Cents(ParseMoney(fields[3]));
    // If the category is not in calc, row stays 0. The difference is recomputed from the two
    // amounts and not read from the stored field.
    for (int row = calc.fixedRows; row < calc.rowCount; ++row)
        if (calc.rowCode(row) == r.custCode)
            r.row = row;
    return r;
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
    // Every earlier row whose code is a prefix of this row's code is an ancestor. For a row coded
    // "0101", a row "01" is included but "02" is not.
    for (int r = table.fixedRows; r < row; ++r)
        if (table.rowCode(row).startsWith(table.rowCode(r)))
            path.append(table.rowName(r));
    path.append(table.rowName(row));
    QString category = path.join(u'\\');
    // The suffix is added only when the category has rows below it.
    if (HasSubLevels(row, table.rowCount, [&](int r) -> const QString& { return table.rowCode(r); }))
        category += includeSub ? QStringLiteral("（含下级）") : QStringLiteral("（不含下级）");
    QString subject;
    // An employee column selects by employee. A department column selects by department, and when
    // sub-levels are left out the employee code is set to an empty string.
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
