// The command-line report: options, errors, and the table it writes.

#include "calc/calcexpress.h"
#include "common/helpers.h"
#include "data/datamodule.h"
#include "stats/formulatokens.h"
#include "support/percelltokens.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// Holds what a run of the report left: its exit status and both outputs. The status is -1 when the
// run did not finish or crashed.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits up to 60 seconds; a run that takes longer comes back with exit code -1 and empty outputs.
Run Report(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(REPORT_PROGRAM), args);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    // A crash also gives -1, so it never passes for a status the tests expect.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The fields of each line of an RFC 4180 text.
QList<QStringList> ParseCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // For a doubled quote inside quotes, the second quote is taken and skipped past.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row.append(field);
            field.clear();
        } else if (c == u'\r') {
            row.append(field);
            field.clear();
            rows.append(row);
            row.clear();
            ++i; // the \n after it
        } else {
            field += c;
        }
    }
    return rows;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void badArguments_data();
    void badArguments();
    void help_data();
    void help();
    void missingDatabase();
    void unreadableTables_data();
    void unreadableTables();
    void writesTheTableAsCsv();
    void formulaFailuresNameTheirCells();
    void unknownCodeFailsItsCells();
    void writesAWorkbook();
    void explainAndReconcileTheDemo();
};

void TestReport::badArguments_data() {
    QTest::addColumn<QStringList>("args");
    // Each case is a usage error: no period, a misspelt option, an impossible date, an option that
    // swallows the next one, an unknown output type, or a combination of options the report
    // refuses.
    QTest::newRow("no dates") << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--from", "2024-01-01", "--to", "2024-01-31", "--fast"};
    QTest::newRow("bad date") << QStringList{"--from", "2024-02-30", "--to", "2024-03-31"};
    QTest::newRow("option without value") << QStringList{"--from", "--to", "2024-03-31"};
    QTest::newRow("bad output type") << QStringList{"--from",     "2024-01-01", "--to",
                                                    "2024-01-31", "--output",   "x.pdf"};
    QTest::newRow("explain without allocation")
        << QStringList{"--from", "2024-01-01", "--to", "2024-01-31", "--explain"};
    QTest::newRow("explain and reconcile") << QStringList{
        "--from", "2024-01-01", "--to", "2024-01-31", "--allocation", "--explain", "--reconcile"};
    QTest::newRow("totals of an explanation")
        << QStringList{"--from", "2024-01-01", "--to", "2024-01-31", "--allocation", "--explain", "--totals"};
    QTest::newRow("journal without stored")
        << QStringList{"--from", "2024-01-01", "--to", "2024-01-31", "--journal"};
    QTest::newRow("journal with explain") << QStringList{
        "--from", "2024-01-01", "--to", "2024-01-31", "--stored", "--journal", "--allocation", "--explain"};
    QTest::newRow("period ends before it starts")
        << QStringList{"--from", "2024-02-01", "--to", "2024-01-31"};
}

void TestReport::badArguments() {
    QFETCH(QStringList, args);
    const Run run = Report(args);
    // Usage errors exit with 2, print the usage to standard error and write nothing to standard
    // output.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(QString::fromUtf8(run.err).contains(QStringLiteral("用法：")));
    QVERIFY(run.out.isEmpty());
}

void TestReport::help_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("long") << "--help";
    QTest::newRow("short") << "-h";
}

void TestReport::help() {
    QFETCH(QString, option);
    const Run run = Report({option});
    // Help goes to standard output with status 0.
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.err.isEmpty());
    const QString text = QString::fromUtf8(run.out);
    // Every option must be named; the last entry also checks that -h and --help appear together as
    // "-h, --help".
    for (const char* name :
         {"--from", "--to", "--include-sub", "--allocation", "--explain", "--reconcile", "--totals",
          "--codes", "--stored", "--journal", "--db", "--output", "-h, --help"})
        QVERIFY2(text.contains(QLatin1String(name)), name);
    // The help text also describes the exit statuses.
    QVERIFY(text.contains(QStringLiteral("退出状态")));
}

void TestReport::missingDatabase() {
    QTemporaryDir dir;
    const QString missing = dir.filePath("none.MDB");
    const Run run = Report({"--db", missing, "--from", "2024-01-01", "--to", "2024-01-31"});
    // A database that cannot be opened gives status 1, and trying to open it must not create the
    // file.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(QString::fromUtf8(run.err).contains(QStringLiteral("无法打开数据库")));
    QVERIFY(!QFile::exists(missing));
}

