// Moving whole databases: brimsoll-db (init, copy, check) and backup and
// restore, with the test database on a file or, in the server run, on the
// test server, so that every copy crosses between the two engines there.

#include "data/backup.h"
#include "data/databasetext.h"
#include "data/datamodule.h"
#include "data/dbcopy.h"
#include "data/schemaversion.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <bit>
#include <limits>
#include <sqlite3.h>
#include <utility>

namespace {

using Run = ProgramRun;

// Runs the command-line tool under test with the given arguments; each test reads its exit code
// and its out and err texts from the returned run.
Run Db(const QStringList& args) {
    return RunProgram(QStringLiteral(DB_PROGRAM), args);
}

// A value with its type: a real by its bits, so that equal dumps mean equal values.
QString Shown(const QVariant& v) {
    // An invalid QVariant is a database NULL. It prints as NULL, which no text can match, because
    // texts are always quoted as T'...'.
    if (!v.isValid())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Double:
        // Prints the raw 64 bits as 16 zero-padded hex digits, so values that print alike after
        // rounding still differ here. For example, 1.0 prints as R3ff0000000000000, and 0.0 and
        // -0.0 print differently.
        return QStringLiteral("R%1").arg(std::bit_cast<quint64>(v.toDouble()), 16, 16, QChar(u'0'));
    case QMetaType::LongLong:
        return QStringLiteral("I%1").arg(v.toLongLong());
    default:
        return QStringLiteral("T'%1'").arg(v.toString());
    }
}

// Every row of the seven tables, one line each.
QStringList Dump(DbEngine& db) {
    QStringList lines;
    // Tables come in SystemTableNames order, so two dumps line up only when both databases hold
    // the same rows in the same tables.
    for (const QString& table : SystemTableNames()) {
        const DbRows rows = db.query(
            QStringLiteral("Select * from %1%2")
                .arg(table, table == QStringLiteral("TPara") ? QString() : QStringLiteral(" order by ID")));
        for (const QVector<QVariant>& row : rows.rows) {
            QStringList fields;
            for (const QVariant& v : row)
                fields.append(Shown(v));
            // Each line is the table name, then every column in the table's own order, joined by
            // '|'. initThenCheck and the restore test match on this layout.
            lines.append(table + QStringLiteral(": ") + fields.join(u'|'));
        }
    }
    return lines;
}

// A dump's lines of the audit trail (trail set) or of every other table.
QStringList Lines(const QStringList& dump, bool trail) {
    QStringList lines;
    for (const QString& line : dump) {
        // The prefix must be exact, including the colon and space, so that a table whose name only
        // starts with TAudit is not taken for the trail.
        if (line.startsWith(QStringLiteral("TAudit: ")) == trail)
            lines.append(line);
    }
    return lines;
}

QStringList Dump(const QString& file) {
    QString error;
    const std::unique_ptr<DbEngine> db = OpenSqliteEngine(file, &error);
    if (!db)
        return {error};
    return Dump(*db);
}

void Insert(DbEngine& db, const QString& table, const QString& columns, const QVariantList& values) {
    // One '?' placeholder is built per value, so values are bound and never spliced into the SQL
    // text. The quotes and backslashes in FillAwkward reach the database unchanged.
    db.execute(QStringLiteral("Insert into %1 (%2) Values (%3)")
                   .arg(table, columns, QStringList(values.size(), QStringLiteral("?")).join(u',')),
               values);
}

// Rows whose values are easily lost on the way: Chinese, quotes and
// backslashes, empty texts beside NULLs, reals that need all their digits,
// dates as stored, IDs with gaps.
void FillAwkward(DbEngine& db) {
    // A default QVariant binds as NULL. It sits beside the empty string on purpose, so that a copy
    // that turns one into the other shows up in the dump.
    const QVariant null;
    const QString empty = QStringLiteral("");
    const QString cols = QStringLiteral("ID,TypeCode,TypeName,ParTypeCode,nLeveal");
    Insert(db, "TEmpClass", cols, {3, "0001", QStringLiteral("总部 \"HQ\""), empty, 0});
    Insert(db, "TEmpClass", cols, {10, "00010001", QStringLiteral("O'Brien\\财务 %_"), "0001", 1});
    Insert(db, "TEmpClass", cols, {11, "00010002", empty, "0001", 1});
    // Rows 11 and 12 differ only in TypeName, empty text against NULL.
    Insert(db, "TEmpClass", cols, {12, "00010003", null, "0001", 1});
    Insert(db, "TCustClass", cols, {5, "0001", QStringLiteral("办公费"), empty, 0});
    Insert(db, "TFunc", "ID,FuncCode,FuncName", {2, "F01", QStringLiteral("会计")});
    Insert(db, "TFunc", "ID,FuncCode,FuncName", {9, "f02", null});
    const QString employee = QStringLiteral(
        "ID,Code,UserName,Sex,TelePhone,MobilePhone,EMail,Address,PostCode,Desp,TypeCode,FuncCode,ZZStu");
    Insert(db, "TEmployee", employee,
           {4, "000100010001", QStringLiteral("张三"), 1, empty, null, "a\\b@x", QStringLiteral("北京 '路'"),
            null, "line1\nline2\ttab", "00010001", "F01", -1});
    Insert(db, "TEmployee", employee,
           {8, null, null, null, null, null, null, null, null, null, null, null, 0});
    Insert(db, "TFormula", "ID,FuncCode,CustTypeCode,Formula", {6, "F01", "0001", "[0001]*0.5+\"x\"\\"});
    const QString bill = QStringLiteral("ID,OcrDate,CustCode,DepartCode,EmpID,Total,Desp");
    // There are nine totals, so nine TBillDetail rows. Each is bound as a double; the last is
    // NULL.
    const QList<QVariant> totals{0.1,
                                 1.0 / 3,
                                 1e-300,
                                 123456789.12345679,
                                 -2.5e10,
                                 std::numeric_limits<double>::denorm_min(),
                                 std::numeric_limits<double>::max(),
                                 0.0,
                                 null};
    // There are five date values against nine rows, so the index wraps. Row i takes dates[i % 5]:
    // rows 0 and 5 get the first date, and rows 4 and 8 get "2026-02-30", a day that does not
    // exist and must travel as stored.
    const QList<QVariant> dates{"2026-11-05 00:00:00", "2026-11-30 23:59:59", null, empty, "2026-02-30"};
    // IDs run i*7+1, that is 1, 8, 15, ... 57. The gaps show whether the copy keeps IDs, and the
    // last one is why copyThereAndBackKeepsEveryValue expects the next ID to be 58.
    for (int i = 0; i < totals.size(); ++i)
        Insert(db, "TBillDetail", bill,
               {i * 7 + 1, dates[i % dates.size()], "0001", "00010001", "4", totals[i],
                i % 2 ? QVariant(empty) : QVariant(QStringLiteral("第%1笔 'x' \\n").arg(i))});
    // Changes the single TPara row. Rows 254 to 256 of the refuse test show that a TPara change
    // alone does not count as data.
    db.execute(QStringLiteral("Update TPara Set ClientVer = ?"), {QStringLiteral("2027.01.15")});
}

