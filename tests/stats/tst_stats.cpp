// The statistics: the table layout, the base fill against the per-cell
// statements it stands for, formula tokens and the allocation.

#include "calc/calcexpress.h"
#include "common/helpers.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "stats/formulatokens.h"
#include "stats/statfill.h"
#include "stats/statlayout.h"
#include "support/percelltokens.h"
#include "support/testsupport.h"

#include <QTest>

namespace {

// Checks the expense statistics against direct queries. LayoutStatTable lays out the table, with
// departments and employees as a header tree over the columns and expense categories as a tree
// down the rows. FillBaseTable puts summed bill totals for a period into each data cell.
// FillAllocationTable evaluates the formula for each employee's position, after its brace tokens
// are turned into numbers. Each fill is compared cell by cell with a reference that runs one
// statement per cell: ReferenceCell for sums and PerCellTokenValues for tokens. Every fill here
// follows LayoutStatTable on the same table, whose row and column codes and employee flags the
// checks then read. Token scanning, code reading and failure texts are also tested alone, through
// a TokenValues stub.
const StatPeriod January{QDate(2024, 1, 1), QDate(2024, 1, 31)};

} // namespace

// Registers StatPeriod with the meta-type system so it can be a QTest data column and be read back
// by QFETCH.
Q_DECLARE_METATYPE(StatPeriod)

namespace {

// The value of one base cell by its own statement, as the window once ran it.
QString ReferenceCell(const QString& cat, const QString& code, bool employee, bool includeSub,
                      const StatPeriod& p) {
    // Four statements cover the cases. Without sub-levels, the category must match exactly, and an
    // employee column matches EMPID while a department column matches DepartCode with EMPID=''. A
    // NULL EMPID fails that equality, so it never counts there. With sub-levels, both codes match
    // by prefix through like, and a department column takes every employee's rows too.
    QString sql;
    // Start is inclusive and the upper bound exclusive (<). Of the fixture's edge records,
    // 2023-12-31 23:59:59 falls outside January and 2024-01-31 23:59:59 falls inside.
    const QString dates = QStringLiteral(" And OcrDate>=#") + p.startText() +
                          QStringLiteral("# And OcrDate<#") + p.nextText() + u'#';
    if (!includeSub && employee)
        sql = "Select sum(Total) from TBillDetail where CustCode = '" + cat + "' and EMPID = '" + code + "'" +
              dates;
    else if (!includeSub)
        sql = "Select sum(Total) from TBillDetail where CustCode = '" + cat + "' and DepartCode = '" + code +
              "' and EMPID=''" + dates;
    else if (employee)
        sql = "Select sum(Total) from TBillDetail where CustCode like '" + cat + "%' and EMPID like '" +
              code + "%'" + dates;
    else
        sql = "Select sum(Total) from TBillDetail where CustCode like '" + cat + "%' and (DepartCode like '" +
              code + "%')" + dates;
    // Runs on the global data module, the same connection TestDatabase filled.
    TDataSet query(*DM);
    query.setCommandText(sql);
    query.open();
    return FormatMoney(query.eof() ? 0.0 : query.value(0).toDouble());
}

// The tricky cases: deleted departments and employees, employees of
// sub-departments, empty and NULL employee codes, a department whose code
// equals an employee's, records on the period's edges.
void TrickyDatabase(TestDatabase& db) {
    // Codes nest by prefix, each child naming its parent in ParTypeCode. Besides the cases named
    // above, the rows include: a department whose parent 0009 is never inserted; DepartCode 0003
    // and category 00030001 with no class row; a negative total; a NULL CustCode; the same
    // CustCode/DepartCode group at two times on one day; and records on 2023-12-31 and 2024-02-01
    // just outside January.
    db.exec(R"(
        Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values
          ('0001','总部','',0), ('00010001','销售部','0001',1), ('000100010001','华东区','00010001',2),
          ('00010002','财务部','0001',1), ('0002','分公司','',0), ('00020001','孤立组','0002',1),
          ('00090001','无上级','0009',1);
        Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values
          ('000100010001','张三','00010001','XS'),   -- the same code as the department 华东区
          ('000100010002','李四','00010001','XS'),
          ('00010001000100001','王五','000100010001','JL'),
          ('00020002','赵六','0002',''),
          ('00090001000X','孙七','00090001','XS');
        Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values
          ('0001','管理费用','',0), ('00010001','办公费','0001',1), ('000100010001','电费','00010001',2),
          ('0002','销售费用','',0), ('00030001','无上级','0003',1);
        Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values
          ('2024-01-01 00:00:00','00010001','00010001','000100010001',100),
          ('2023-12-31 23:59:59','00010001','00010001','000100010001',1),
          ('2024-01-31 23:59:59','000100010001','000100010001','00010001000100001',20.25),
          ('2024-02-01 00:00:00','000100010001','000100010001','00010001000100001',3000),
          ('2024-01-15 10:00:00','0001','0001','',7.5),
          ('2024-01-15 10:00:00','0001','0001',NULL,0.7),
          ('2024-01-16 10:00:00','00010001','00010001','',50),
          ('2024-01-16 11:00:00','00010001','000100010001','',5),
          ('2024-01-17 11:00:00','0002','0002','00020002',12.34),
          ('2024-01-17 11:00:00','0002','0003','00030001',8),          -- a deleted department and employee
          ('2024-01-18 11:00:00','00030001','0002','',9),              -- a deleted category
          ('2024-01-19 11:00:00','00010001','00020001','00020001',4),   -- EmpID equal to a department code
          ('2024-01-20 11:00:00','00010001','00010002','000100010002',-2.5),
          ('2024-01-21 11:00:00',NULL,'0001','',1000);
        Insert into TFunc (FuncCode,FuncName) Values ('XS','销售员'), ('JL','经理');
    )");
}

// Renders the whole grid, header included, as text. Rows are joined by newlines and cells by '|',
// so empty cells show as adjacent bars.
QString TableText(const StatTable& t) {
    QStringList lines;
    for (int r = 0; r < t.rowCount; ++r) {
        QStringList cells;
        // cell takes the column first and the row second, here and in every test below.
        for (int c = 0; c < t.colCount; ++c)
            cells.append(t.cell(c, r));
        lines.append(cells.join(u'|'));
    }
    return lines.join(u'\n');
}

} // namespace

