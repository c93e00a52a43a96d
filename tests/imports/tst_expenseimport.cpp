// Importing expenses: columns found by their titles, names and paths resolved
// to codes, every bad row named with its line, duplicates refused, one batch
// written and taken back as a whole.

#include "closing/periodclose.h"
#include "data/datamodule.h"
#include "imports/expenseimport.h"
#include "output/xlsxfile.h"
#include "support/testsupport.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Two 销售部 (in 总部 and in 分公司), a 张三 in each, a 李四 who left.
void Organisation(TestDatabase& db) {
    db.exec("Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values"
            "('0001','管理费用','',0),('00010001','办公费','0001',1),('00010002','差旅费','0001',1),"
            "('0002','财务费用','',0),('00020001','利息','0002',1);"
            "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values"
            "('0001','总部','',0),('00010001','销售部','0001',1),('00010002','财务部','0001',1),"
            "('0002','分公司','',0),('00020001','销售部','0002',1);"
            "Insert into TEmployee (Code,UserName,TypeCode,ZZStu) Values"
            "('E1','张三','00010001',1),('E2','李四','00010001',0),('E3','张三','00020001',1),"
            "('E4','王五','00010002',1)");
}

const QStringList Titles{"金额", "发生日期", "费用类别", "部门", "雇员", "合同编号", "目标单位", "备注"};

std::vector<ImportLine> Lines(const QList<QStringList>& rows) {
    std::vector<ImportLine> lines;
    int line = 2;
    for (const QStringList& row : rows)
        lines.push_back({line++, row});
    return lines;
}

// Returns the query's single value as text, so counts and joined fields are compared as strings,
// such as "3" or "销售部/张三/办公费/HT,1".
QString Stored(TestDatabase& db, const QString& sql) {
    return db.dm().GetDataBySQL(sql);
}

using Run = ProgramRun;

// Runs the separately built DB_PROGRAM against this same database by appending --db and the
// database text after the given arguments; the result carries the exit code, standard output and
// standard error.
Run Db(const TestDatabase& db, QStringList args) {
    return RunProgram(QStringLiteral(DB_PROGRAM), args << QStringLiteral("--db") << db.databaseText());
}

} // namespace

// Each slot builds its own TestDatabase and seeds it with Organisation, so no slot depends on
// another's rows.
class TestExpenseImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goodRowsAreImportedAsOneBatchAndTakenBack();
    void badRowsAreNamedAndNothingIsImportable_data();
    void badRowsAreNamedAndNothingIsImportable();
    void missingColumnsAreNamed();
    void closedPeriodHoldsAnImport();
    void commandLineImportsAndTakesBack();
};