void TestReport::unreadableTables_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("message");
    // The message expected when each table cannot be read.
    QTest::newRow("formulas") << "TFormula" << QStringLiteral("无法读取分摊公式（cannot read the formulas）");
    QTest::newRow("expense records") << "TBillDetail"
                                     << QStringLiteral("无法读取费用明细（cannot read the expense records）");
}

void TestReport::unreadableTables() {
    QFETCH(QString, table);
    QFETCH(QString, message);
    TestDatabase db;
    // Dropping the table makes the read fail while the rest of the database still opens.
    db.exec("Drop table " + table);
    const Run run =
        Report({"--db", db.databaseText(), "--from", "2024-01-01", "--to", "2024-01-31", "--allocation"});
    QCOMPARE(run.exitCode, 1);
    // Standard error holds the program name, the message and a newline, and nothing more.
    QCOMPARE(QString::fromUtf8(run.err), "brimsoll-report: " + message + "\n");
}

void TestReport::writesTheTableAsCsv() {
    TestDatabase db;
    // The department's name has a comma and quotes, so the CSV must quote it and double the
    // quotes. The 12.345 at January's last second is shown rounded to 12.35.
    db.exec(
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','总部, \"北京\"','',0);"
        "Insert into TEmployee (Code,UserName,TypeCode) Values ('00010001','张三','0001');"
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','办公费','',0);"
        "Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values "
        "('2024-01-31 23:59:59','0001','0001','00010001',12.345),('2024-01-02 08:00:00','0001','0001','',3)");
    // The file is written as CSV because of its .csv name; x.pdf is refused among the bad
    // arguments.
    const QString file = db.programDir() + "out.csv";
    Run run =
        Report({"--db", db.databaseText(), "--from", "2024-01-01", "--to", "2024-01-31", "--output", file});
    QCOMPARE(run.exitCode, 0);
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // 总部, which has an employee below it, carries "+ ", while the employee and the category carry
    // "--". The 3 with no employee sits in 总部's column and 张三's 12.345 in his own.
    QCOMPARE(QString::fromUtf8(csv.readAll()), QStringLiteral(",\"+ 总部, \"\"北京\"\"\",\r\n"
                                                              ",,--张三\r\n"
                                                              "--办公费,3.00,12.35\r\n"));
    // Without --output the table goes to standard output.
    run = Report({"--db", db.databaseText(), "--from", "2024-01-01", "--to", "2024-01-31", "--codes",
                  "--include-sub"});
    QCOMPARE(run.exitCode, 0);
    // --codes adds a row and a column of codes. With --include-sub, 总部 holds 3 + 12.345 = 15.345,
    // shown as 15.35.
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral(",,0001,00010001\r\n"
                                                        ",,\"+ 总部, \"\"北京\"\"\",\r\n"
                                                        ",,,--张三\r\n"
                                                        "0001,--办公费,15.35,12.35\r\n"));
    // With the 合计 column and row the window shows beside the table.
    run = Report({"--db", db.databaseText(), "--from", "2024-01-01", "--to", "2024-01-31", "--totals"});
    // Without --include-sub each amount sits in one column only, so the columns add up to 3.00 +
    // 12.35 = 15.35 in both the row total and the column total.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral(",\"+ 总部, \"\"北京\"\"\",,合计\r\n"
                                                        ",,--张三,\r\n"
                                                        "--办公费,3.00,12.35,15.35\r\n"
                                                        "合计,3.00,12.35,15.35\r\n"));
    run = Report({"--db", db.databaseText(), "--from", "2024-01-01", "--to", "2024-01-31", "--codes",
                  "--include-sub", "--totals"});
    QCOMPARE(run.exitCode, 0);
    // With --include-sub the 办公费 total stays 15.35, not 15.35 + 12.35, because only the top-level
    // department counts. The codes column leaves the 合计 row's code empty.
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral(",,0001,00010001,\r\n"
                                                        ",,\"+ 总部, \"\"北京\"\"\",,合计\r\n"
                                                        ",,,--张三,\r\n"
                                                        "0001,--办公费,15.35,12.35,15.35\r\n"
                                                        ",合计,15.35,12.35,15.35\r\n"));
}