// QTest runs each private slot as a test. A slot ending in _data feeds rows to the slot of the
// same name without the suffix, which reads them with QFETCH.
class TestStats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultPeriod_data();
    void defaultPeriod();
    void layoutOfTheExample();
    void layoutWithoutEmployees();
    void baseFillEqualsThePerCellStatements_data();
    void baseFillEqualsThePerCellStatements();
    void progressCanStopTheFill();
    void readTokenCodes_data();
    void readTokenCodes();
    void tokenTable();
    void expandTokens_data();
    void expandTokens();
    void tokenExampleEvaluates();
    void faultyFormulasGiveZeroAndTheirCause_data();
    void faultyFormulasGiveZeroAndTheirCause();
    void allocationEqualsThePerCellStatements();
    void failureLinesNameTheirCells();
    void unknownCodesFailTheirCells_data();
    void unknownCodesFailTheirCells();
};

// Each row expects the whole month before today. January rolls back into December of the previous
// year, a leap February ends on the 29th, and the first of March still gives February.
void TestStats::defaultPeriod_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::newRow("January") << QDate(2025, 1, 14) << QDate(2024, 12, 1) << QDate(2024, 12, 31);
    QTest::newRow("March, leap year") << QDate(2024, 3, 31) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("March") << QDate(2025, 3, 1) << QDate(2025, 2, 1) << QDate(2025, 2, 28);
}

void TestStats::defaultPeriod() {
    QFETCH(QDate, today);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    const StatPeriod period = DefaultStatPeriod(today);
    QCOMPARE(period.first, first);
    QCOMPARE(period.last, last);
}

// Two department levels under one root, one employee, and one category with a child.
void TestStats::layoutOfTheExample() {
    TestDatabase db;
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','总部','',0),"
            "('00010002','销售部','0001',1);"
            "Insert into TEmployee (Code,UserName,TypeCode) Values ('000100020003','张三','00010002');"
            "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0002','管理费用','',0),"
            "('00020001','办公费','0002',1)");
    StatTable table;
    QVERIFY(LayoutStatTable(*DM, table));
    // Four header rows: the code row, one row per department level (two here) and the employee
    // row. Three fixed columns: the code column and one per category level (two here).
    QCOMPARE(table.fixedRows, 4);
    QCOMPARE(table.fixedCols, 3);
    // Row 0 holds the column codes and column 0 the row codes. A node with children is written "+
    // name" on its own level's row, and a leaf "--name", so each column shows one label, on the
    // row of its depth.
    QCOMPARE(TableText(table), QStringLiteral("|||0001|00010002|000100020003\n"
                                              "|||+ 总部||\n"
                                              "||||+ 销售部|\n"
                                              "|||||--张三\n"
                                              "0002|+ 管理费用||||\n"
                                              "00020001||--办公费|||"));
    // One flag per data column, true only for the employee's column. The base fill chooses its
    // statement by this flag.
    QCOMPARE(table.employeeColumns, (std::vector<bool>{false, false, true}));
}