// Mixes every way of naming a column: stored field names as titles, a code column beside a name
// column, names, and parent\child paths.
void TestExpenseImport::goodRowsAreImportedAsOneBatchAndTakenBack() {
    TestDatabase db;
    Organisation(db);
    // Names, paths, the stored field names as titles, codes beside names.
    const QStringList titles{"Total", "OcrDate", "费用代码", "费用类别", "部门", "EmpID", "雇员", "ContractNo"};
    // Row 2 names the category and department by path and the employee by name, with a comma in
    // the contract; row 3 gives only a category code, a department with a unique name, and a date
    // with slashes and a time; row 4 gives a unique category name, a path and an EmpID.
    const std::vector<ImportLine> lines =
        Lines({{"12.50", "2026-03-05", "", "管理费用\\办公费", "总部\\销售部", "", "张三", "HT,1"},
               {"-3", "2026/3/6 10:30", "00020001", "", "财务部", "", "", ""},
               {"100", "20260307", "", "差旅费", "分公司\\销售部", "E3", "", ""}});
    const ImportCheck check = CheckExpenseImport(db.dm(), titles, lines);
    QVERIFY2(check.importable(), qPrintable(check.problemLines().join(u'\n')));
    QCOMPARE(check.records.size(), size_t(3));
    // Amounts are summed in cents: 1250 - 300 + 10000 = 10950.
    QCOMPARE(check.totalCents, qint64(10950));
    const BillEntry& first = check.records[0].entry;
    // Category and department codes are both 00010001 here, because they come from separate code
    // tables.
    QCOMPARE(first.custCode, QStringLiteral("00010001"));
    QCOMPARE(first.custName, QStringLiteral("办公费"));
    QCOMPARE(first.departCode, QStringLiteral("00010001"));
    // 张三 alone names two employees (E1 and E3), but the resolved department 00010001 leaves only
    // E1.
    QCOMPARE(first.empId, QStringLiteral("E1"));
    QCOMPARE(check.records[1].entry.ocrDate, QDateTime(QDate(2026, 3, 6), QTime(10, 30)));
    // Given only EmpID E3, the name is filled in from the employee, and the path 分公司\销售部 picks
    // 00020001 over the other 销售部.
    QCOMPARE(check.records[2].entry.empName, QStringLiteral("张三"));
    QCOMPARE(check.records[2].entry.departCode, QStringLiteral("00020001"));

    const ImportBatch batch = WriteExpenseImport(db.dm(), check, "报销.csv", "会计甲");
    QVERIFY(batch.id > 0);
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("3"));
    QCOMPARE(Stored(db, "Select DepartName || '/' || EmpName || '/' || CustName || '/' || ContractNo "
                        "from TBillDetail where Total = 12.5"),
             QStringLiteral("销售部/张三/办公费/HT,1"));
    // A date without a time, 20260307, is stored at midnight.
    QCOMPARE(Stored(db, "Select OcrDate from TBillDetail where Total = 100"), QStringLiteral("2026-03-07 00:00:00"));
    QVector<ImportBatch> batches = ImportBatches(db.dm());
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches[0].records, 3);
    QCOMPARE(batches[0].importedBy, QStringLiteral("会计甲"));
    QCOMPARE(batches[0].fileName, QStringLiteral("报销.csv"));

    // The same file again: every row is a duplicate of a stored record.
    const ImportCheck again = CheckExpenseImport(db.dm(), titles, lines);
    // Duplicates are checked against stored records as well as within the file, and one problem
    // blocks the whole file.
    QVERIFY(!again.importable());
    QCOMPARE(again.problems.size(), size_t(3));
    QVERIFY(again.problems[0].reason.startsWith(QStringLiteral("与已有的费用记录重复")));

    // Taken back as a whole, once; a record entered meanwhile stays.
    db.exec("Insert into TBillDetail (OcrDate, CustCode, DepartCode, Total) Values ('2026-03-05 00:00:00', "
            "'00010001', '00010001', 12.5)");
    // The row inserted above matches the first imported record's date, codes and total, yet it
    // survives (count 1), so taking back goes by batch membership and not by matching values.
    const UndoImportResult undone = UndoExpenseImport(db.dm(), batch.id, "会计乙");
    QCOMPARE(undone.outcome, UndoImportResult::Outcome::Undone);
    QCOMPARE(undone.records, 3);
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("1"));
    batches = ImportBatches(db.dm());
    QVERIFY(batches[0].undone());
    QCOMPARE(batches[0].undoneBy, QStringLiteral("会计乙"));
    // A second undo of the same batch reports AlreadyUndone, and an id with no batch reports
    // NoSuchBatch; neither removes rows.
    QCOMPARE(UndoExpenseImport(db.dm(), batch.id, "会计乙").outcome, UndoImportResult::Outcome::AlreadyUndone);
    QCOMPARE(UndoExpenseImport(db.dm(), batch.id + 100, "会计乙").outcome, UndoImportResult::Outcome::NoSuchBatch);
}