// A database file of the system holding the awkward rows.
QString AwkwardFile(const QString& file) {
    QString error;
    // Empty options give a database with the schema and nothing else. Any failure returns its
    // error text, so callers compare the result with an empty QString.
    if (!MakeSchemaDatabase(file, {}, &error))
        return error;
    const std::unique_ptr<DbEngine> db = OpenSqliteEngine(file, &error);
    if (!db)
        return error;
    FillAwkward(*db);
    return QString();
}

// A database file of the system whose expense table holds more rows than the
// bulk paths send in one batch: rows ID 3, 6, 9, ... (each with a long text);
// each of the rows gets its Desp and Total from the two lists in turn.
QString ManyRowsFile(const QString& file, int rows, const QVariantList& texts, const QVariantList& totals) {
    QString error;
    if (!MakeSchemaDatabase(file, {}, &error))
        return error;
    const std::unique_ptr<DbEngine> db = OpenSqliteEngine(file, &error);
    if (!db)
        return error;
    // All rows go into one transaction, which is far faster than committing each insert
    // separately.
    db->beginTransaction();
    for (int i = 0; i < rows; ++i)
        Insert(*db, "TBillDetail", "ID,OcrDate,CustCode,CustName,ContractNo,Desp,Total",
               {3 * (i + 1), "2026-11-05 00:00:00", "0001", QStringLiteral("办公费"),
                QStringLiteral("合同%1 ").arg(i).repeated(20), texts[i % texts.size()],
                totals[i % totals.size()]});
    db->commit();
    return QString();
}

// Lower-case Latin letters only, so the text's size in bytes equals its length. Tests use it to
// make rows large (300000 or 60000 characters) without escaping concerns.
QString RandomText(int length) {
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QChar(u'a' + QRandomGenerator::global()->bounded(26)));
    return text;
}

} // namespace

class TestDbCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyThereAndBackKeepsEveryValue();
    void copyOfManyBatchesKeepsEveryValue();
    void copyRefusesATargetHoldingDataUnlessReplacing_data();
    void copyRefusesATargetHoldingDataUnlessReplacing();
    void copyThatFailsLeavesTheTargetAsItWas_data();
    void copyThatFailsLeavesTheTargetAsItWas();
    void copyFailingHalfWayLeavesTheTargetAsItWas_data();
    void copyFailingHalfWayLeavesTheTargetAsItWas();
    void copyReadsTheSourceAsOfOneMoment();
    void copyAfterAnInterruptedOneRemovesWhatItLeft();
    void failedServerBackupSaysWhatFailed_data();
    void failedServerBackupSaysWhatFailed();
    void initThenCheck();
    void badUsage_data();
    void badUsage();
    void passwordNeverShown_data();
    void passwordNeverShown();
    void backupRestoresIntoAFileInstallationAndBack();
    void restoreRefusesABadBackupAndKeepsTheData_data();
    void restoreRefusesABadBackupAndKeepsTheData();
};