void TestStats::layoutWithoutEmployees() {
    TestDatabase db;
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0002','甲','',0),"
            "('0001','乙','',0)");
    StatTable table;
    QVERIFY(LayoutStatTable(*DM, table));
    QCOMPARE(table.fixedRows, 3); // the last header row stays empty
    QCOMPARE(table.fixedCols, 2);
    // No categories exist, so there are no data rows, yet two fixed columns remain.
    QCOMPARE(table.dataRows(), 0);
    // Siblings by name (甲 jia before 乙 yi), not by code; both without children.
    QCOMPARE(table.colCode(2), QStringLiteral("0002"));
    // Column 3 is the second department. It is a leaf, so its label carries "--" on the level-0
    // row.
    QCOMPARE(table.cell(3, 1), QStringLiteral("--乙"));
    // The employee header row (row 2) stays empty because there are no employees.
    QCOMPARE(table.cell(2, 2), QString());
    QCOMPARE(table.employeeColumns, (std::vector<bool>{false, false}));
}

void TestStats::baseFillEqualsThePerCellStatements_data() {
    QTest::addColumn<bool>("includeSub");
    QTest::addColumn<StatPeriod>("period");
    QTest::addColumn<bool>("manyOlderRecords");
    // A period that holds most of the records is read in one pass over the
    // table; one among many older records through the date index.
    const StatPeriod months{QDate(2023, 12, 1), QDate(2024, 12, 31)};
    QTest::newRow("exact, January") << false << January << false;
    QTest::newRow("with sub-categories and sub-departments, January") << true << January << false;
    QTest::newRow("exact, thirteen months") << false << months << false;
    QTest::newRow("with sub-categories and sub-departments, thirteen months") << true << months << false;
    QTest::newRow("exact, January among older records") << false << January << true;
    QTest::newRow("with sub-levels, January among older records") << true << January << true;
}

void TestStats::baseFillEqualsThePerCellStatements() {
    QFETCH(bool, includeSub);
    QFETCH(StatPeriod, period);
    QFETCH(bool, manyOlderRecords);
    TestDatabase db;
    TrickyDatabase(db);
    // Groups that recur in later days of the period add up.
    db.exec("Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values"
            "('2024-01-25 08:00:00','00010001','00010001','',0.05),"
            "('2024-06-25 08:00:00','00010001','00010001','',0.1)");
    // The recursive query yields i = 1 to 500, one row each, all dated 2022. Both periods exclude
    // them, so they must add nothing to any cell.
    if (manyOlderRecords)
        db.exec("With Recursive n(i) As (Select 1 Union All Select i+1 From n Where i<500) "
                "Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) "
                "Select '2022-06-01 08:00:00','00010001','00010001','',1 From n");
    StatTable table;
    QVERIFY(LayoutStatTable(*DM, table));
    QVERIFY(FillBaseTable(*DM, table, period, includeSub));
    int nonZero = 0;
    for (int c = table.fixedCols; c < table.colCount; ++c) {
        for (int r = table.fixedRows; r < table.rowCount; ++r) {
            // The employee flag comes from the layout, offset by fixedCols, so each column is
            // checked against the statement for its own kind.
            const QString expected =
                ReferenceCell(table.rowCode(r), table.colCode(c),
                              table.employeeColumns[size_t(c - table.fixedCols)], includeSub, period);
            // Compares text, so the fill must round and format exactly as FormatMoney does. The
            // message names the row and column codes of the first mismatch.
            QVERIFY2(table.cell(c, r) == expected,
                     qPrintable(QStringLiteral("row %1 (%2), column %3 (%4): %5, not %6")
                                    .arg(r)
                                    .arg(table.rowCode(r))
                                    .arg(c)
                                    .arg(table.colCode(c), table.cell(c, r), expected)));
            // The bool adds 0 or 1. This guards against a fixture that leaves every cell zero,
            // where any fill would pass.
            nonZero += expected != QStringLiteral("0.00");
        }
    }
    QVERIFY(nonZero >= 5); // the fixture does reach the cells
}