void TestExpenseImport::badRowsAreNamedAndNothingIsImportable_data() {
    // Each row fills only the first four titles (amount, date, category, department), plus the
    // employee where the case needs one; the missing cells count as empty.
    QTest::addColumn<QStringList>("row"); // under Titles, on line 3 after a good line 2
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("reason"); // how it begins
    // 2026-02-30 is not a real day, so the date is refused before any period or duplicate check
    // can apply.
    QTest::newRow("no such day") << QStringList{"1", "2026-02-30", "办公费", "财务部"} << "发生日期"
                                 << "“2026-02-30”不是有效的日期";
    QTest::newRow("in a closed period") << QStringList{"1", "2026-01-15", "办公费", "财务部"} << "发生日期"
                                        << "期间 2026-01-01 至 2026-01-31 已结账";
    // Only leaf categories take expenses; 管理费用 has 办公费 and 差旅费 below it.
    QTest::newRow("a category with sub-levels") << QStringList{"1", "2026-03-05", "管理费用", "财务部"} << "费用类别"
                                                << "管理费用 下面还有费用类别";
    QTest::newRow("no such category") << QStringList{"1", "2026-03-05", "招待费", "财务部"} << "费用类别"
                                      << "没有费用类别 招待费";
    // A bare 销售部 matches both the 总部 and the 分公司 department; a path such as 总部\销售部 resolves it.
    QTest::newRow("a name two departments have") << QStringList{"1", "2026-03-05", "办公费", "销售部"} << "部门"
                                                 << "有 2 个部门叫 销售部";
    QTest::newRow("no department") << QStringList{"1", "2026-03-05", "办公费", ""} << "部门" << "不能为空";
    QTest::newRow("an employee of another department")
        << QStringList{"1", "2026-03-05", "办公费", "财务部", "张三"} << "雇员" << "部门 财务部 中没有雇员 张三";
    QTest::newRow("an employee who left") << QStringList{"1", "2026-03-05", "办公费", "总部\\销售部", "李四"}
                                          << "雇员" << "雇员 E2 李四 已离职";
    // Amounts take no grouping separators and at most two decimals, which keeps them exact in
    // cents.
    QTest::newRow("thousands separator") << QStringList{"1,000", "2026-03-05", "办公费", "财务部"} << "金额"
                                         << "“1,000”不是有效的金额";
    QTest::newRow("three decimals") << QStringList{"1.005", "2026-03-05", "办公费", "财务部"} << "金额"
                                    << "“1.005”不是有效的金额";
    QTest::newRow("twice in the file") << QStringList{"5", "2026-03-05", "办公费", "财务部"} << ""
                                       << "与第 2 行重复";
}

void TestExpenseImport::badRowsAreNamedAndNothingIsImportable() {
    QFETCH(QStringList, row);
    QFETCH(QString, column);
    QFETCH(QString, reason);
    TestDatabase db;
    Organisation(db);
    // Closes January 2026; the closed period points at run 1, the run inserted just before it.
    db.exec("Insert into TClosingRun (FirstDay, LastDay) Values ('2026-01-01', '2026-01-31');"
            "Insert into TClosedPeriod (FirstDay, LastDay, RunID) Values ('2026-01-01', '2026-01-31', 1)");
    const ImportCheck check =
        CheckExpenseImport(db.dm(), Titles, Lines({{"5", "2026-03-05", "办公费", "财务部"}, row}));
    QVERIFY(!check.importable());
    // The good row is still checked and kept in records, even though the file as a whole is not
    // importable.
    QCOMPARE(check.records.size(), size_t(1));
    QCOMPARE(check.problems.size(), size_t(1));
    const ImportProblem& problem = check.problems.front();
    QCOMPARE(problem.line, 3);
    QCOMPARE(problem.column, column);
    QVERIFY2(problem.reason.startsWith(reason), qPrintable(problem.reason));
    // text() puts the line number in front of the reason.
    QVERIFY(problem.text().startsWith(QStringLiteral("第 3 行")));
}

void TestExpenseImport::missingColumnsAreNamed() {
    TestDatabase db;
    Organisation(db);
    // 费用代码 stands in for the category column, so only 部门 and 金额 are reported missing, in that
    // order.
    const ImportCheck check = CheckExpenseImport(db.dm(), {"发生日期", "费用代码", "备注"}, Lines({{"2026-03-05"}}));
    QCOMPARE(check.missingColumns, (QStringList{"部门", "金额"}));
    QVERIFY(!check.importable());
    // Missing columns head the problem lines, before any row problem.
    QCOMPARE(check.problemLines().first(), QStringLiteral("缺少“部门”列"));
}

