// Tracing the allocation to its records: the explanation of a cell, the
// reconciliation of the category rows, and the records behind a cell or token.

#include "calc/calcexpress.h"
#include "common/helpers.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "stats/allocinsight.h"
#include "stats/statlayout.h"
#include "stats/stattotals.h"
#include "support/testsupport.h"

#include <QTest>

namespace {

// January's bounds take in the record at 2024-01-31 18:00 and leave out the one at 2024-02-01
// 00:00, so 办公费 holds 1000 + 201 = 1201 and the 5000 never counts.
const StatPeriod January{QDate(2024, 1, 1), QDate(2024, 1, 31)};

// 销售部 with four employees (one in a group below it) who all hold XS; the
// office expenses of 销售部 are shared among them, and a formula for 管理费用
// divides by a position nobody holds.
void SalesDatabase(TestDatabase& db) {
    // The tests below expect these figures. 办公费 gives each holder of XS 1201 / 4 = 300.25, because
    // the headcount of 销售部 includes 丁 in 一组. 差旅费 gives 100 / 3 = 33.33 from 甲's records, whatever
    // column it lands in. 管理费用 divides by the holders of JL, and nobody holds JL.
    db.exec(R"(
        Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values
          ('0001','总部','',0), ('00010002','销售部','0001',1), ('000100020001','一组','00010002',2);
        Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values
          ('000100029001','甲','00010002','XS'), ('000100029002','乙','00010002','XS'),
          ('000100029003','丙','00010002','XS'), ('0001000200019001','丁','000100020001','XS');
        Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values
          ('0002','管理费用','',0), ('00020001','办公费','0002',1), ('00020002','差旅费','0002',1);
        Insert into TFunc (FuncCode,FuncName) Values ('XS','销售员'), ('JL','经理');
        Insert into TFormula (FuncCode,CustTypeCode,Formula) Values
          ('XS','00020001','{COUNT 00010002:总部\销售部\ 00020001:管理费用\办公费\}/{SUM_D 00010002:销售部}'),
          ('XS','0002','1/{SUM_F JL:经理}'),
          ('XS','00020002','{COUNTEMP 000100029001:总部\销售部\甲 00020002:管理费用\差旅费\}/3');
        Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values
          ('2024-01-03 09:00:00','00020001','00010002','',1000),
          ('2024-01-31 18:00:00','00020001','00010002','000100029002',201),
          ('2024-02-01 00:00:00','00020001','00010002','',5000),
          ('2024-01-10 09:00:00','0002','0001','',10),
          ('2024-01-11 09:00:00','00020002','00010002','000100029001',100))");
}

// The sum of the records a selection picks, read by the query window's statement.
double SelectedSum(const RecordSelection& s) {
    // The statement is built from the selection's period and code clauses, so the sum shows
    // whether the records a token points to add up to the amount it reports.
    TDataSet ds(*DM);
    ds.setCommandText(BillQueryStatement(s.period.first, s.period.last, BillCodeClauses(s.codes)));
    ds.open();
    double sum = 0;
    // Each picked record's Total is added, and a selection that picks nothing sums to 0.
    for (int r = 0; r < ds.recordCount(); ++r)
        sum += ds.valueAt(r, ds.fieldIndex(QStringLiteral("Total"))).toDouble();
    return sum;
}

// Only the columns after the fixed ones are searched. The result is -1 when no column carries the
// code, and callers pass it on unchecked.
int ColumnOf(const StatTable& t, const QString& code) {
    for (int c = t.fixedCols; c < t.colCount; ++c)
        if (t.colCode(c) == code)
            return c;
    return -1;
}

// The same search over the rows below the fixed ones, giving -1 when no row carries the code.
int RowOf(const StatTable& t, const QString& code) {
    for (int r = t.fixedRows; r < t.rowCount; ++r)
        if (t.rowCode(r) == code)
            return r;
    return -1;
}

} // namespace

// Each slot builds its own TestDatabase and lays out a fresh table, so no state carries from one
// slot to the next.
class TestAllocInsight : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void explainsACell();
    void everyExpansionEvaluatesToItsCell();
    void reconcilesTheRows();
    void codeClausesBindTheirCodes();
    void totalsCountEachAmountOnce_data();
    void totalsCountEachAmountOnce();
};