// A failing formula still gives its 0.00 cells, names each of them on a line
// of its own, and makes the exit status 3.
void TestReport::formulaFailuresNameTheirCells() {
    TestDatabase db;
    // 办公费 divides by the holders of X, and nobody holds X. 差旅费 is ({SUM_D 0001}+0.5)*2 = (2 + 0.5)
    // * 2 = 5.00 for each of the two employees.
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','总部','',0);"
            "Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values ('00010001','张三','0001','KJ'),"
            "('00010002','李四','0001','KJ');"
            "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','办公费','',0),"
            "('0002','差旅费','',0);"
            "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('KJ','0001','1/{SUM_F X:无}'),"
            "('KJ','0002','({SUM_D 0001:总部}+0.5)*2');"
            "Insert into TFunc (FuncCode,FuncName) Values ('X','无')");
    const Run run =
        Report({"--db", db.databaseText(), "--from", "2024-01-01", "--to", "2024-01-31", "--allocation"});
    // Status 3 marks failed formulas; the table is still written.
    QCOMPARE(run.exitCode, 3);
    // The department column has no formula and stays 0.00, and each failing cell is 0.00 too.
    QCOMPARE(QString::fromUtf8(run.out),
             QStringLiteral(",+ 总部,,\r\n,,--李四,--张三\r\n--办公费,0.00,0.00,0.00\r\n"
                            "--差旅费,0.00,5.00,5.00\r\n"));
    const QString cause = QStringLiteral("：除数为零（Floating point division by zero）。"
                                         "计算表达式：1/{SUM_F X:无}，展开为：1/0.00\n");
    // There is one line per failing cell, in the order of the columns, each giving the category,
    // the employee, the cause and the expansion.
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("brimsoll-report: 费用类别 0001 办公费，员工 00010002 李四") + cause +
                 QStringLiteral("brimsoll-report: 费用类别 0001 办公费，员工 00010001 张三") + cause);
}

// A formula naming a department that does not exist fails its cell: the
// failure line and the explanation's Error column name the code, and the exit
// status is 3.
void TestReport::unknownCodeFailsItsCells() {
    TestDatabase db;
    // There are no records, so the formula's only problem is the department 9999 it names.
    db.exec(
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','总部','',0);"
        "Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values ('00010001','张三','0001','KJ');"
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','办公费','',0);"
        "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('KJ','0001','{SUM_D 9999:旧部门}*10')");
    const QStringList args{"--db", db.databaseText(), "--from",      "2024-01-01",
                           "--to", "2024-01-31",      "--allocation"};
    const QString cause = QStringLiteral("公式中的代码不存在：部门 9999（unknown code: department 9999）");
    Run run = Report(args);
    QCOMPARE(run.exitCode, 3);
    // The cell holds 0.00 and the unknown code expands as 0.00.
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral(",+ 总部,\r\n,,--张三\r\n--办公费,0.00,0.00\r\n"));
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("brimsoll-report: 费用类别 0001 办公费，员工 00010001 张三：") + cause +
                 QStringLiteral("。计算表达式：{SUM_D 9999:旧部门}*10，展开为：0.00*10\n"));
    // --explain keeps status 3 and puts the same cause in the Error field.
    run = Report(args + QStringList{"--explain"});
    QCOMPARE(run.exitCode, 3);
    // value(1) is the first data line after the header.
    QCOMPARE(ParseCsv(QString::fromUtf8(run.out)).value(1),
             (QStringList{"0001", "00010001", "KJ", "{SUM_D 9999:旧部门}*10", "0.00*10", "0.00", cause}));
}

void TestReport::writesAWorkbook() {
    TestDatabase db;
    // A department and nothing else is enough to produce a sheet.
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','总部','',0)");
    const QString file = db.programDir() + "out.xlsx";
    const Run run =
        Report({"--db", db.databaseText(), "--from", "2024-01-01", "--to", "2024-01-31", "--output", file});
    QCOMPARE(run.exitCode, 0);
    // Texts are written inline in the sheet.
    QProcess unzip;
    // unzip -p prints the sheet's XML to standard output; the test needs unzip on the path.
    unzip.start("unzip", {"-p", file, "xl/worksheets/sheet1.xml"});
    QVERIFY(unzip.waitForFinished());
    QCOMPARE(unzip.exitCode(), 0);
    QVERIFY(QString::fromUtf8(unzip.readAllStandardOutput()).contains(QStringLiteral("--总部")));
}