void TestStats::progressCanStopTheFill() {
    TestDatabase db;
    TrickyDatabase(db);
    StatTable table;
    QVERIFY(LayoutStatTable(*DM, table));
    // The reading counts for four steps a column (reported once here, the
    // fixture being small), then a step a column; stopped before the second column.
    const int readSteps = 4 * table.dataCols();
    // With, say, 10 data columns: readSteps = 40 and steps = 50.
    const int steps = readSteps + table.dataCols();
    QList<int> done;
    // Returning false stops the fill, and FillBaseTable then returns false. A report whose total
    // is not steps stops it at once, so the expected list matches only if every report carries
    // that total. Reports of readSteps continue, and readSteps+1 is the first to stop.
    QVERIFY(!FillBaseTable(*DM, table, January, false, [&](int step, int total) {
        if (total != steps)
            return false;
        done.append(step);
        return step <= readSteps;
    }));
    // Reading is reported as readSteps twice, then one column step, and that step's false return
    // ends the fill.
    const QList<int> expected{readSteps, readSteps, readSteps + 1};
    QCOMPARE(done, expected);
    QVERIFY(!table.cell(table.fixedCols, table.fixedRows).isEmpty());      // written
    // A column never reached stays as an empty QString, not "0.00", so a stopped fill can be told
    // apart from zeros.
    QCOMPARE(table.cell(table.fixedCols + 1, table.fixedRows), QString()); // not written
}

// The tokens lack their closing brace, as ScanFormula hands them over. Each code is the text
// before a field's colon.
void TestStats::readTokenCodes_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("twoFields");
    QTest::addColumn<QString>("code1");
    QTest::addColumn<QString>("code2");
    QTest::newRow("COUNT") << "{COUNT 00010002:总部\\销售部\\ 00020001:管理费用\\办公费\\" << true
                           << "00010002"
                           << "00020001";
    // With one field, the category code comes back empty.
    QTest::newRow("SUM_D") << "{SUM_D 00010002:销售部" << false << "00010002"
                           << "";
    // A field without a colon yields an empty subject code rather than the whole field.
    QTest::newRow("field without colon") << "{SUM_F ZJL" << false << ""
                                         << "";
    // Names may hold spaces: the second field begins after the path's closing "\\ ".
    QTest::newRow("space in a department") << "{COUNT 0001:总部\\销售 部\\ 0002:费用\\" << true << "0001"
                                           << "0002";
    QTest::newRow("space in an employee")
        << "{COUNTEMP 00010001:总部\\Tom Lee\\ 0002:管理 费用\\" << true << "00010001"
        << "0002";
    QTest::newRow("name beginning with a space") << "{COUNT 0001:总部\\ 销售\\ 0002:费用\\" << true << "0001"
                                                 << "0002";
    // Without backslash paths, the fields are split at the space.
    QTest::newRow("typed without a path") << "{COUNTEMP 0001:王五 0002:电费" << true << "0001"
                                          << "0002";
}

void TestStats::readTokenCodes() {
    QFETCH(QString, token);
    QFETCH(bool, twoFields);
    QFETCH(QString, code1);
    QFETCH(QString, code2);
    const TokenCodes codes = ReadTokenCodes(token, twoFields);
    QCOMPARE(codes.subjectCode, code1);
    QCOMPARE(codes.categoryCode, code2);
}

