// Several clerks on one database at once: two connections (two data modules)
// adding, saving and reading at the same moment, and a rebuild that is all or
// nothing.

#include "classes/classcodes.h"
#include "data/backup.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "formula/formularow.h"
#include "masterdata/employeecode.h"
#include "masterdata/employeedialog.h"
#include "stats/statfill.h"
#include "stats/statlayout.h"
#include "support/modalscript.h"
#include "support/testsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

namespace {

// The exact texts of a refused save: the first for a record another clerk changed, the second for
// one another clerk deleted.
const QString Changed = ERecordChanged(false).message();
const QString Deleted = ERecordChanged(true).message();

// The master data both clerks work on: a department with a sub-department and
// an employee, a category with a sub-category, positions and a formula.
void Fixture(TestDatabase& db) {
    // Two XS employees in 00010001 make the next employee code 000100010003. One sub-department
    // under 0001 makes the next 00010002, and one top-level category makes the next 0002. The
    // single bill of 80 belongs to the first employee.
    db.exec(
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','总部','',0),"
        "('00010001','销售部','0001',1);"
        "Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values "
        "('000100010001','张三','00010001','XS'),"
        "('000100010002','李四','00010001','XS');"
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','管理费用','',0),"
        "('00010001','办公费','0001',1);"
        "Insert into TFunc (FuncCode,FuncName) Values ('XS','销售'),('JL','经理');"
        "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('XS','00010001','100/{SUM_F XS:销售}');"
        "Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values "
        "(#2026-11-05#,'00010001','00010001','000100010001',80)");
}

// A second clerk: another connection to the same database.
struct Clerk {
    // Opens its own TDM on the same database. connected records whether that worked, and each test
    // checks it before use.
    explicit Clerk(const TestDatabase& db) { connected = dm.Connect(db.databaseText()); }
    TDM dm;
    bool connected = false;
};

QString Sql(TDM& dm, const QString& sql) {
    return dm.GetDataBySQL(sql);
}

enum class Added { Department, Category, Employee };

// Adds one row of kind through dm the way the windows do (the code read in the
// write transaction of the insert); the code stored, empty on failure.
QString Add(Added kind, TDM& dm, const QString& name) {
    // For an employee, appends to an empty result and posts through PostWithNewEmployeeCode, which
    // fixes the code inside the insert's write transaction.
    if (kind == Added::Employee) {
        TDataSet employee(dm);
        // ID=-1 selects no rows and gives an empty set with TEmployee's columns to append to.
        employee.setCommandText(QStringLiteral("Select * from TEmployee Where ID=-1"));
        QString code;
        try {
            employee.open();
            employee.append();
            employee.setValue(QStringLiteral("UserName"), name);
            employee.setValue(QStringLiteral("TypeCode"), QStringLiteral("00010001"));
            // Also counts as a failure when the stored row's Code differs from the code reported,
            // so the two must agree.
            if (!PostWithNewEmployeeCode(employee, QStringLiteral("00010001"), code) ||
                employee.asString(QStringLiteral("Code")) != code)
                return QString();
        } catch (const EDatabaseError&) {
            return QString();
        }
        return code;
    }
    // Departments go under 0001 at level 1, and categories are top level with an empty parent at
    // level 0.
    ClassRecord node;
    node.parentCode = kind == Added::Department ? QStringLiteral("0001") : QString();
    node.level = kind == Added::Department ? 1 : 0;
    node.name = name;
    const ClassTable table = kind == Added::Department ? ClassTable::Departments : ClassTable::Categories;
    // InsertClassNode writes the code it chose into node.code. Any result other than Ok gives the
    // empty string.
    return InsertClassNode(dm, table, node) == NextCodeResult::Ok ? node.code : QString();
}

// The next code as a window would propose it before the insert.
QString Proposed(Added kind, TDM& dm) {
    // Reads the next code without inserting anything, so two clerks who ask before either inserts
    // get the same value.
    if (kind == Added::Employee)
        return GetNewCode(dm, QStringLiteral("00010001"));
    QString code;
    ReadNextChildCode(dm, kind == Added::Department ? ClassTable::Departments : ClassTable::Categories,
                      kind == Added::Department ? QStringLiteral("0001") : QString(), code);
    return code;
}

QString NameOf(Added kind, TDM& dm, const QString& code) {
    const QString sql =
        kind == Added::Employee     ? QStringLiteral("Select UserName from TEmployee Where Code='%1'")
        : kind == Added::Department ? QStringLiteral("Select TypeName from TEmpClass Where TypeCode='%1'")
                                    : QStringLiteral("Select TypeName from TCustClass Where TypeCode='%1'");
    // The code is pasted into the SQL as text.
    return Sql(dm, sql.arg(code));
}

// The data cells of a filled table.
QStringList DataCells(const StatTable& table) {
    QStringList cells;
    // Skips the fixed header rows and columns. Each cell becomes "row code/column code=value", for
    // example 00010001/000100010001=50.00. cell takes the column before the row.
    for (int r = table.fixedRows; r < table.rowCount; ++r)
        for (int c = table.fixedCols; c < table.colCount; ++c)
            cells.append(table.rowCode(r) + u'/' + table.colCode(c) + u'=' + table.cell(c, r));
    return cells;
}

} // namespace