void TestAllocInsight::explainsACell() {
    TestDatabase db;
    SalesDatabase(db);
    StatTable calc;
    QVERIFY(LayoutStatTable(*DM, calc));
    AllocationRecord record;
    // Passing the record makes the fill keep what it computed for each cell, which
    // FindAllocationCell and ExplainAllocationCell read afterwards.
    QCOMPARE(FillAllocationTable(*DM, calc, January, &record), AllocationFill::Complete);

    // This is 丁's column, the employee one level down in 一组, who is still reached by the 销售部
    // tokens.
    const int col = ColumnOf(calc, "0001000200019001");
    const AllocationCell* cell = FindAllocationCell(record, col, RowOf(calc, "00020001"));
    QVERIFY(cell);
    CellExplanation e = ExplainAllocationCell(calc, record, *cell);
    QCOMPARE(e.empName, QStringLiteral("丁"));
    QCOMPARE(e.funcCode, QStringLiteral("XS"));
    QCOMPARE(e.custName, QStringLiteral("办公费"));
    // The COUNT token reads 1201 for 办公费 in 销售部: the 1000 with no employee plus 乙's 201. SUM_D
    // counts four people, 丁 included, so 1201 / 4 = 300.25.
    QCOMPARE(e.result.expanded, QStringLiteral("1201.00/4.00"));
    QCOMPARE(e.value, QStringLiteral("300.25"));
    QVERIFY(e.failure.isEmpty());
    // There is one token per brace group, in the order the groups appear in the formula.
    QCOMPARE(e.tokens.size(), size_t(2));
    QCOMPARE(e.tokens[0].line(), QStringLiteral("管理费用\\办公费 在 销售部 的发生额 = 1201.00"));
    QCOMPARE(e.tokens[1].line(), QStringLiteral("销售部及下级部门人数 = 4"));
    QCOMPARE(e.tokens[0].token,
             QStringLiteral("{COUNT 00010002:总部\\销售部\\ 00020001:管理费用\\办公费\\}"));
    // The amount's records are there to open; a headcount has none.
    QVERIFY(e.tokens[0].hasRecords());
    QVERIFY(!e.tokens[1].hasRecords());
    QCOMPARE(SelectedSum(e.tokens[0].records), 1201.0);

    // The 差旅费 formula names 甲 through COUNTEMP, so even 丁's cell shows 甲's 100.
    const AllocationCell* travel = FindAllocationCell(record, col, RowOf(calc, "00020002"));
    QVERIFY(travel);
    e = ExplainAllocationCell(calc, record, *travel);
    QCOMPARE(e.tokens[0].line(), QStringLiteral("管理费用\\差旅费 在 甲 的发生额 = 100.00"));
    QCOMPARE(SelectedSum(e.tokens[0].records), 100.0);

    // A failing formula names its cause.
    const AllocationCell* failing = FindAllocationCell(record, col, RowOf(calc, "0002"));
    QVERIFY(failing);
    e = ExplainAllocationCell(calc, record, *failing);
    // The failed cell is written as 0.00 rather than left empty.
    QCOMPARE(e.value, QStringLiteral("0.00"));
    // The token is still explained, with the 0 that made the division fail.
    QCOMPARE(e.tokens[0].line(), QStringLiteral("职位 经理 的人数 = 0"));
    QCOMPARE(e.failure, QStringLiteral("除数为零（Floating point division by zero）"));

    // A department column has no formula.
    QVERIFY(!FindAllocationCell(record, ColumnOf(calc, "00010002"), RowOf(calc, "00020001")));
}

void TestAllocInsight::everyExpansionEvaluatesToItsCell() {
    TestDatabase db;
    SalesDatabase(db);
    StatTable calc;
    QVERIFY(LayoutStatTable(*DM, calc));
    AllocationRecord record;
    QCOMPARE(FillAllocationTable(*DM, calc, January, &record), AllocationFill::Complete);
    // There is one row per employee and category with a formula, and each row is a list of fields
    // read by index below.
    const std::vector<QStringList> rows = ExplainRows(calc, record);
    QCOMPARE(rows.size(), size_t(12)); // four employees, three categories
    TCalcExpress calculator;
    // Syntax errors are not shown; the comparison of the result is what catches a bad expansion.
    calculator.setShowSyntaxError(false);
    int previousRow = -1;
    for (const QStringList& row : rows) {
        QCOMPARE(row.size(), ExplainHeader.size());
        // Table order: the category rows from the top.
        const int r = RowOf(calc, row[0]);
        // Rows may repeat a category row but never go back up the table.
        QVERIFY(r >= previousRow);
        previousRow = r;
        QCOMPARE(row[2], QStringLiteral("XS"));
        // The explained value must be exactly the text of the table cell at the employee's column
        // and the category's row.
        QCOMPARE(row[5], calc.cell(ColumnOf(calc, row[1]), r));
        calculator.setFormula(row[4]);
        // When the error field is empty, the expanded text alone, evaluated with 101 zero
        // variables, must give back the cell. A failing row must show 0.00 instead.
        if (row[6].isEmpty())
            QCOMPARE(FormatMoney(calculator.Evaluate(std::vector<long double>(101, 0.0L))), row[5]);
        else
            QCOMPARE(row[5], QStringLiteral("0.00"));
    }
    QCOMPARE(rows.front()[0], QStringLiteral("0002")); // 管理费用 comes first
}