void TestDbCopy::copyThereAndBackKeepsEveryValue() {
    TestDatabase db; // empty: the schema only
    QTemporaryDir dir;
    const QString source = dir.filePath("source.db");
    // AwkwardFile returns an empty string on success, so a setup failure shows its error here.
    QCOMPARE(AwkwardFile(source), QString());

    const Run there = Db({"copy", "--from", source, "--to", db.databaseText()});
    QVERIFY2(there.exitCode == 0, qPrintable(there.err));
    // DM is the application's data module, connected to the test database. Its engine reads the
    // copy directly, not through the tool.
    QCOMPARE(Dump(*DM->engine()), Dump(source));
    // The folder has a non-ASCII name, so the path must survive the command line and file opening.
    const QString back = dir.filePath(QStringLiteral("回来/back.db"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("回来"))));
    const Run again = Db({"copy", "--from", db.databaseText(), "--to", back});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(Dump(back), Dump(source));
    // The rows, and the trail of their inserts with them.
    QCOMPARE(Lines(Dump(back), true).size(), 20);
    // The copy reports its row count on standard output. 40 is all rows of the dumped tables, the
    // 20 trail lines among them.
    QVERIFY2(again.out.contains(QStringLiteral("共 40 行")), qPrintable(again.out));
    // Only back.db may remain in the folder: any temporary file used during the copy must be gone.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("回来"))).entryList(QDir::Files), QStringList{"back.db"});

    // A row added afterwards gets an ID past the copied ones.
    qint64 id = 0;
    DM->engine()->execute("Insert into TBillDetail (CustCode) Values ('0002')", {}, &id);
    // The largest copied TBillDetail ID is 57 (8*7+1), so 58 shows that the target's ID counter
    // was moved past the copied rows, not left at its start.
    QCOMPARE(id, qint64(58));
}

// Values that the engines' bulk paths write in their own formats, there and
// back, over many batches: the characters a text format escapes, a text that
// reads as its NULL mark, empty texts beside NULLs, reals at their limits.
void TestDbCopy::copyOfManyBatchesKeepsEveryValue() {
    TestDatabase db;
    QTemporaryDir dir;
    const QString source = dir.filePath("source.db");
    const QVariantList texts{
        "a\tb",  "line1\nline2", "cr\r\nlf", "back\\slash", "\\N",
        "\\\\N", QString(""),    QVariant(), "\\",          QStringLiteral("中文 \"引号\" 'x' 末尾\\")};
    QVariantList totals{std::numeric_limits<double>::max(),
                        -std::numeric_limits<double>::min(),
                        std::numeric_limits<double>::denorm_min(),
                        0.1 + 0.2,
                        1e22,
                        QVariant(),
                        -7.0};
    // On the server a text cannot go into the numeric Total column, so this value is added only
    // for the file run. That makes the totals list seven long on the server and eight on a file.
    if (!TestDatabase::onServer())
        totals.append("12,5 元"); // text in a number column: the file takes it as it is
    // 4999 rows give IDs 3, 6, ... 14997. The text and total lists have coprime lengths (10
    // against 7 or 8), so over the rows every text meets every total.
    QCOMPARE(ManyRowsFile(source, 4999, texts, totals), QString());

    const Run there = Db({"copy", "--from", source, "--to", db.databaseText()});
    QVERIFY2(there.exitCode == 0, qPrintable(there.err));
    QCOMPARE(Dump(*DM->engine()), Dump(source));
    const Run back = Db({"copy", "--from", db.databaseText(), "--to", dir.filePath("back.db")});
    QVERIFY2(back.exitCode == 0, qPrintable(back.err));
    QCOMPARE(Dump(dir.filePath("back.db")), Dump(source));
    qint64 id = 0;
    DM->engine()->execute("Insert into TBillDetail (CustCode) Values ('0002')", {}, &id);
    // The last copied ID is 3*4999 = 14997, so the next insert must get 14998.
    QCOMPARE(id, qint64(3 * 4999 + 1));
}

void TestDbCopy::copyRefusesATargetHoldingDataUnlessReplacing_data() {
    // Several statements can be joined with ';' in one string; db.exec runs them all on the
    // target.
    QTest::addColumn<QString>("held"); // statements run on the target first
    QTest::addColumn<bool>("replace");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("schema only") << QString() << false << 0;
    QTest::newRow("schema only, version changed")
        << "Update TPara Set ClientVer = '2030.01.01'" << false << 0;
    QTest::newRow("holds data") << "Insert into TFunc (FuncCode) Values ('X')" << false << 1;
    // This row makes the target hold rows in three tables, including a TBillDetail ID (5000) that
    // the source does not have, so replacing must also remove rows with no counterpart.
    QTest::newRow("holds data, replaced") << "Insert into TFunc (FuncCode) Values ('F01');"
                                             "Insert into TEmployee (Code, FuncCode) Values ('1', 'F01');"
                                             "Insert into TBillDetail (ID, Total) Values (5000, 1)"
                                          << true << 0;
}

void TestDbCopy::copyRefusesATargetHoldingDataUnlessReplacing() {
    QFETCH(QString, held);
    QFETCH(bool, replace);
    QFETCH(int, exitCode);
    TestDatabase db;
    if (!held.isEmpty())
        db.exec(held);
    // Taken after the held statements, so on refusal the target must still hold them and their
    // trail.
    const QStringList before = Dump(*DM->engine());
    QTemporaryDir dir;
    const QString source = dir.filePath("source.db");
    QCOMPARE(AwkwardFile(source), QString());
    QStringList args{"copy", "--from", source, "--to", db.databaseText()};
    if (replace)
        args.append("--replace");
    const Run run = Db(args);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    if (exitCode == 0) {
        // A target with a trail of its own keeps it.
        const QStringList after = Dump(*DM->engine());
        QCOMPARE(Lines(after, false), Lines(Dump(source), false));
        // With an empty target, the trail comes from the source. Once held statements have written
        // a trail of their own, that trail stays as it was and the source's trail is not brought
        // in.
        QCOMPARE(Lines(after, true), held.isEmpty() ? Lines(Dump(source), true) : Lines(before, true));
    } else {
        // When the copy is refused, nothing may change, the trail included.
        QCOMPARE(Dump(*DM->engine()), before);
        // The error must carry the tool's name prefix and mention --replace, the option that would
        // let the copy through.
        QVERIFY2(run.err.startsWith(QStringLiteral("brimsoll-db: ")) &&
                     run.err.contains(QStringLiteral("--replace")),
                 qPrintable(run.err));
    }
}