// On the demo organisation: every explained cell is its position's formula
// for the category, expanded and evaluated by the statements of each token;
// every category row is the period's records on it against the cells.
void TestReport::explainAndReconcileTheDemo() {
    TestDatabase db;
    // The demo is built from its SQL into a file in the program's folder and then copied into the
    // test database.
    const QString demo = db.programDir() + "demo.MDB";
    QVERIFY(MakeSchemaDatabase(demo, {BRIMSOLL_SOURCE_DIR "/db/demo.sql"}));
    db.copyFrom(demo);
    // The demo's default month, taken from today's date.
    const StatPeriod period = DefaultStatPeriod(QDate::currentDate());
    const QStringList args{"--db",        db.databaseText(),
                           "--from",      period.startText(),
                           "--to",        period.last.toString(Qt::ISODate),
                           "--allocation"};
    Run run = Report(args + QStringList{"--explain"});
    QCOMPARE(run.exitCode, 0);
    QList<QStringList> explained = ParseCsv(QString::fromUtf8(run.out));
    QCOMPARE(explained.takeFirst().join(u','),
             QStringLiteral("CustCode,EmpCode,FuncCode,Formula,Expanded,Value,Error"));
    // There is one explained line per employee and formula of their position, with empty formulas
    // not counted.
    QCOMPARE(QString::number(explained.size()),
             db.dm().GetDataBySQL("Select Count(*) from TEmployee e join TFormula f on f.FuncCode=e.FuncCode "
                                  "where f.Formula<>''"));
    // The expected values come from PerCellTokenValues for the same period, evaluated cell by
    // cell.
    PerCellTokenValues reference(period);
    TCalcExpress evaluator;
    QHash<QString, qint64> allocated; // in cents, by category
    for (const QStringList& row : explained) {
        QCOMPARE(row.size(), 7);
        // The position is the employee's own, and the formula is the one stored for that position
        // and category.
        QCOMPARE(row[2], db.dm().GetDataBySQL("Select FuncCode from TEmployee where Code='" + row[1] + "'"));
        const QString formula = db.dm().GetDataBySQL("Select Formula from TFormula where FuncCode='" +
                                                     row[2] + "' and CustTypeCode='" + row[0] + "'");
        QCOMPARE(row[3], formula);
        // Expanding and evaluating the stored formula again must give the same expansion, value
        // and failure.
        const FormulaResult expected = EvaluateFormula(formula, reference, evaluator);
        QCOMPARE(row[4], expected.expanded);
        QCOMPARE(row[5], FormatMoney(expected.value));
        QCOMPARE(row[6].isEmpty(), !expected.failed());
        // Cells are added up in cents as whole numbers, so sums such as 0.10 + 0.20 do not drift
        // from 0.30.
        allocated[row[0]] += qRound64(row[5].toDouble() * 100);
    }

    // The same period reconciled: one line per category, with its recorded, allocated and
    // difference amounts.
    run = Report(args + QStringList{"--reconcile"});
    QCOMPARE(run.exitCode, 0);
    QList<QStringList> reconciled = ParseCsv(QString::fromUtf8(run.out));
    QCOMPARE(reconciled.takeFirst().join(u','),
             QStringLiteral("CustCode,CustName,Recorded,Allocated,Difference"));
    // Every stored category gets a line, whether it has records or not.
    QCOMPARE(QString::number(reconciled.size()), db.dm().GetDataBySQL("Select Count(*) from TCustClass"));
    int withRecords = 0;
    for (const QStringList& row : reconciled) {
        QCOMPARE(row.size(), 5);
        QCOMPARE(row[1],
                 db.dm().GetDataBySQL("Select TypeName from TCustClass where TypeCode='" + row[0] + "'"));
        // The recorded amount is the period's sum for exactly this category code.
        const QString sum = db.dm().GetDataBySQL("Select Sum(Total) from TBillDetail where CustCode='" +
                                                 row[0] + "'" + period.sqlCondition());
        // A category without records gives an empty sum, which reads as 0.
        const qint64 recorded = qRound64(sum.toDouble() * 100);
        withRecords += recorded != 0;
        QCOMPARE(row[2], FormatMoney(recorded / 100.0L));
        QCOMPARE(row[3], FormatMoney(allocated.value(row[0]) / 100.0L));
        // Difference is allocated minus recorded, computed in cents before formatting.
        QCOMPARE(row[4], FormatMoney((allocated.value(row[0]) - recorded) / 100.0L));
    }
    // More than five categories have records, so the check covers real amounts and not only zeros.
    QVERIFY(withRecords > 5);
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