// Every token the table holds is written by the pickers' text, found by the
// scan as its own kind (not one whose keyword begins its own) and read back.
void TestStats::tokenTable() {
    // Amount tokens take a backslash path as their subject text and headcount tokens a plain name,
    // each holding a space to test the field split.
    for (const TokenType& type : TokenTypes()) {
        const QString subjectText =
            type.amount ? QStringLiteral("总部\\销售 部\\") : QStringLiteral("销售 部");
        const QString text = TokenText(type.kind, QStringLiteral("0001"), subjectText, QStringLiteral("0002"),
                                       QStringLiteral("管理费用\\电费\\"));
        // Every token is written as "{KEYWORD " and then its fields.
        QVERIFY2(text.startsWith(u'{' + type.keyword.toString() + u' '), qPrintable(text));
        std::vector<std::pair<TokenKind, QString>> found;
        // Wrapping in "(...)*2" checks that the token is found inside other text. The first
        // callback receives the plain text around tokens and ignores it here.
        ScanFormula(
            u'(' + text + QStringLiteral(")*2"), [](QStringView) {},
            [&](TokenKind kind, const QString& token) { found.emplace_back(kind, token); });
        QCOMPARE(found.size(), size_t(1));
        QVERIFY2(found[0].first == type.kind, qPrintable(text));
        // The scanned token excludes its closing brace, so adding it back must rebuild TokenText's
        // output exactly.
        QCOMPARE(found[0].second + u'}', text);
        const TokenCodes codes = ReadTokenCodes(found[0].second, type.amount);
        QCOMPARE(codes.subjectCode, QStringLiteral("0001"));
        QCOMPARE(codes.subjectName, subjectText);
        QCOMPARE(codes.categoryCode, type.amount ? QStringLiteral("0002") : QString());
        // CodesOfToken lists the subject code under the type's own kind, then a Category code only
        // for amount tokens.
        std::vector<TokenCode> named{{type.subject, QStringLiteral("0001")}};
        if (type.amount)
            named.push_back({CodeKind::Category, QStringLiteral("0002")});
        QVERIFY(CodesOfToken(type.kind, found[0].second) == named);
    }
    QCOMPARE(TokenHintText(),
             QStringLiteral("提示：COUNT=金额统计  SUM_D=按部门统计人数  SUM_F=按职位统计人数"));
}

namespace {
// Token values that name the token, for checking the scan.
class EchoValues final : public TokenValues {
public:
    // Records "kind=token" and returns 1.5 plus the number seen so far: 2.5 for the first token
    // and 3.5 for the second. The expected expansions show these as "2.50" and "3.50".
    long double value(TokenKind kind, const QString& token) override {
        seen.append(QString::number(int(kind)) + u'=' + token);
        return 1.5L + seen.size();
    }
    QStringList seen;
};
} // namespace

void TestStats::expandTokens_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expanded");
    QTest::addColumn<QStringList>("tokens");
    QTest::newRow("no token") << "1+2*3"
                              << "1+2*3" << QStringList{};
    // COUNT is a prefix of COUNTEMP. Kind 1 must be chosen for the longer keyword, and the enum
    // order gives COUNT 0, COUNTEMP 1, SUM_D 2, SUM_F 3.
    QTest::newRow("COUNTEMP before COUNT")
        << "{COUNTEMP 01:a 02:b}*{COUNT 03:c 04:d}"
        << "2.50*3.50" << QStringList{"1={COUNTEMP 01:a 02:b", "0={COUNT 03:c 04:d"};
    QTest::newRow("headcounts") << "({SUM_D 0001:总部}+{SUM_F ZJL:总经理})/2"
                                << "(2.50+3.50)/2"
                                << QStringList{"2={SUM_D 0001:总部", "3={SUM_F ZJL:总经理"};
    // Keywords are matched case-sensitively, so the lower-case token is neither valued nor
    // replaced.
    QTest::newRow("lower-case keyword is text") << "{count 01:a 02:b}+1"
                                                << "{count 01:a 02:b}+1" << QStringList{};
    // After "{x}" the scan stops, so the later SUM_D token stays as text and is never valued.
    QTest::newRow("stray brace ends the scan") << "{SUM_D 1:a}+{x}+{SUM_D 2:b}"
                                               << "2.50+{x}+{SUM_D 2:b}" << QStringList{"2={SUM_D 1:a"};
    // A token with no closing brace is left as text and not asked for.
    QTest::newRow("keyword without closing brace") << "2*{SUM_D 0001:a"
                                                   << "2*{SUM_D 0001:a" << QStringList{};
}

void TestStats::expandTokens() {
    QFETCH(QString, formula);
    QFETCH(QString, expanded);
    QFETCH(QStringList, tokens);
    EchoValues values;
    QCOMPARE(ExpandTokens(formula, values), expanded);
    QCOMPARE(values.seen, tokens);
}

