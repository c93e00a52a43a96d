// Month-end close: the database holds a closed period's records, and the
// report writes the tables stored at closing byte for byte.

#include "closing/periodclose.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "support/testsupport.h"

#include <QStandardPaths>
#include <QTest>

namespace {

using Run = ProgramRun;

// The arguments arrive by value, so the database argument is appended to this call's copy only.
Run Db(const TestDatabase& db, QStringList args) {
    return RunProgram(QStringLiteral(DB_PROGRAM), args << QStringLiteral("--db") << db.databaseText());
}

// The period becomes --from and --to, and the extra arguments follow these.
Run Report(const TestDatabase& db, const StatPeriod& period, const QStringList& args) {
    return RunProgram(QStringLiteral(REPORT_PROGRAM),
                 QStringList{"--db", db.databaseText(), "--from", period.startText(), "--to",
                             period.last.toString(Qt::ISODate)} +
                     args);
}

QStringList PeriodArgs(const StatPeriod& period) {
    return {"--from", period.startText(), "--to", period.last.toString(Qt::ISODate)};
}

// Runs one statement as another program would: the sqlite3 shell on the
// file, a connection of its own on the server. Empty when it ran, otherwise
// the database's refusal.
QString RunElsewhere(const TestDatabase& db, const QString& sql) {
    if (!TestDatabase::onServer()) {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        // The text is not empty, so callers read a missing shell as a refusal. initTestCase
        // requires the shell when the database is a file.
        if (shell.isEmpty())
            return QStringLiteral("no sqlite3 shell");
        // -bail makes the shell stop at the first failing statement.
        const Run run = RunProgram(shell, {QStringLiteral("-bail"), db.databaseFile(), sql});
        // A run counts as accepted only with exit code 0 and nothing on stderr. Otherwise "
        // (failed)" is appended, so the result is never empty even when stderr is.
        return run.exitCode == 0 && run.err.isEmpty() ? QString() : run.err + QStringLiteral(" (failed)");
    }
    QString error;
    const std::unique_ptr<DbEngine> engine = OpenDbEngine(db.databaseText(), &error);
    if (!engine)
        return error;
    try {
        // The statement runs on a connection of its own, not on the test's data module.
        engine->executeNativeScript(sql);
    } catch (const EDatabaseError& e) {
        return e.message() + QStringLiteral(" (failed)");
    }
    return QString();
}

// The amounts of a CSV column that holds "0.00" texts (no field is quoted), in cents.
qint64 ColumnCents(const QString& csv, int column) {
    qint64 cents = 0;
    // Lines end in CRLF. The first line is the header, which is why the loop starts at 1.
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        cents += qRound64(lines[i].split(u',').value(column).toDouble() * 100);
    return cents;
}

} // namespace

class TestClosing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void closedPeriodHoldsItsRecords_data();
    void closedPeriodHoldsItsRecords();
    void programSeesTheRefusalInItsOwnWords();
    void storedTablesAreWhatTheReportWroteAtClosing();
    void failingCellsAreListedAndCloseOnlyWhenAccepted();
    void reopeningNeedsAReasonAndKeepsTheRun();

private:
    // The demo organisation, not built by the test, with January 2026 closed.
    void closeDemo(TestDatabase& db);
    // The test closes January 2026 and checks the records at its two ends.
    const StatPeriod january{QDate(2026, 1, 1), QDate(2026, 1, 31)};
};

void TestClosing::initTestCase() {
    // RunElsewhere needs the sqlite3 shell to act as another program on a database file.
    if (!TestDatabase::onServer())
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(),
                 "the sqlite3 shell is needed");
}

void TestClosing::closeDemo(TestDatabase& db) {
    // The demo database is built from its schema script, and the test database is copied from it.
    const QString demo = db.programDir() + "demo.MDB";
    QVERIFY(MakeSchemaDatabase(demo, {BRIMSOLL_SOURCE_DIR "/db/demo.sql"}));
    db.copyFrom(demo);
    // The demo's records lie in the months before today; January gets some of its own.
    db.exec("Delete from TBillDetail where OcrDate >= '2026-01-01' and OcrDate < '2026-02-01';"
            "Insert into TBillDetail (ID, OcrDate, CustCode, DepartCode, EmpID, Total) Values "
            "(900001, '2026-01-10 09:00:00', '00010004', '0001', '00010901', 800),"
            "(900002, '2026-01-31 18:00:00', '00010004', '000100010002', '', 1200),"
            "(900003, '2025-12-31 23:59:59', '00010004', '0001', '', 50),"
            "(900004, '2026-02-01 00:00:00', '00010004', '0001', '', 60)");
    // --accept-failures lets the close succeed even when some allocation cells cannot be computed.
    const Run close = Db(db, QStringList{"close"} + PeriodArgs(january) + QStringList{"--accept-failures"});
    QVERIFY2(close.exitCode == 0, qPrintable(close.err));
}