void TestDbCopy::copyThatFailsLeavesTheTargetAsItWas_data() {
    QTest::addColumn<bool>("holdsData");
    QTest::addColumn<bool>("newFile");
    QTest::addColumn<bool>("atCommit");
    QTest::newRow("replacing the target's data") << true << false << false;
    QTest::newRow("into the empty target") << false << false << false;
    QTest::newRow("into a new file") << false << true << false;
    // Only the server run can defer a check to commit time, so this row exists only there.
    if (TestDatabase::onServer())
        QTest::newRow("refused at the commit") << true << false << true;
}

// The source's formulas break the target's rule of one formula per position
// and category, so the copy fails half-way, after the tables before them; or
// the target refuses the copy when it commits. Either way the target's rows
// and its ID counters stay as they were.
void TestDbCopy::copyThatFailsLeavesTheTargetAsItWas() {
    QFETCH(bool, holdsData);
    QFETCH(bool, newFile);
    QFETCH(bool, atCommit);
    TestDatabase db;
    QTemporaryDir dir;
    const QString source = dir.filePath("source.db");
    QCOMPARE(AwkwardFile(source), QString());
    if (atCommit) {
        // A deferred constraint trigger on TPara raises only at commit, after every table has been
        // written, so the whole transaction must be rolled back at the end.
        DM->engine()->executeNativeScript(
            "CREATE FUNCTION RefuseCopy() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'refused'; END$$; "
            "CREATE CONSTRAINT TRIGGER RefuseCopy AFTER INSERT ON TPara "
            "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION RefuseCopy()");
    } else {
        // The source is opened directly and the unique index is dropped, so the source can hold
        // two formulas for F01 and 0001. The target's index still refuses the second one.
        const std::unique_ptr<DbEngine> broken = OpenSqliteEngine(source, nullptr);
        broken->executeNativeScript(
            "DROP INDEX TFormula_Pair; "
            "INSERT INTO TFormula (FuncCode, CustTypeCode, Formula) VALUES ('F01', '0001', '2')");
    }
    if (holdsData)
        db.exec("Insert into TFunc (FuncCode, FuncName) Values ('F09', '出纳');"
                "Insert into TBillDetail (ID, CustCode, Total) Values (3, '0009', 2.5)");
    // Taken after the held rows have been added, so the comparison covers them and their trail.
    const QStringList before = Dump(*DM->engine());
    QVERIFY(QDir().mkpath(dir.filePath("new")));
    // For a new file the target is inside the empty folder "new", checked below to stay empty.
    const QString target = newFile ? dir.filePath("new/target.db") : db.databaseText();
    const Run run = Db({"copy", "--from", source, "--to", target, "--replace"});
    QCOMPARE(run.exitCode, 1);
    // The tool's error must say that nothing was changed.
    QVERIFY2(run.err.contains(QStringLiteral("没有改动")), qPrintable(run.err));
    // A failed copy into a new file must leave neither the file nor any temporary file behind.
    QCOMPARE(QDir(dir.filePath("new")).entryList(QDir::Files), QStringList());
    QCOMPARE(Dump(*DM->engine()), before);
    // The next rows get the IDs after the target's own.
    qint64 id = 0;
    DM->engine()->execute("Insert into TBillDetail (CustCode) Values ('0002')", {}, &id);
    // The ID counter must be unchanged: with the held row ID 3 the next ID is 4, otherwise 1. A
    // copy whose writes were undone but whose counters were not would give a higher ID.
    QCOMPARE(id, qint64(holdsData ? 4 : 1));
    DM->engine()->execute("Insert into TEmpClass (TypeCode, TypeName) Values ('0009', 'x')", {}, &id);
    // TEmpClass rows were written before the failure, yet its counter must still start at 1.
    QCOMPARE(id, qint64(1));
}

void TestDbCopy::copyFailingHalfWayLeavesTheTargetAsItWas_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("the target refuses a row") << "refused";
    if (TestDatabase::onServer()) {
        // The server refuses text in a number column, while a file would accept it. So the text
        // failure is a server-only case.
        QTest::newRow("text in a number column") << "text";
        // Terminating the target's own session is a server-only case.
        QTest::newRow("the connection is lost") << "lost";
    }
}