void TestStats::tokenExampleEvaluates() {
    TestDatabase db;
    db.exec(
        "Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values"
        "('2024-01-31 18:00:00','00020001','00010002','000100020001',1000),"
        "('2024-01-01 00:00:00','00020001','00010002','',201),"
        "('2024-02-01 00:00:00','00020001','00010002','',999),"     // the day after
        "('2024-01-10 00:00:00','000200010001','00010002','',999)," // a sub-category
        "('2024-01-10 00:00:00','00020001','000100020001','',999);" // a sub-department
        "Insert into TEmployee (Code,TypeCode) Values ('1','00010002'),('2','00010002'),('3','000100020001'),"
        "('4','000100020001'),('5','00010003')");
    // COUNT sums exact department 00010002 and category 00020001 in January: 1000 (an employee's
    // row, 18:00 on the 31st) + 201 = 1201. The rows on 1 February, in the sub-category and in the
    // sub-department are left out.
    const QString formula = QStringLiteral("{COUNT 00010002:总部\\销售部\\ 00020001:管理费用\\办公费\\}/"
                                           "{SUM_D 00010002:销售部}");
    PromptScript noPrompts;
    PerCellTokenValues reference(January);
    QCOMPARE(ExpandTokens(formula, reference), QStringLiteral("1201.00/4.00"));
    TCalcExpress calc;
    QCOMPARE(FormatMoney(EvaluateFormula(formula, reference, calc).value), QStringLiteral("300.25"));
}

void TestStats::faultyFormulasGiveZeroAndTheirCause_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expanded");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<double>("value");
    // The sum of 费用 in 总部 is -5.
    QTest::newRow("negative after an operator") << "100-{COUNT 0001:总部\\ 0002:费用\\}"
                                                << "100--5.00"
                                                << "Error in formula." << 0.0;
    // At the start, "-5.00+100" parses as a negative number: 95.
    QTest::newRow("negative at the start") << "{COUNT 0001:总部\\ 0002:费用\\}+100"
                                           << "-5.00+100" << QString() << 95.0;
    // No employee holds position NONE, so SUM_F gives 0.00, and dividing by it fails with the
    // evaluator's own text.
    QTest::newRow("division by nobody") << "10/{SUM_F NONE:无人}"
                                        << "10/0.00"
                                        << "Floating point division by zero" << 0.0;
    QTest::newRow("blanks") << "   "
                            << "   "
                            << "Error in formula." << 0.0;
}

// A failure is returned with the text the evaluator read; nothing is shown.
void TestStats::faultyFormulasGiveZeroAndTheirCause() {
    QFETCH(QString, formula);
    QFETCH(QString, expanded);
    QFETCH(QString, failure);
    QFETCH(double, value);
    TestDatabase db;
    db.exec("Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values"
            "('2024-01-05 00:00:00','0002','0001','',-5)");
    PerCellTokenValues values(January);
    TCalcExpress calc;
    PromptScript noPrompts;
    const FormulaResult result = EvaluateFormula(formula, values, calc);
    // The result keeps the original formula, its expansion and the failure text side by side for
    // the failure report.
    QCOMPARE(result.formula, formula);
    QCOMPARE(result.expanded, expanded);
    QCOMPARE(result.failure, failure);
    QCOMPARE(double(result.value), value);
}