void TestExpenseImport::closedPeriodHoldsAnImport() {
    TestDatabase db;
    Organisation(db);
    const ImportCheck check =
        CheckExpenseImport(db.dm(), Titles, Lines({{"5", "2026-03-05", "办公费", "财务部"}}));
    QVERIFY(check.importable());
    const ImportBatch batch = WriteExpenseImport(db.dm(), check, "a.csv", "会计甲");
    QCOMPARE(ClosePeriod(db.dm(), {QDate(2026, 3, 1), QDate(2026, 3, 31)}, "会计甲", true).outcome,
             CloseResult::Outcome::Closed);
    // The batch's record is dated 2026-03-05, inside the March period just closed, so the undo is
    // refused, and the record and the batch's state are left unchanged.
    const UndoImportResult refused = UndoExpenseImport(db.dm(), batch.id, "会计乙");
    QCOMPARE(refused.outcome, UndoImportResult::Outcome::PeriodClosed);
    QVERIFY2(refused.reason.startsWith(QStringLiteral("期间 2026-03-01 至 2026-03-31 已结账")), qPrintable(refused.reason));
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("1"));
    QVERIFY(!ImportBatches(db.dm())[0].undone());
    // A check made before the close is refused by the database, and nothing is written.
    const ImportCheck late = CheckExpenseImport(db.dm(), Titles, Lines({{"6", "2026-04-05", "办公费", "财务部"}}));
    QVERIFY(late.importable());
    QCOMPARE(ClosePeriod(db.dm(), {QDate(2026, 4, 1), QDate(2026, 4, 30)}, "会计甲", true).outcome,
             CloseResult::Outcome::Closed);
    // The write throws and leaves neither a batch nor a record behind, so a batch is written all
    // or nothing.
    QVERIFY_THROWS_EXCEPTION(EPeriodClosed, WriteExpenseImport(db.dm(), late, "b.csv", "会计甲"));
    QCOMPARE(ImportBatches(db.dm()).size(), 1);
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("1"));
}