// The copy fails at the expense table's row 4,500 of 5,000, after several
// batches of it have gone to the target: the target keeps its rows and its
// ID counters.
void TestDbCopy::copyFailingHalfWayLeavesTheTargetAsItWas() {
    QFETCH(QString, failure);
    TestDatabase db;
    // The target holds a TBillDetail row with ID 3, which the source also has. This shows that the
    // copy replaced the row and that the replacement was undone.
    db.exec("Insert into TFunc (FuncCode, FuncName) Values ('F09', '出纳');"
            "Insert into TBillDetail (ID, CustCode, Total) Values (3, '0009', 2.5)");
    const QStringList before = Dump(*DM->engine());
    QTemporaryDir dir;
    const QString source = dir.filePath("source.db");
    // With 5000 rows the IDs run 3 to 15000, so ID 13500 is row 4500.
    QCOMPARE(ManyRowsFile(source, 5000, {RandomText(200)}, {1.5}), QString());
    const std::unique_ptr<DbEngine> from = OpenSqliteEngine(source, nullptr);
    if (failure == "text")
        from->execute("Update TBillDetail Set Total = 'abc' where ID = 13500");
    if (failure == "refused" && TestDatabase::onServer())
        DM->engine()->executeNativeScript(
            "CREATE FUNCTION RefuseRow() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'refused'; END$$; "
            "CREATE TRIGGER RefuseRow BEFORE INSERT ON TBillDetail FOR EACH ROW "
            "WHEN (NEW.ID = 13500) EXECUTE FUNCTION RefuseRow()");
    if (failure == "refused" && !TestDatabase::onServer())
        DM->engine()->executeNativeScript("CREATE TRIGGER RefuseRow BEFORE INSERT ON TBillDetail "
                                          "WHEN NEW.ID = 13500 BEGIN SELECT RAISE(ABORT, 'refused'); END");

    // The copy gets its own engine on the target, separate from DM's. Its session can be killed
    // while DM's stays usable for checks.
    const std::unique_ptr<DbEngine> target = OpenDbEngine(db.databaseText(), nullptr);
    const QVariant backend = TestDatabase::onServer()
                                 ? target->query("Select pg_backend_pid()").rows.value(0).value(0)
                                 : QVariant();
    int reached = 0;
    // Called by CopyDatabase as rows are copied; the first argument is the count so far. The
    // lambda records the count in reached, and in the lost case ends the session once 2000 rows
    // have gone.
    auto progress = [&](int copied, int) {
        reached = copied;
        if (failure != "lost" || copied < 2000 || backend.isNull())
            return;
        // DM's connection ends the copy's session. The loop then waits up to 100 times 50 ms,
        // about five seconds, for the session to leave pg_stat_activity, so the copy's next write
        // surely meets a closed connection.
        DM->engine()->query("Select pg_terminate_backend(?)", {backend});
        for (int wait = 0;
             wait < 100 &&
             !DM->engine()->query("Select 1 from pg_stat_activity where pid = ?", {backend}).rows.isEmpty();
             ++wait)
            QThread::msleep(50);
    };
    CopySide side = CopySide::Source;
    bool lost = false;
    // The lambda is called at once. The inner catch only records that the connection was lost and
    // rethrows, so the check passes only if what comes out is taken as an EDatabaseError.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, [&] {
        try {
            // The true argument is the same replace choice as --replace. side is set by
            // CopyDatabase to show which database failed.
            CopyDatabase(*from, *target, true, progress, &side);
        } catch (const EConnectionLost&) {
            lost = true;
            throw;
        }
    }());
    // Every case here fails on the target, never on the source.
    QCOMPARE(side, CopySide::Target);
    QCOMPARE(lost, failure == "lost");
    // At least 2000 rows were reported before the failure, so several batches had already reached
    // the target before it was undone.
    QVERIFY2(reached >= 2000, qPrintable(QString::number(reached)));
    QCOMPARE(Dump(*DM->engine()), before);
    qint64 id = 0;
    DM->engine()->execute("Insert into TBillDetail (CustCode) Values ('0002')", {}, &id);
    // The held row has ID 3, so 4 shows that the TBillDetail counter ignored the up to 13497
    // copied IDs.
    QCOMPARE(id, qint64(4));
}

// A copy into a new file that was killed left its file beside the target: the
// next copy removes it and says so.
void TestDbCopy::copyAfterAnInterruptedOneRemovesWhatItLeft() {
    TestDatabase db;
    QTemporaryDir dir;
    const QString source = dir.filePath("source.db");
    QCOMPARE(AwkwardFile(source), QString());
    const QString target = dir.filePath("target.db");
    // This is the name the copy uses for its temporary file beside the target. A full database put
    // there acts as what an interrupted copy would leave.
    const QString left = TemporaryBeside(target);
    QVERIFY(QFile::copy(source, left));
    // The file named left + "-journal" counts as part of the leftover. target.db.notes.part has
    // another name and must be kept.
    for (const QString& file : {left + "-journal", dir.filePath("target.db.notes.part")}) {
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write("half-written");
    }
    const Run run = Db({"copy", "--from", source, "--to", target});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The warning goes to the error stream even though the copy succeeds, and it names the removed
    // file.
    QVERIFY2(run.err.contains(QStringLiteral("已删除上次中断时留下的临时文件 ") + left), qPrintable(run.err));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{"source.db", "target.db", "target.db.notes.part"}));
    QCOMPARE(Dump(target), Dump(source));
}

void TestDbCopy::failedServerBackupSaysWhatFailed_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message"); // the start of it
    QTest::newRow("the server cannot be read")
        << "server" << QStringLiteral("读取数据库服务器 %1 的数据时发生错误，备份没有完成。");
    QTest::newRow("the target cannot be written") << "folder" << QStringLiteral("确认目标位置可读写！");
    QTest::newRow("the target's disk is full") << "full" << QStringLiteral("备份位置的磁盘已满");
}