void TestClosing::closedPeriodHoldsItsRecords_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("refused");
    QTest::newRow("insert in it")
        << "Insert into TBillDetail (OcrDate, Total) Values ('2026-01-15 10:00:00', 1)" << true;
    QTest::newRow("change in it") << "Update TBillDetail set Total = 1 where ID = 900001" << true;
    QTest::newRow("delete in it") << "Delete from TBillDetail where ID = 900002" << true;
    // Moving a record out of the closed period counts as a change to it.
    QTest::newRow("move out of it")
        << "Update TBillDetail set OcrDate = '2026-02-10 00:00:00' where ID = 900002" << true;
    // A record from outside may not be moved into the closed period either.
    QTest::newRow("move into it")
        << "Update TBillDetail set OcrDate = '2026-01-31 00:00:00' where ID = 900004" << true;
    QTest::newRow("insert on the day before")
        << "Insert into TBillDetail (OcrDate, Total) Values ('2025-12-31 23:59:59', 1)" << false;
    QTest::newRow("change the day after") << "Update TBillDetail set Total = 1 where ID = 900004" << false;
    QTest::newRow("move outside it")
        << "Update TBillDetail set OcrDate = '2025-11-30 00:00:00' where ID = 900003" << false;
    QTest::newRow("delete outside it") << "Delete from TBillDetail where ID = 900003" << false;
}

void TestClosing::closedPeriodHoldsItsRecords() {
    QFETCH(QString, sql);
    QFETCH(bool, refused);
    TestDatabase db;
    closeDemo(db);
    // A single number changes when any total changes or a row is added or removed.
    const QString before = db.dm().GetDataBySQL("Select Sum(Total) + Count(*) from TBillDetail");
    const QString refusal = RunElsewhere(db, sql);
    if (refused) {
        // The refusal must name the closed period, and the data must be unchanged.
        QVERIFY2(refusal.contains(QStringLiteral("2026-01-01 至 2026-01-31 已结账")), qPrintable(refusal));
        QCOMPARE(db.dm().GetDataBySQL("Select Sum(Total) + Count(*) from TBillDetail"), before);
    } else {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    }
}

void TestClosing::programSeesTheRefusalInItsOwnWords() {
    TestDatabase db;
    closeDemo(db);
    TCommand command(db.dm());
    // The delete runs through the program's own command class, so the error it catches is the one
    // the program itself would report.
    command.setCommandText(QStringLiteral("Delete from TBillDetail where ID = ?"), {900001});
    QString message;
    try {
        command.execute();
    } catch (const EDatabaseError& e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("期间 2026-01-01 至 2026-01-31 已结账，其中的费用不能增加、修改或删除"
                                               "（the period 2026-01-01 to 2026-01-31 is closed）")),
             qPrintable(message));
}