void TestStats::allocationEqualsThePerCellStatements() {
    TestDatabase db;
    TrickyDatabase(db);
    // The formula of a cell is looked up by the column employee's FuncCode and the row's category.
    // An empty formula gives 0.00. The employee 赵六 has an empty FuncCode, so the row with an empty
    // FuncCode gives 7 on the 0002 row.
    db.exec(R"(Insert into TFormula (FuncCode,CustTypeCode,Formula) Values
        ('XS','00010001','{COUNT 00010001:总部\销售部\ 00010001:管理费用\办公费\}/{SUM_D 0001:总部}'),
        ('XS','000100010001','{COUNTEMP 00010001000100001:王五 000100010001:电费}*2+{SUM_F XS:销售员}'),
        ('JL','000100010001','{COUNT 00010001:销售部\ 00010001:办公费\}/{SUM_F NONE:无人}'),
        ('JL','0002',''),
        ('','0002','7');
        Insert into TFunc (FuncCode,FuncName) Values ('NONE','无人'))");
    StatTable calc;
    QVERIFY(LayoutStatTable(*DM, calc));
    // Nothing is shown during the fill: the failures are recorded.
    PromptScript noPrompts;
    AllocationRecord record;
    QCOMPARE(FillAllocationTable(*DM, calc, January, &record), AllocationFill::Complete);

    // The reference: per cell, the employee's position, the formula, and each token by its statement.
    PerCellTokenValues reference(January);
    TCalcExpress evaluator;
    int nonZero = 0, withFormula = 0;
    for (int c = calc.fixedCols; c < calc.colCount; ++c) {
        for (int r = calc.fixedRows; r < calc.rowCount; ++r) {
            QString expected = QStringLiteral("0.00");
            // Whether a column is an employee is decided here by the code alone. The department
            // sharing 张三's code therefore counts as that employee, as the check at the end
            // expects.
            const bool employee = db.dm().GetDataBySQL("Select Count(*) from TEmployee Where Code='" +
                                                       calc.colCode(c) + "'") != "0";
            const QString position =
                employee ? db.dm().GetDataBySQL("Select FuncCode from TEmployee Where Code='" +
                                                calc.colCode(c) + "'")
                         : QString();
            const QString formula =
                db.dm().GetDataBySQL("Select Formula from TFormula Where FuncCode='" + position +
                                     "' And CustTypeCode='" + calc.rowCode(r) + "'");
            // Only an employee with a non-empty formula gets a value and a record entry. Every
            // other cell must read "0.00".
            if (employee && !formula.isEmpty()) {
                expected = FormatMoney(EvaluateFormula(formula, reference, evaluator).value);
                ++withFormula;
            }
            QVERIFY2(calc.cell(c, r) == expected,
                     qPrintable(QStringLiteral("row %1, column %2: %3, not %4")
                                    .arg(calc.rowCode(r), calc.colCode(c), calc.cell(c, r), expected)));
            nonZero += expected != QStringLiteral("0.00");
        }
    }
    QVERIFY(nonZero >= 3);
    // The record holds exactly one cell per evaluated formula cell, so cells left at zero are
    // never recorded.
    QCOMPARE(int(record.cells.size()), withFormula);
    // The division by nobody fails at each of its cells: 王五 holds JL, in the row of 电费.
    const std::vector<AllocationCell> failures = record.failures();
    // Only the JL formula divides by a headcount of nobody, and only one employee holds JL with a
    // formula in a row that exists.
    QCOMPARE(failures.size(), size_t(1));
    QCOMPARE(calc.colCode(failures[0].col), QStringLiteral("00010001000100001"));
    QCOMPARE(calc.rowCode(failures[0].row), QStringLiteral("000100010001"));
    QCOMPARE(record.resultOf(failures[0]).failure, QStringLiteral("Floating point division by zero"));
    // The department 华东区 shares its code with 张三 and so shows his values.
    QList<int> shared;
    for (int c = calc.fixedCols; c < calc.colCount; ++c)
        if (calc.colCode(c) == QStringLiteral("000100010001"))
            shared.append(c);
    // The shared code appears on two columns, the department and the employee. Their cells must
    // match row by row.
    QCOMPARE(shared.size(), 2);
    for (int r = calc.fixedRows; r < calc.rowCount; ++r)
        QCOMPARE(calc.cell(shared[0], r), calc.cell(shared[1], r));
}

// Each failing cell is one line that names it; a line break in a stored
// formula does not split the line.
void TestStats::failureLinesNameTheirCells() {
    TestDatabase db;
    // Both employees hold KJ, and each category row has a KJ formula, so the four cells share two
    // formulas.
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','总部','',0);"
            "Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values ('00010001','张三','0001','KJ'),"
            "('00010002','李四','0001','KJ');"
            "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','管理费用','',0),"
            "('00010001','办公费','0001',1);"
            "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('KJ','00010001',"
            "'1/{SUM_F X:无}\r\n+1'), ('KJ','0001','2');"
            "Insert into TFunc (FuncCode,FuncName) Values ('X','无')");
    StatTable calc;
    QVERIFY(LayoutStatTable(*DM, calc));
    AllocationRecord record;
    QCOMPARE(FillAllocationTable(*DM, calc, January, &record), AllocationFill::Complete);
    QCOMPARE(record.results.size(), size_t(2)); // each formula evaluated once
    // Columns in tree order: 李四 (li) before 张三 (zhang).
    QCOMPARE(
        AllocationFailureLines(calc, record),
        (QStringList{
            QStringLiteral(
                "费用类别 00010001 办公费，员工 00010002 李四：公式写法有误，无法计算（Error in formula.）。"
                "计算表达式：1/{SUM_F X:无}↵+1，展开为：1/0.00↵+1"),
            QStringLiteral(
                "费用类别 00010001 办公费，员工 00010001 张三：公式写法有误，无法计算（Error in formula.）。"
                "计算表达式：1/{SUM_F X:无}↵+1，展开为：1/0.00↵+1")}));
}