void TestDbCopy::failedServerBackupSaysWhatFailed() {
    QFETCH(QString, failure);
    QFETCH(QString, message);
    TestDatabase db;
    // The TestDatabase is made before the skip, so it is set up and torn down the same way in both
    // runs.
    if (!TestDatabase::onServer())
        QSKIP("a backup of a server");
    // About 300000 bytes of text make the backup well over the 64 KiB file size limit used by the
    // full case.
    DM->engine()->execute("Insert into TBillDetail (Desp) Values (?)", {RandomText(300000)});
    if (failure == "server")
        DM->engine()->executeNativeScript("ALTER TABLE TBillDetail RENAME TO Elsewhere");
    QTemporaryDir dir;
    // The folder "missing" is never made, so the backup file cannot be created there.
    const QString backup = dir.filePath(failure == "folder" ? "missing/x.CBK" : "x.CBK");
    QString error;
    bool copied;
    {
        // The limit is held only within the braces, so only BackupDatabase runs under it.
        // RLIM_INFINITY means no limit for the other cases.
        const FileSizeLimit limit(failure == "full" ? 64 * 1024 : RLIM_INFINITY);
        copied = BackupDatabase(*DM, backup, &error);
    }
    QVERIFY(!copied);
    // The expected text has %1 replaced by DM's display name before it is compared.
    QVERIFY2(error.startsWith(message.replace(QStringLiteral("%1"), DM->displayName())), qPrintable(error));
    // Even a partly written backup must be removed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// Another connection writes while the copy runs, after the first table: what
// is copied is the source as it was when the copy began.
void TestDbCopy::copyReadsTheSourceAsOfOneMoment() {
    TestDatabase db;
    // The awkward rows are written into the test database itself. The copy reads from there into a
    // new file.
    FillAwkward(*DM->engine());
    const QStringList before = Dump(*DM->engine());
    const char* write = "Insert into TBillDetail (CustCode, Total) Values ('0001', 99);"
                        "Update TEmpClass Set TypeName = 'changed'";
    bool written = false;
    auto writeOnce = [&](int, int) {
        // std::exchange sets written and returns its old value, so only the first progress call
        // writes. Every later call returns at once.
        if (std::exchange(written, true))
            return;
        if (TestDatabase::onServer()) {
            const std::unique_ptr<DbEngine> other = OpenDbEngine(db.databaseText(), nullptr);
            // A second server session commits its writes while the copy is running. The copy must
            // not see them, so its reads must all belong to one snapshot.
            other->executeScript(QString::fromLatin1(write));
        } else {
            // The file's writer cannot commit while the copy reads; it gives up at once.
            sqlite3* other = nullptr;
            // A raw SQLite connection is used with no busy timeout set, so a write meeting the
            // copy's read lock fails at once with SQLITE_BUSY and does not wait.
            sqlite3_open_v2(QFile::encodeName(db.databaseFile()).constData(), &other, SQLITE_OPEN_READWRITE,
                            nullptr);
            QCOMPARE(sqlite3_exec(other, write, nullptr, nullptr, nullptr), SQLITE_BUSY);
            sqlite3_close(other);
        }
    };
    QTemporaryDir dir;
    QString error;
    QVERIFY2(CopyIntoNewFile(*DM->engine(), dir.filePath("copy.db"), &error, writeOnce), qPrintable(error));
    QVERIFY(written);
    // The copy equals the dump taken before the other connection wrote.
    QCOMPARE(Dump(dir.filePath("copy.db")), before);
}

void TestDbCopy::initThenCheck() {
    TestDatabase db;
    // The folder does not exist yet. The file run uses it to show that init creates no folders.
    QString target = db.programDir() + QStringLiteral("新的/Data.MDB");
    if (TestDatabase::onServer()) {
        // The test database emptied: init creates the schema in it.
        DM->engine()->executeNativeScript("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
        target = db.databaseText();
    }
    const Run missingFolder = Db({"init", "--db", target});
    if (!TestDatabase::onServer()) {
        QCOMPARE(missingFolder.exitCode, 1); // a file is made only where its folder is
        QVERIFY(QDir().mkpath(db.programDir() + QStringLiteral("新的")));
        const Run init = Db({"init", "--db", target});
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
    } else {
        // On the server the database already exists, so the first init succeeds.
        QVERIFY2(missingFolder.exitCode == 0, qPrintable(missingFolder.err));
    }

    const Run check = Db({"check", "--db", target});
    QCOMPARE(check.exitCode, 0);
    QStringList expected{QStringLiteral("数据库 (database): %1").arg(DatabaseDisplayName(target)),
                         QStringLiteral("表结构 (schema): 齐全 (present)"),
                         QStringLiteral("表结构版本 (schema version): %1").arg(NewestSchemaVersion())};
    for (const QString& table : SystemTableNames())
        expected.append(table +
                        (table == QStringLiteral("TPara") ? QStringLiteral(" 1") : QStringLiteral(" 0")));
    QCOMPARE(check.out.trimmed().split(u'\n'), expected);

    const Run again = Db({"init", "--db", target});
    // A second init on a database with tables is refused with exit code 1, not 2, since its usage
    // is correct.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("已有表")), qPrintable(again.err));

    // A table gone: the schema is incomplete, and a copy into it is refused.
    const std::unique_ptr<DbEngine> opened = OpenDbEngine(target, nullptr);
    // The table is dropped through a separate engine, so check sees a database with tables
    // missing.
    opened->executeNativeScript("DROP TABLE TFormula");
    const Run partial = Db({"check", "--db", target});
    QCOMPARE(partial.exitCode, 0);
    const QStringList lines = partial.out.trimmed().split(u'\n');
    QCOMPARE(lines.value(1), QStringLiteral("表结构 (schema): 不全 (incomplete)"));
    // Index 6 is the fourth table line after the three header lines, so this depends on TFormula
    // being fourth in SystemTableNames. value() returns an empty string when out of range, so a
    // short output fails the comparison and does not crash.
    QCOMPARE(lines.value(6), QStringLiteral("TFormula 缺少 (missing)"));
    QTemporaryDir dir;
    QCOMPARE(AwkwardFile(dir.filePath("source.db")), QString());
    const Run copy = Db({"copy", "--from", dir.filePath("source.db"), "--to", target, "--replace"});
    QCOMPARE(copy.exitCode, 1);
    QVERIFY2(copy.err.contains(QStringLiteral("只有部分表")), qPrintable(copy.err));
    // Checking a file that does not exist is a failure with exit code 1.
    QCOMPARE(Db({"check", "--db", db.programDir() + "nothing.MDB"}).exitCode, 1);
}

void TestDbCopy::badUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"move"};
    QTest::newRow("unknown option") << QStringList{"check", "--force"};
    QTest::newRow("init without --db") << QStringList{"init"};
    QTest::newRow("--db without a value") << QStringList{"check", "--db"};
    QTest::newRow("copy without --to") << QStringList{"copy", "--from", "a.db"};
    QTest::newRow("copy with --db") << QStringList{"copy", "--from", "a.db", "--to", "b.db", "--db", "c.db"};
    QTest::newRow("--replace without copy") << QStringList{"init", "--db", "a.db", "--replace"};
    QTest::newRow("copy onto itself") << QStringList{"copy", "--from", "a.db", "--to", "a.db"};
    QTest::newRow("close without --to") << QStringList{"close", "--from", "2026-03-01"};
    QTest::newRow("close on no date") << QStringList{"close", "--from", "2026-02-30", "--to", "2026-03-31"};
    QTest::newRow("close ending before it starts")
        << QStringList{"close", "--from", "2026-04-01", "--to", "2026-03-31"};
    QTest::newRow("reopen without --reason")
        << QStringList{"reopen", "--from", "2026-03-01", "--to", "2026-03-31"};
    QTest::newRow("--reason for close")
        << QStringList{"close", "--from", "2026-03-01", "--to", "2026-03-31", "--reason", "x"};
    QTest::newRow("--accept-failures for reopen") << QStringList{
        "reopen", "--from", "2026-03-01", "--to", "2026-03-31", "--reason", "x", "--accept-failures"};
    QTest::newRow("periods with --from") << QStringList{"periods", "--from", "2026-03-01"};
}