// brimsoll-db import and undo-import on a CSV file with codes and a workbook
// with names and paths.
void TestExpenseImport::commandLineImportsAndTakesBack() {
    TestDatabase db;
    Organisation(db);
    // The temporary directory and the files written into it are removed when it goes out of scope.
    QTemporaryDir dir;
    // UTF-8 with a byte order mark, Chinese titles, a quoted field holding a comma.
    const QString csv = WriteTestFile(dir, "报销.csv",
                                  QByteArray("\xEF\xBB\xBF") +
                                      QStringLiteral("发生日期,费用代码,部门代码,雇员编号,金额,目标单位\r\n"
                                                     "2026-03-05,00010001,00010001,E1,12.50,\"东方公司,上海\"\r\n"
                                                     "2026-03-06,00020001,00010002,,-3,\r\n")
                                          .toUtf8());
    QString xlsx = dir.filePath("names.xlsx");
    TextWorkbook book;
    const QList<QStringList> cells{{"发生日期", "费用类别", "部门", "雇员", "金额"},
                                   {"2026-03-07", "管理费用\\差旅费", "分公司\\销售部", "张三", "100"},
                                   {"2026-03-08", "利息", "财务部", "王五", "7.25"}};
    book.rows = int(cells.size());
    book.cols = 5;
    // Cells are given as text; the amount predicate marks column 4 below the title row, so 100 and
    // 7.25 go into the workbook as amounts.
    book.text = [&](int r, int c) { return cells[r][c]; };
    book.amount = [](int r, int c) { return r > 0 && c == 4; };
    QVERIFY(WriteTextWorkbook(xlsx, book));
    const QString bad = WriteTestFile(dir, "bad.csv",
                                  QStringLiteral("发生日期,费用类别,部门,雇员,金额\n"
                                                 "2026-03-10,办公费,财务部,,1\n"
                                                 "2026-02-30,办公费,财务部,,1\n"
                                                 "2026-03-11,管理费用,财务部,,1\n"
                                                 "2026-03-12,办公费,销售部,,1\n"
                                                 "2026-03-13,办公费,财务部,李四,1.005\n")
                                      .toUtf8());

    // A dry run checks the file, prints the record count and writes nothing.
    const Run dry = Db(db, {"import", "--expenses", csv, "--dry-run"});
    QVERIFY2(dry.exitCode == 0, qPrintable(dry.err));
    QCOMPARE(dry.out.trimmed(), QStringLiteral("records=2"));
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("0"));

    const Run first = Db(db, {"import", "--expenses", csv});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    QVERIFY2(first.out.startsWith(QStringLiteral("batch=")) && first.out.contains(QStringLiteral("records=2")),
             qPrintable(first.out));
    QCOMPARE(Stored(db, "Select EmpName || '/' || Provider from TBillDetail where Total = 12.5"),
             QStringLiteral("张三/东方公司,上海"));
    // The workbook adds two more records, so the stored total becomes 4.
    const Run second = Db(db, {"import", "--expenses", xlsx});
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    QCOMPARE(Stored(db, "Select DepartCode || '/' || EmpID || '/' || CustCode from TBillDetail where Total = 100"),
             QStringLiteral("00020001/E3/00010002"));
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("4"));

    // Again: duplicates, nothing written, each line named.
    const Run again = Db(db, {"import", "--expenses", csv});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("第 2 行")) && again.err.contains(QStringLiteral("第 3 行")),
             qPrintable(again.err));
    // Four bad rows: nothing of the file written, every one named.
    const Run refused = Db(db, {"import", "--expenses", bad});
    QCOMPARE(refused.exitCode, 1);
    for (const int line : {3, 4, 5, 6})
        QVERIFY2(refused.err.contains(QStringLiteral("第 %1 行").arg(line)), qPrintable(refused.err));
    // The good line is not named, even though nothing of the file is written.
    QVERIFY(!refused.err.contains(QStringLiteral("第 2 行")));
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("4"));

    // The first batch taken back: exactly its records.
    const QString batch = first.out.section(u'=', 1, 1).section(u' ', 0, 0);
    const Run undone = Db(db, {"undo-import", batch});
    QVERIFY2(undone.exitCode == 0, qPrintable(undone.err));
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail"), QStringLiteral("2"));
    QCOMPARE(Stored(db, "Select Count(*) from TBillDetail where Total = 12.5 or Total = -3"), QStringLiteral("0"));
    // Taking the same batch back twice fails with exit code 1.
    QCOMPARE(Db(db, {"undo-import", batch}).exitCode, 1);

    // Into a closed period: refused.
    QCOMPARE(ClosePeriod(db.dm(), {QDate(2026, 3, 1), QDate(2026, 3, 31)}, "会计甲", true).outcome,
             CloseResult::Outcome::Closed);
    // The CSV's dates, March 5 and 6, now fall in a closed period, so the import is refused.
    const Run closed = Db(db, {"import", "--expenses", csv});
    QCOMPARE(closed.exitCode, 1);
    QVERIFY2(closed.err.contains(QStringLiteral("已结账")), qPrintable(closed.err));
    // A file that cannot be read, and bad options.
    QCOMPARE(Db(db, {"import", "--expenses", dir.filePath("none.csv")}).exitCode, 1);
    QCOMPARE(Db(db, {"import"}).exitCode, 2);
    QCOMPARE(Db(db, {"import", "--expenses", csv, "--encoding", "latin1"}).exitCode, 2);
    QCOMPARE(Db(db, {"undo-import"}).exitCode, 2);
    QCOMPARE(Db(db, {"check", "--dry-run"}).exitCode, 2);
}

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestExpenseImport)
#include "tst_expenseimport.moc"