class TestConcurrency : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Clears stored settings before each test, so no test sees another test's settings.
    void init() { ClearUserSettings(); }
    void addsAtTheSameMomentGetDistinctCodes_data();
    void addsAtTheSameMomentGetDistinctCodes();
    void addsFromTwoThreadsGetDistinctCodes();
    void saveOverAnotherClerksChangeIsRefused_data();
    void saveOverAnotherClerksChangeIsRefused();
    void employeeDialogReportsAChangedRecordAndStaysOpen();
    void ownSavesInARowAreNoConflict();
    void allocationFillReadsOneSnapshot();
    void saveDuringAFillOnTheSameConnectionWaitsForIt();
    void rebuildIsAllOrNothing();
    void saveThatWaitedForAnotherProgramsLockSaysSo();
};

void TestConcurrency::addsAtTheSameMomentGetDistinctCodes_data() {
    QTest::addColumn<Added>("kind");
    QTest::addColumn<QString>("next");
    QTest::newRow("department under one parent") << Added::Department << "00010002";
    QTest::newRow("top-level category") << Added::Category << "0002";
    QTest::newRow("employee in one department") << Added::Employee << "000100010003";
}

void TestConcurrency::addsAtTheSameMomentGetDistinctCodes() {
    QFETCH(Added, kind);
    QFETCH(QString, next);
    TestDatabase db;
    Fixture(db);
    Clerk b(db);
    QVERIFY(b.connected);
    // Both read the highest code before either inserts.
    QCOMPARE(Proposed(kind, *DM), next);
    QCOMPARE(Proposed(kind, b.dm), next);
    // B inserts first and keeps the proposed code, so A must receive a different one.
    const QString codeB = Add(kind, b.dm, QStringLiteral("乙"));
    const QString codeA = Add(kind, *DM, QStringLiteral("甲"));
    QCOMPARE(codeB, next);
    QVERIFY(!codeA.isEmpty());
    QVERIFY(codeA != codeB);
    // Each clerk's code is the one stored with the clerk's row.
    QCOMPARE(NameOf(kind, db.dm(), codeA), QStringLiteral("甲"));
    QCOMPARE(NameOf(kind, db.dm(), codeB), QStringLiteral("乙"));
}

void TestConcurrency::addsFromTwoThreadsGetDistinctCodes() {
    TestDatabase db;
    Fixture(db);
    constexpr int PerClerk = 6;
    QStringList codes[2];
    std::thread clerks[2];
    for (int i = 0; i < 2; ++i) {
        // Each thread builds its own Clerk, so the two insert through separate connections. A
        // thread that can't connect adds nothing, and the size check below then fails.
        clerks[i] = std::thread([&db, &codes, i] {
            Clerk clerk(db);
            if (!clerk.connected)
                return;
            // Alternates a department and an employee in each of six rounds.
            for (int n = 0; n < PerClerk; ++n)
                for (Added kind : {Added::Department, Added::Employee})
                    codes[i].append(Add(kind, clerk.dm, QStringLiteral("%1-%2").arg(i).arg(n)));
        });
    }
    for (std::thread& t : clerks)
        t.join();
    const QStringList all = codes[0] + codes[1];
    // 2 clerks × 6 rounds × 2 kinds = 24 codes.
    QCOMPARE(all.size(), 4 * PerClerk);
    QVERIFY2(!all.contains(QString()), qPrintable(all.join(u' ')));
    // None of them repeats.
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size());
    // 2 fixture employees plus 2 × 6 new ones make 14 rows, each with its own code.
    QCOMPARE(Sql(db.dm(), "Select Count(*) from TEmployee"), QString::number(2 + 2 * PerClerk));
    QCOMPARE(Sql(db.dm(), "Select Count(DISTINCT Code) from TEmployee"), QString::number(2 + 2 * PerClerk));
}