void TestStats::unknownCodesFailTheirCells_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("failure"); // the cause of the failure line; empty for none
    // %1 takes the Chinese list of the unknown codes and %2 the English one.
    const QString unknown = QStringLiteral("公式中的代码不存在：%1（unknown code: %2）");
    QTest::newRow("headcount of a mistyped department")
        << "{SUM_D 9999:旧部门}*10"
        << "0.00" << unknown.arg("部门 9999", "department 9999");
    QTest::newRow("amount of a deleted department")
        << "{COUNT 00010009:总部\\旧部门\\ 00010001:管理费用\\办公费\\}+1"
        << "0.00" << unknown.arg("部门 00010009", "department 00010009");
    QTest::newRow("amount of a deleted employee")
        << "{COUNTEMP 000100019999:总部\\某人\\ 00010001:管理费用\\办公费\\}+1"
        << "0.00" << unknown.arg("员工 000100019999", "employee 000100019999");
    QTest::newRow("amount of a deleted category") << "{COUNT 0001:总部\\ 0009:旧类别\\}+1"
                                                  << "0.00" << unknown.arg("费用类别 0009", "category 0009");
    QTest::newRow("headcount of a deleted position") << "{SUM_F ZZ:无}+1"
                                                     << "0.00" << unknown.arg("职位 ZZ", "position ZZ");
    // A code repeated in the formula is named once, in order of its first appearance.
    QTest::newRow("several, each named once")
        << "{SUM_D 9999:}+{SUM_F ZZ:}/{SUM_D 9999:}"
        << "0.00" << unknown.arg("部门 9999、职位 ZZ", "department 9999, position ZZ");
    // An empty code is still checked, and it is shown as the empty placeholder.
    QTest::newRow("an empty code names nothing")
        << "{SUM_D :}*2"
        << "0.00" << unknown.arg("部门 （空）", "department (empty)");
    // 12.5 from the one bill in department 0001, category 00010001, plus one employee in 0001:
    // 13.50.
    QTest::newRow("known codes") << "{COUNT 0001:总部\\ 00010001:管理费用\\办公费\\}+{SUM_D 0001:总部}"
                                 << "13.50" << QString();
    // The existence check ignores case, so xs finds XS and no failure line is written. The
    // headcount still yields 0, so the value is 0.00.
    QTest::newRow("a position regardless of case") << "{SUM_F xs:销售员}*2"
                                                   << "0.00" << QString();
}

// A formula naming a department, employee, category or position that does
// not exist fails its cells as a division by zero does, the codes named.
void TestStats::unknownCodesFailTheirCells() {
    QFETCH(QString, formula);
    QFETCH(QString, value);
    QFETCH(QString, failure);
    TestDatabase db;
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','总部','',0);"
            "Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values ('00010001','张三','0001','XS');"
            "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','管理费用','',0),"
            "('00010001','办公费','0001',1);"
            "Insert into TFunc (FuncCode,FuncName) Values ('XS','销售员');"
            "Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values"
            "('2024-01-05 00:00:00','00010001','0001','',12.5);"
            "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('XS','00010001','" +
            formula + "')");
    StatTable calc;
    QVERIFY(LayoutStatTable(*DM, calc));
    AllocationRecord record;
    PromptScript noPrompts;
    QCOMPARE(FillAllocationTable(*DM, calc, January, &record), AllocationFill::Complete);
    // Only the one XS employee on the 办公费 row has a formula, so exactly one cell is recorded.
    QCOMPARE(record.cells.size(), size_t(1));
    const AllocationCell& cell = record.cells.front();
    QCOMPARE(calc.cell(cell.col, cell.row), value);
    // failureText is empty when the cell has no failure, and otherwise carries the line for its
    // unknown codes.
    QCOMPARE(record.resultOf(cell).failureText(), failure);
    QCOMPARE(int(record.failures().size()), failure.isEmpty() ? 0 : 1);
}

// Creates the application object QTest needs, runs each slot of TestStats and returns the failure
// count as the exit code.
QTEST_MAIN(TestStats)
#include "tst_stats.moc"