void TestDbCopy::badUsage() {
    QFETCH(QStringList, args);
    const Run run = Db(args);
    // Exit code 2 marks bad usage, apart from the 1 that a failed operation gives.
    QCOMPARE(run.exitCode, 2);
    const QStringList lines = run.err.split(u'\n');
    // The first line starts with the tool's name and ends with a full-width closing parenthesis
    // (U+FF09).
    QVERIFY2(lines.value(0).startsWith(QStringLiteral("brimsoll-db: ")) && lines.value(0).endsWith(u'）'),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("usage: brimsoll-db")), qPrintable(run.err));
    QCOMPARE(run.out, QString());

    const Run help = Db({"--help"});
    QCOMPARE(help.exitCode, 0);
    // Help goes to standard output with exit code 0, and it must mention every option and command
    // listed here.
    for (const char* option : {"--replace", "close", "reopen", "--reason", "--accept-failures", "periods"})
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
}

void TestDbCopy::passwordNeverShown_data() {
    QTest::addColumn<QStringList>("args");
    // A keyword form and a URI form of the same server connection, both with a password. The host
    // is a socket folder that does not exist, so each connection fails.
    const QString keywords = QStringLiteral("host=/nonexistent dbname=acme password=Sekrit-77");
    const QString uri = QStringLiteral("postgresql://clerk:Sekrit-77@/acme?host=/nonexistent");
    QTest::newRow("check") << QStringList{"check", "--db", keywords};
    QTest::newRow("init") << QStringList{"init", "--db", uri};
    QTest::newRow("copy from") << QStringList{"copy", "--from", uri, "--to", "x.db"};
    QTest::newRow("copy to") << QStringList{"copy", "--from", "SOURCE", "--to", keywords};
}

void TestDbCopy::passwordNeverShown() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QCOMPARE(AwkwardFile(dir.filePath("source.db")), QString());
    // The anchored pattern replaces only an argument that is exactly SOURCE, putting in the real
    // source file. The copy-to case then fails on the server side, not on opening the source.
    args.replaceInStrings(QRegularExpression("^SOURCE$"), dir.filePath("source.db"));
    const Run run = Db(args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(!run.err.contains(QStringLiteral("Sekrit")), qPrintable(run.err));
    // The error must still name the database.
    QVERIFY2(run.err.contains(QStringLiteral("acme")), qPrintable(run.err));
    // The whole error is one line.
    QCOMPARE(run.err.count(u'\n'), 1);
}