void TestAllocInsight::reconcilesTheRows() {
    TestDatabase db;
    SalesDatabase(db);
    StatTable calc;
    QVERIFY(LayoutStatTable(*DM, calc));
    AllocationRecord record;
    QCOMPARE(FillAllocationTable(*DM, calc, January, &record), AllocationFill::Complete);
    QStringList lines;
    // Each reconciliation row becomes its fields joined by commas. Difference is Allocated minus
    // Recorded, so 0.00 − 10.00 = −10.00 and 133.32 − 100.00 = 33.32.
    for (const ReconcileRow& row : ReconcileAllocation(calc, record))
        lines.append(ReconcileFields(row).join(u','));
    // 管理费用: 10 recorded, nothing allocated (the formula fails); 办公费:
    // 4 x 300.25; 差旅费: 4 x 33.33, a cent short of what was recorded.
    QCOMPARE(lines, (QStringList{"0002,管理费用,10.00,0.00,-10.00", "00020001,办公费,1201.00,1201.00,0.00",
                                 "00020002,差旅费,100.00,133.32,33.32"}));
}

void TestAllocInsight::codeClausesBindTheirCodes() {
    BillCodeFilter filter;
    // The quote stays in the bound value; the clause text carries only placeholders.
    filter.category = QStringLiteral("0'1");
    // A null employee code still adds its clause and binds as an empty string.
    filter.employee = QString();
    BoundSql clauses = BillCodeClauses(filter);
    QCOMPARE(clauses.text, QStringLiteral(" and CustCode=? and EmpID=?"));
    QCOMPARE(clauses.values, (QVariantList{"0'1", ""}));
    // Below turns the category and department into prefix matches. '%' is appended, and '_' is
    // escaped with a backslash so it matches only itself, while the quote needs no escaping. The
    // employee stays an exact match.
    filter.below = true;
    filter.department = QStringLiteral("0_");
    clauses = BillCodeClauses(filter);
    QCOMPARE(clauses.text, QStringLiteral(" and CustCode Like ? Escape '\\' and DepartCode Like ? Escape '\\'"
                                          " and EmpID=?"));
    QCOMPARE(clauses.values, (QVariantList{"0'1%", "0\\_%", ""}));
}

// Registers the enum so it can serve as a column of the data-driven test.
Q_DECLARE_METATYPE(StatTotalsOf)

void TestAllocInsight::totalsCountEachAmountOnce_data() {
    // Amounts are compared in cents as whole numbers, so 1201.00 is 120100.
    QTest::addColumn<StatTotalsOf>("kind");
    QTest::addColumn<qint64>("all");
    QTest::addColumn<qint64>("officeRow"); // 办公费
    // salesCol is the 销售部 department column itself, not its employees' columns.
    QTest::addColumn<qint64>("salesCol");  // 销售部
    // January holds 1311.00: 1000 + 201 on 办公费, 10 on 管理费用, 100 on 差旅费.
    QTest::newRow("base") << StatTotalsOf::Base << qint64(131100) << qint64(120100) << qint64(100000);
    // Rows and departments hold what lies below them: only the top level adds up.
    QTest::newRow("base with what lies below")
        << StatTotalsOf::BaseWithSub << qint64(131100) << qint64(120100) << qint64(130100);
    // The shares: 4 x 300.25 for 办公费, 4 x 33.33 for 差旅费; the department column holds none.
    QTest::newRow("allocation") << StatTotalsOf::Allocation << qint64(133432) << qint64(120100) << qint64(0);
}

void TestAllocInsight::totalsCountEachAmountOnce() {
    QFETCH(StatTotalsOf, kind);
    QFETCH(qint64, all);
    QFETCH(qint64, officeRow);
    QFETCH(qint64, salesCol);
    TestDatabase db;
    SalesDatabase(db);
    StatTable table;
    QVERIFY(LayoutStatTable(*DM, table));
    // An allocation fill writes formula shares. The base fills write recorded amounts, and the
    // flag decides whether a row or column also takes what lies below it.
    if (kind == StatTotalsOf::Allocation)
        QCOMPARE(FillAllocationTable(*DM, table, January), AllocationFill::Complete);
    else
        QVERIFY(FillBaseTable(*DM, table, January, kind == StatTotalsOf::BaseWithSub));
    // The kind tells SumStatTable which cells to add up.
    const StatTotals totals = SumStatTable(table, kind);
    QCOMPARE(totals.all, all);
    // Totals are indexed from the first row and column after the fixed ones. In the base case
    // 销售部's column holds only the 1000 recorded without an employee, because the 201 and the 100
    // go to 乙 and 甲.
    QCOMPARE(totals.rows[size_t(RowOf(table, "00020001") - table.fixedRows)], officeRow);
    QCOMPARE(totals.cols[size_t(ColumnOf(table, "00010002") - table.fixedCols)], salesCol);
}

QTEST_MAIN(TestAllocInsight)
#include "tst_allocinsight.moc"