void TestConcurrency::saveOverAnotherClerksChangeIsRefused_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("deleted");
    // Seven rows: changed and deleted for each of three records, plus a formula that B adds where
    // A had none.
    for (const char* record : {"position", "department name", "formula"}) {
        QTest::addRow("%s changed", record) << QString::fromLatin1(record) << false;
        QTest::addRow("%s deleted", record) << QString::fromLatin1(record) << true;
    }
    QTest::newRow("formula added") << "new formula" << false;
}

void TestConcurrency::saveOverAnotherClerksChangeIsRefused() {
    QFETCH(QString, record);
    QFETCH(bool, deleted);
    TestDatabase db;
    Fixture(db);
    Clerk b(db);
    QVERIFY(b.connected);
    // B's statement must affect exactly one row, or the case is not the one it claims to be.
    auto otherClerk = [&](const QString& sql) { QVERIFY(b.dm.engine()->execute(sql) == 1); };

    // Clerk A loads the record; B changes or deletes it; A saves. The query
    // gives what the table holds afterwards, which must be B's.
    QString failure, query, expected;
    if (record == "position") {
        TDataSet a(*DM);
        a.setCommandText(QStringLiteral("Select * from TFunc Where FuncCode='JL'"));
        a.open();
        // A's edit starts before B's change, so A's post compares against a row that no longer
        // matches.
        a.edit();
        a.setValue(QStringLiteral("FuncName"), QStringLiteral("总经理"));
        otherClerk(deleted ? "Delete from TFunc Where FuncCode='JL'"
                           : "Update TFunc Set FuncName='副经理' Where FuncCode='JL'");
        try {
            a.post();
        } catch (const EDatabaseError& e) {
            failure = SaveFailureText(e, QStringLiteral("other"));
        }
        // The refused post leaves the dataset in edit state, ready for another try.
        QCOMPARE(a.state(), TDataSet::State::Edit);
        query = "Select FuncName from TFunc Where FuncCode='JL'";
        expected = deleted ? "" : "副经理";
        if (deleted) {
            // Deleting what another clerk already deleted is no failure.
            a.cancel();
            a.deleteRow();
        }
    } else if (record == "department name") {
        otherClerk(deleted ? "Delete from TEmpClass Where TypeCode='00010001'"
                           : "Update TEmpClass Set TypeName='市场部' Where TypeCode='00010001'");
        try {
            // A renames from the old name it last saw, which B's change or delete has made stale.
            RenameClassNode(*DM, ClassTable::Departments, "00010001", "销售部", "销售一部");
        } catch (const EDatabaseError& e) {
            failure = SaveFailureText(e, QStringLiteral("other"));
        }
        query = "Select TypeName from TEmpClass Where TypeCode='00010001'";
        expected = deleted ? "" : "市场部";
    } else {
        // When adding, A opens the empty formula row of category 0001 while B inserts a formula
        // there.
        const bool adding = record == "new formula";
        const QString custType = adding ? "0001" : "00010001";
        TDataSet a(*DM);
        QString formula;
        QVERIFY(OpenFormulaRow(a, "XS", custType, formula));
        otherClerk(adding    ? "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('XS','0001','7')"
                   : deleted ? "Delete from TFormula"
                             : "Update TFormula Set Formula='9'");
        // The save returns false and writes failure instead of throwing.
        QVERIFY(!SaveFormulaRow(a, "XS", custType, "1", &failure));
        query = "Select Formula from TFormula Where CustTypeCode='" + custType + "'";
        expected = adding ? "7" : deleted ? "" : "9";
        // After the refused save there are 0 rows when B deleted, 2 when B added, and 1 otherwise.
        // adding converts to 0 or 1.
        QCOMPARE(Sql(db.dm(), "Select Count(*) from TFormula"),
                 QStringLiteral("%1").arg(deleted ? 0 : 1 + adding));
    }
    QCOMPARE(failure, deleted ? Deleted : Changed);
    QCOMPARE(Sql(db.dm(), query), expected);
}

void TestConcurrency::employeeDialogReportsAChangedRecordAndStaysOpen() {
    TestDatabase db;
    Fixture(db);
    Clerk b(db);
    QVERIFY(b.connected);
    const int id = Sql(db.dm(), "Select ID from TEmployee Where UserName='张三'").toInt();
    PromptScript prompts;
    prompts.expectMessage(Changed);
    bool stayedOpen = false;
    // Runs while the employee dialog is open modally. A types a phone number, B renames the same
    // employee, and A's save is refused with the changed-record message.
    ModalScript<EmployeeDialog> script{[&](EmployeeDialog& d) {
        d.phoneEdit->setText(QStringLiteral("123"));
        b.dm.engine()->execute(QStringLiteral("Update TEmployee Set UserName='张三丰' Where ID=%1").arg(id));
        d.saveButton->click();
        // The refused save must not have accepted and closed the dialog.
        stayedOpen = d.result() != QDialog::Accepted;
        d.cancelButton->click();
    }};
    // Cancelling makes the dialog return false.
    QVERIFY(!ShowEmployeeDialog("00010001", id));
    prompts.verifyDone();
    QVERIFY(stayedOpen);
    QCOMPARE(Sql(db.dm(), QStringLiteral("Select UserName from TEmployee Where ID=%1").arg(id)),
             QStringLiteral("张三丰"));
    // A's phone number was never written.
    QCOMPARE(Sql(db.dm(), QStringLiteral("Select TelePhone from TEmployee Where ID=%1").arg(id)), QString());
}