void TestDbCopy::backupRestoresIntoAFileInstallationAndBack() {
    TestDatabase db;
    FillAwkward(*DM->engine());
    QTemporaryDir dir;
    const QString backup = dir.filePath("Bak/x.CBK");
    QVERIFY(QDir().mkpath(dir.filePath("Bak")));
    QString error;
    QVERIFY2(BackupDatabase(*DM, backup, &error), qPrintable(error));
    // A backup file must pass as a database of this system.
    QVERIFY2(IsSystemDatabase(backup, &error), qPrintable(error));
    // Only the backup is left in the folder, with no temporary files.
    QCOMPARE(QDir(dir.filePath("Bak")).entryList(QDir::Files), QStringList{"x.CBK"});
    const QStringList original = Dump(*DM->engine());
    QCOMPARE(Dump(backup), original);

    // A file installation restores it, changes it and backs it up ...
    const QString file = dir.filePath("other/Data.MDB");
    QVERIFY(MakeSchemaDatabase(file));
    // TDM is a second data module, connected to another file. This stands for a separate file
    // installation.
    TDM other;
    QVERIFY(other.Connect(file));
    QVERIFY2(RestoreDatabase(other, backup, &error), qPrintable(error));
    QCOMPARE(Dump(*other.engine()), original);
    other.engine()->execute("Delete from TBillDetail where ID = 8");
    other.engine()->execute("Insert into TFunc (FuncCode, FuncName) Values ('F03', '出纳')");
    const QStringList changed = Dump(*other.engine());
    const QString second = dir.filePath("Bak/second.CBK");
    QVERIFY2(BackupDatabase(other, second, &error), qPrintable(error));

    // ... and that backup brings the first installation to the same rows. A
    // file is replaced whole, its trail with it; a server keeps its own trail
    // and records the restore in it.
    const QStringList trail = Lines(Dump(*DM->engine()), true);
    QVERIFY2(RestoreDatabase(*DM, second, &error), qPrintable(error));
    // DM must still be connected after a restore replaces its data.
    QVERIFY(DM->isConnected());
    const QStringList restored = Dump(*DM->engine());
    QCOMPARE(Lines(restored, false), Lines(changed, false));
    if (!TestDatabase::onServer()) {
        QCOMPARE(Lines(restored, true), Lines(changed, true));
        return;
    }
    // The server's earlier trail lines stay first and unchanged, and exactly one line is added.
    QCOMPARE(Lines(restored, true).mid(0, trail.size()), trail);
    QCOMPARE(Lines(restored, true).size(), trail.size() + 1);
    // Depends on TAudit being dumped last and ordered by ID, so the restore entry is the dump's
    // last line. It must hold the text 'restore' as one whole field and name the backup file.
    QVERIFY2(restored.last().contains(QStringLiteral("|T'restore'|")) &&
                 restored.last().contains(QStringLiteral("second.CBK")),
             qPrintable(restored.last()));
}

void TestDbCopy::restoreRefusesABadBackupAndKeepsTheData_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << "text";
    QTest::newRow("backup cut short") << "truncated";
    QTest::newRow("database without TPara") << "partial";
    QTest::newRow("newer schema version") << "newer";
    if (TestDatabase::onServer()) // a file installation's restore replaces the file whole
        QTest::newRow("load refused half-way") << "refused";
}

void TestDbCopy::restoreRefusesABadBackupAndKeepsTheData() {
    QFETCH(QString, kind);
    TestDatabase db;
    FillAwkward(*DM->engine());
    QTemporaryDir dir;
    const QString chosen = dir.filePath("chosen.CBK");
    QString error;
    if (kind == "text") {
        QFile text(chosen);
        QVERIFY(text.open(QIODevice::WriteOnly));
        // A file that is not a database at all.
        text.write("这不是数据库\n");
    } else {
        QVERIFY(MakeSchemaDatabase(chosen));
        const std::unique_ptr<DbEngine> backup = OpenSqliteEngine(chosen, &error);
        QVERIFY2(backup, qPrintable(error));
        // The 60000-character row makes the file large enough that cutting it in half loses data,
        // not only free space.
        backup->execute("Insert into TBillDetail (Desp) Values (?)", {RandomText(60000)});
        if (kind == "partial")
            backup->executeNativeScript("DROP TABLE TPara");
        if (kind == "newer")
            backup->execute("Update TSchema Set Version = ?", {NewestSchemaVersion() + 1});
    }
    if (kind == "truncated") {
        QFile file(chosen);
        // Resizing to half the size cuts off the end of an otherwise valid backup.
        QVERIFY(file.resize(file.size() / 2));
    }
    if (kind == "refused")
        db.refuse("Insert", "TBillDetail");
    const QStringList before = Dump(*DM->engine());
    QVERIFY(!RestoreDatabase(*DM, chosen, &error));
    QVERIFY(!error.isEmpty());
    if (kind == "refused")
        db.allow("Insert", "TBillDetail");
    QVERIFY(DM->isConnected());
    QCOMPARE(Dump(*DM->engine()), before);
    // A failed restore must not change the schema version either; the newer case would otherwise
    // raise it.
    QCOMPARE(ReadSchemaVersion(*DM->engine()), NewestSchemaVersion());
    if (kind == "newer")
        QVERIFY2(error.contains(QString::number(NewestSchemaVersion() + 1)) && error.contains("chosen.CBK"),
                 qPrintable(error));
}

// Builds the test's main without a GUI application. The moc include after it is needed because the
// class declares Q_OBJECT in this source file.
QTEST_GUILESS_MAIN(TestDbCopy)
#include "tst_dbcopy.moc"