void TestClosing::storedTablesAreWhatTheReportWroteAtClosing() {
    TestDatabase db;
    const QString demo = db.programDir() + "demo.MDB";
    QVERIFY(MakeSchemaDatabase(demo, {BRIMSOLL_SOURCE_DIR "/db/demo.sql"}));
    db.copyFrom(demo);
    // The period is the default one for today, which holds the demo records.
    const StatPeriod period = DefaultStatPeriod(QDate::currentDate());
    // There are eight report variants. live[i] holds the output of variants[i], so live[4] is the
    // plain allocation.
    const QList<QStringList> variants{{},
                                      {"--include-sub"},
                                      {"--codes", "--totals"},
                                      {"--include-sub", "--codes", "--totals"},
                                      {"--allocation"},
                                      {"--allocation", "--include-sub", "--codes", "--totals"},
                                      {"--allocation", "--explain"},
                                      {"--allocation", "--reconcile"}};
    QList<Run> live;
    for (const QStringList& args : variants) {
        live.append(Report(db, period, args));
        QVERIFY2(live.last().exitCode == 0 && !live.last().out.isEmpty(), qPrintable(live.last().err));
    }
    const Run close = Db(db, QStringList{"close"} + PeriodArgs(period));
    QVERIFY2(close.exitCode == 0, qPrintable(close.err));

    // A formula corrected and an employee given another position change today's allocation.
    db.exec("Update TFormula set Formula = '1' where FuncCode = 'ZJL' and CustTypeCode = '00010004';"
            "Update TEmployee set FuncCode = 'BMJL' where Code = '00010902'");
    QVERIFY(Report(db, period, {"--allocation"}).out != live[4].out);

    for (qsizetype i = 0; i < variants.size(); ++i) {
        const Run stored = Report(db, period, variants[i] + QStringList{"--stored"});
        QCOMPARE(stored.exitCode, live[i].exitCode);
        // The stored output must match the earlier output byte for byte, as must the exit code and
        // stderr.
        QVERIFY2(stored.out == live[i].out, qPrintable(variants[i].join(u' ')));
        QCOMPARE(stored.err, live[i].err);
    }

    // The journal: one line per employee cell that is not zero, summing to the stored allocation.
    const Run journal = Report(db, period, {"--stored", "--journal"});
    QCOMPARE(journal.exitCode, 0);
    QVERIFY(journal.out.startsWith(
        QStringLiteral("Date,CustCode,CustName,DepartCode,DepartName,EmpCode,EmpName,Amount\r\n")));
    QVERIFY(journal.out.contains(period.last.toString(Qt::ISODate) +
                                 QStringLiteral(",00010004,业务招待费,0001,")));
    const QString totals = Report(db, period, {"--stored", "--allocation", "--totals"}).out;
    // The grand total is the last field of the last line of the totals output.
    const QString grandTotal = totals.trimmed().split(QStringLiteral("\r\n")).last().split(u',').last();
    // A journal that sums to zero would make the equality below prove nothing.
    QVERIFY(ColumnCents(journal.out, 7) != 0);
    QCOMPARE(ColumnCents(journal.out, 7), qRound64(grandTotal.toDouble() * 100));
    // The employee's department at closing, not today's.
    db.exec("Update TEmployee set TypeCode = '00010002' where Code = '00010901'");
    // Moving the employee to another department now leaves the stored journal exactly as it was.
    QCOMPARE(Report(db, period, {"--stored", "--journal"}).out, journal.out);

    // A period that is not exactly a closed one names the closed ones.
    const StatPeriod other{period.first, period.last.addDays(-1)};
    const Run refused = Report(db, other, {"--stored"});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(PeriodText(period)), qPrintable(refused.err));
    // So does an overlapping close, which changes nothing.
    const StatPeriod overlapping{period.last, period.last.addDays(10)};
    const Run overlap = Db(db, QStringList{"close"} + PeriodArgs(overlapping));
    QCOMPARE(overlap.exitCode, 1);
    QVERIFY2(overlap.err.contains(QStringLiteral("重叠")) && overlap.err.contains(PeriodText(period)),
             qPrintable(overlap.err));
    // The refused close leaves exactly one closed period.
    QCOMPARE(ClosedPeriods(db.dm()).size(), 1);
}

void TestClosing::failingCellsAreListedAndCloseOnlyWhenAccepted() {
    TestDatabase db;
    // The F1 formula for 0001 makes the live allocation fail, with exit code 3.
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','总部','',0);"
            "Insert into TFunc (FuncCode,FuncName) Values ('F1','会计'),('X','无');"
            "Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values ('00010901','张三','0001','F1');"
            "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','办公费','',0);"
            "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('F1','0001','1/{SUM_F X:无}');"
            "Insert into TBillDetail (OcrDate,CustCode,DepartCode,Total) Values ('2026-01-05 "
            "00:00:00','0001','0001',5)");
    const Run live = Report(db, january, {"--allocation"});
    QCOMPARE(live.exitCode, 3);

    // Without --accept-failures the close is refused. The message names the flag and the employee
    // whose cell failed, and no period is closed.
    const Run refused = Db(db, QStringList{"close"} + PeriodArgs(january));
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("--accept-failures")) &&
                 refused.err.contains(QStringLiteral("张三")),
             qPrintable(refused.err));
    QVERIFY(ClosedPeriods(db.dm()).isEmpty());
    // January is not closed, so another program may still delete its records. The record is then
    // put back for the close below.
    QVERIFY(RunElsewhere(db, "Delete from TBillDetail").isEmpty());
    db.exec("Insert into TBillDetail (OcrDate,CustCode,DepartCode,Total) Values ('2026-01-05 "
            "00:00:00','0001','0001',5)");

    const Run accepted =
        Db(db, QStringList{"close"} + PeriodArgs(january) + QStringList{"--accept-failures"});
    QVERIFY2(accepted.exitCode == 0, qPrintable(accepted.err));
    // The stored table fails as the live one did, with the same lines.
    const Run stored = Report(db, january, {"--allocation", "--stored"});
    // The stored run reproduces the failing report, its exit code 3 and both outputs.
    QCOMPARE(stored.exitCode, 3);
    QCOMPARE(stored.out, live.out);
    QCOMPARE(stored.err, live.err);
}