void TestConcurrency::ownSavesInARowAreNoConflict() {
    TestDatabase db;
    Fixture(db);
    TDataSet a(*DM);
    a.setCommandText(QStringLiteral("Select * from TBillDetail Where ID=-1"));
    a.open();
    a.append();
    // A new bill row is appended and posted, and the loop below keeps editing that same row.
    a.setValue(QStringLiteral("OcrDate"), QDateTime(QDate(2026, 11, 6), QTime(9, 30)));
    a.setValue(QStringLiteral("CustCode"), QStringLiteral("00010001"));
    a.setValue(QStringLiteral("Total"), 12.5);
    a.post();
    // The same clerk edits the row again and again: the row as stored is
    // what the next save compares with.
    for (const double total : {13.25, 0.1, 99.0}) {
        a.edit();
        a.setValue(QStringLiteral("Total"), total);
        // Desp records each total as text, so the last saved row can be found below.
        a.setValue(QStringLiteral("Desp"), QString::number(total));
        a.post();
    }
    a.edit();
    a.post(); // nothing changed
    // Only the last of the edits is stored, and the unchanged post changed nothing.
    QCOMPARE(Sql(db.dm(), "Select Desp from TBillDetail Where CustCode='00010001' And Total=99"),
             QStringLiteral("99"));
}

void TestConcurrency::allocationFillReadsOneSnapshot() {
    TestDatabase db;
    Fixture(db);
    const StatPeriod period{QDate(2026, 11, 1), QDate(2026, 11, 30)};
    StatTable before;
    QVERIFY(LayoutStatTable(*DM, before));
    QCOMPARE(FillAllocationTable(*DM, before, period), AllocationFill::Complete);
    // With two salesmen the 100 is shared out as 50.00 each.
    QVERIFY(DataCells(before).contains("00010001/000100010001=50.00"));

    // While the fill reads, another clerk adds a third salesman. The fill
    // shows the table as it was before: 100 shared by two, not by three.
    std::thread other;
    std::atomic<bool> added = false;
    StatTable during;
    QVERIFY(LayoutStatTable(*DM, during));
    // The progress callback runs during the fill. On its first call it starts the other clerk's
    // insert, and returning true lets the fill go on.
    const AllocationFill fill = FillAllocationTable(*DM, during, period, nullptr, [&](int, int) {
        // joinable is false only until the thread is started, so the insert is started once.
        if (!other.joinable()) {
            other = std::thread([&db, &added] {
                Clerk b(db);
                try {
                    // Any database error leaves added false, and the check below then fails.
                    added =
                        b.connected && b.dm.engine()->execute(
                                           "Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values "
                                           "('000100010003','王五','00010001','XS')") == 1;
                } catch (const EDatabaseError&) {
                }
            });
            // A server takes the insert at once; the file makes it wait for the fill.
            for (int waited = 0; waited < 20 && !added; ++waited)
                QThread::msleep(50);
        }
        return true;
    });
    // The callback must have run at least once, or the test proved nothing.
    QVERIFY(other.joinable());
    other.join();
    QCOMPARE(fill, AllocationFill::Complete);
    QVERIFY(added);
    // The fill shows the employees as they were when it began.
    QCOMPARE(DataCells(during), DataCells(before));

    StatTable after;
    QVERIFY(LayoutStatTable(*DM, after));
    QCOMPARE(FillAllocationTable(*DM, after, period), AllocationFill::Complete);
    // 100 shared by three salesmen gives 33.33 each.
    QVERIFY(DataCells(after).contains("00010001/000100010003=33.33"));
}