void TestClosing::reopeningNeedsAReasonAndKeepsTheRun() {
    TestDatabase db;
    closeDemo(db);
    const QString insert = "Insert into TBillDetail (OcrDate, CustCode, DepartCode, Total) "
                           "Values ('2026-01-15 10:00:00', '00010004', '0001', 1000)";
    const QString storedBefore = Report(db, january, {"--stored", "--allocation"}).out;

    // A missing --reason is refused with exit code 2, while a blank one is refused with exit code
    // 1.
    QCOMPARE(Db(db, QStringList{"reopen"} + PeriodArgs(january)).exitCode, 2); // no --reason
    const Run blank = Db(db, QStringList{"reopen"} + PeriodArgs(january) + QStringList{"--reason", " "});
    QCOMPARE(blank.exitCode, 1);
    const StatPeriod part{january.first, january.last.addDays(-1)};
    // A period that is not exactly the closed one cannot be reopened, and the message names
    // January.
    const Run notClosed = Db(db, QStringList{"reopen"} + PeriodArgs(part) + QStringList{"--reason", "改错"});
    QCOMPARE(notClosed.exitCode, 1);
    QVERIFY2(notClosed.err.contains(PeriodText(january)), qPrintable(notClosed.err));
    // After the refused reopen attempts, January is still closed.
    QVERIFY(!RunElsewhere(db, insert).isEmpty());

    const Run reopen =
        Db(db, QStringList{"reopen"} + PeriodArgs(january) + QStringList{"--reason", "补录一月份的发票"});
    QVERIFY2(reopen.exitCode == 0, qPrintable(reopen.err));
    // Once January is reopened, another program may insert into it, and the stored report for it
    // fails with exit code 1.
    const QString refusal = RunElsewhere(db, insert);
    QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    QCOMPARE(Report(db, january, {"--stored"}).exitCode, 1);

    // Closed again, it stores the tables anew; the first run stays readable.
    QCOMPARE(Db(db, QStringList{"close"} + PeriodArgs(january) + QStringList{"--accept-failures"}).exitCode,
             0);
    // The history has three events: the first close, the reopen with its reason, and the second
    // close. Each close has its own run.
    const QVector<ClosingEvent> history = ClosingHistory(db.dm());
    QCOMPARE(history.size(), 3);
    QCOMPARE(history[1].action, QStringLiteral("反结账"));
    QCOMPARE(history[1].reason, QStringLiteral("补录一月份的发票"));
    QVERIFY(history[2].runId != history[0].runId);
    PeriodTables first;
    // The first close's run can still be read, and its allocation has rows.
    QVERIFY(ReadStoredRun(db.dm(), history[0].runId, first));
    QVERIFY(first.allocation.rowCount > 0);
    // The second close stored tables that include the record inserted while January was open.
    QVERIFY(Report(db, january, {"--stored", "--allocation"}).out != storedBefore);

    // The period list shows the closed period together with the reason for reopening it.
    const Run periods = Db(db, {"periods"});
    QCOMPARE(periods.exitCode, 0);
    QVERIFY2(periods.out.contains(PeriodText(january)) &&
                 periods.out.contains(QStringLiteral("补录一月份的发票")),
             qPrintable(periods.out));
}

QTEST_GUILESS_MAIN(TestClosing)
#include "tst_closing.moc"