void TestConcurrency::saveDuringAFillOnTheSameConnectionWaitsForIt() {
    TestDatabase db;
    Fixture(db);
    TDataSet a(*DM);
    a.setCommandText(QStringLiteral("Select * from TFunc Where FuncCode='JL'"));
    a.open();
    a.edit();
    a.setValue(QStringLiteral("FuncName"), QStringLiteral("总经理"));
    {
        // A window saves while the statistics window's fill holds the
        // connection's snapshot: the save is refused, never folded into it.
        const TReadSnapshot fill(*DM);
        QCOMPARE(Sql(db.dm(), "Select FuncName from TFunc Where FuncCode='JL'"), QStringLiteral("经理"));
        QString failure;
        try {
            a.post();
        } catch (const EDatabaseError& e) {
            failure = SaveFailureText(e, QStringLiteral("other"));
        }
        // The refusal names the statistics fill as the reason.
        QVERIFY(failure.contains(QStringLiteral("统计")));
        QCOMPARE(a.state(), TDataSet::State::Edit);
    }
    // Once the snapshot is released, the same post goes through.
    a.post();
    QCOMPARE(Sql(db.dm(), "Select FuncName from TFunc Where FuncCode='JL'"), QStringLiteral("总经理"));
}

// Another program holds the file's write lock for longer than a save waits:
// the save says that another user is writing and to try again, and the
// record stays in edit state to be saved again.
void TestConcurrency::saveThatWaitedForAnotherProgramsLockSaysSo() {
    TestDatabase db;
    // The file lock exists only for a database file.
    if (TestDatabase::onServer())
        QSKIP("a server has no file lock");
    Fixture(db);
    TDataSet a(*DM);
    a.setCommandText(QStringLiteral("Select * from TFunc Where FuncCode='JL'"));
    a.open();
    a.edit();
    a.setValue(QStringLiteral("FuncName"), QStringLiteral("总经理"));
    QString error;
    // A second engine on the same file, outside both data modules.
    const std::unique_ptr<DbEngine> other = OpenSqliteEngine(db.databaseFile(), &error);
    QVERIFY2(other, qPrintable(error));
    // Holds the write lock through the whole post.
    other->beginWriteTransaction();
    QString failure;
    try {
        a.post();
    } catch (const EDatabaseError& e) {
        failure = SaveFailureText(e, QStringLiteral("other"));
    }
    // Released before the checks, so the second post can write.
    other->rollback();
    QCOMPARE(failure, QStringLiteral("另一个用户正在写入数据库，这次操作没有完成。\n请稍后再试一次。"));
    QCOMPARE(a.state(), TDataSet::State::Edit);
    a.post();
    QCOMPARE(Sql(db.dm(), "Select FuncName from TFunc Where FuncCode='JL'"), QStringLiteral("总经理"));
}

void TestConcurrency::rebuildIsAllOrNothing() {
    TestDatabase db;
    Fixture(db);
    const QStringList tables{"TFormula", "TCustClass", "TEmployee", "TEmpClass", "TFunc", "TBillDetail"};
    auto counts = [&] {
        QStringList rows;
        for (const QString& t : tables)
            rows.append(Sql(db.dm(), "Select Count(*) from " + t));
        return rows;
    };
    const QStringList full = counts();
    // The second statement fails: the first one's deletions are undone.
    db.refuse("Delete", "TCustClass");
    // The rebuild statements run through the main module.
    TCommand command(*DM);
    RebuildFailure failure;
    // Fails, and failure holds the table, the statement and the database's message.
    QVERIFY(!ExecRebuildStatements(command, RebuildStatements(), true, failure));
    QCOMPARE(failure.table, QStringLiteral("TCustClass"));
    QCOMPARE(failure.statement, QStringLiteral("Delete from TCustClass"));
    QVERIFY(failure.message.contains("refused"));
    // Every table still has the count it had before.
    QCOMPARE(counts(), full);

    db.allow("Delete", "TCustClass");
    // Rows in the audit trail before the rebuild.
    const int trail = Sql(db.dm(), "Select Count(*) from TAudit").toInt();
    QVERIFY(ExecRebuildStatements(command, RebuildStatements(), true, failure));
    // All six tables are empty.
    QCOMPARE(counts(), QStringList(tables.size(), QStringLiteral("0")));
    // The trail stays: every deleted row in it, and the rebuild after them.
    const int deleted = Sql(db.dm(), "Select Count(*) from TAudit where Action = 'delete'").toInt();
    QVERIFY(deleted > 0);
    // The earlier rows, one row per deleted row, and one rebuild row at the end.
    QCOMPARE(Sql(db.dm(), "Select Count(*) from TAudit").toInt(), trail + deleted + 1);
    QCOMPARE(Sql(db.dm(), "Select Action from TAudit where ID = (Select Max(ID) from TAudit)"),
             QStringLiteral("rebuild"));
}

QTEST_MAIN(TestConcurrency)
#include "tst_concurrency.moc"
