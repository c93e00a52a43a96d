// Schema versions: an older database is brought up to date when a program
// opens it, a newer one is refused untouched, a failing step changes nothing.

#include "data/backup.h"
#include "data/datamodule.h"
#include "data/dbcopy.h"
#include "data/schemaversion.h"
#include "data/tablecolumns.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// Every table of a database with its columns (name, type, nullability,
// default), one line per column, as the engine describes them.
QStringList Columns(DbEngine& db) {
    QStringList tables = db.tableNames();
    for (QString& table : tables)
        table = table.toLower();
    tables.removeAll(QStringLiteral("sqlite_sequence"));
    std::sort(tables.begin(), tables.end());
    QStringList lines;
    for (const QString& table : tables) {
        const DbRows rows =
            TestDatabase::onServer()
                ? db.query(QStringLiteral("Select column_name, data_type, is_nullable, column_default, "
                                          "collation_name from information_schema.columns where "
                                          "table_schema = current_schema() and table_name = ? "
                                          "order by ordinal_position"),
                           {table})
                : db.query(QStringLiteral("Select name, type, \"notnull\", dflt_value, pk from "
                                          "pragma_table_info(?)"),
                           {table});
        for (const QVector<QVariant>& row : rows.rows) {
            QStringList fields{table};
            for (const QVariant& v : row)
                fields.append(v.isValid() ? v.toString() : QStringLiteral("NULL"));
            lines.append(fields.join(u'|'));
        }
    }
    return lines;
}

// The types a column of kind is declared with in the schema of the engine
// under test (dates are ISO text).
QStringList DeclaredTypes(ColumnKind kind) {
    const bool server = TestDatabase::onServer();
    switch (kind) {
    case ColumnKind::Integer:
        return server ? QStringList{QStringLiteral("bigint"), QStringLiteral("integer")}
                      : QStringList{QStringLiteral("INTEGER")};
    case ColumnKind::Real:
        return {server ? QStringLiteral("double precision") : QStringLiteral("REAL")};
    case ColumnKind::Text:
    case ColumnKind::DateTime:
        break;
    }
    return {server ? QStringLiteral("text") : QStringLiteral("TEXT")};
}

// Where a database's tables and columns differ from the list of the schema's
// columns, table by table and column by column, one line each: a table or a
// column missing or extra, out of order, or declared with a type its kind is
// not stored as. Empty when they agree.
QStringList DifferencesFromColumnList(DbEngine& db) {
    const bool server = TestDatabase::onServer();
    QStringList held = db.tableNames();
    held.removeAll(QStringLiteral("sqlite_sequence"));
    // The file's note of who is writing, for its audit triggers: no table of the system's data.
    held.removeAll(QStringLiteral("TAuditUser"));
    QStringList differences;
    for (const SchemaTable& table : SchemaTables()) {
        if (!held.contains(table.name, Qt::CaseInsensitive)) {
            differences.append(table.name + QStringLiteral(": missing"));
            continue;
        }
        held.removeAll(server ? table.name.toLower() : table.name);
        // The server folds the names of the schema to lower case.
        const DbRows rows =
            server ? db.query(QStringLiteral("Select column_name, data_type from "
                                             "information_schema.columns where "
                                             "table_schema = current_schema() and "
                                             "table_name = ? order by ordinal_position"),
                              {table.name.toLower()})
                   : db.query(QStringLiteral("Select name, type from pragma_table_info(?)"), {table.name});
        for (int c = 0; c < std::max(int(rows.rows.size()), int(table.columns.size())); ++c) {
            const QString name = c < rows.rows.size() ? rows.rows[c].value(0).toString() : QString();
            const QString type = c < rows.rows.size() ? rows.rows[c].value(1).toString() : QString();
            if (c >= table.columns.size()) {
                differences.append(QStringLiteral("%1.%2: not in the list").arg(table.name, name));
                continue;
            }
            const TableColumn& column = table.columns[c];
            const QString listed = server ? column.name.toLower() : column.name;
            if (name != listed)
                differences.append(QStringLiteral("%1 column %2: %3 where the list has %4")
                                       .arg(table.name)
                                       .arg(c + 1)
                                       .arg(name.isEmpty() ? QStringLiteral("nothing") : name, column.name));
            else if (!DeclaredTypes(column.kind).contains(type))
                differences.append(QStringLiteral("%1.%2: declared %3").arg(table.name, name, type));
        }
    }
    for (const QString& extra : held)
        differences.append(extra + QStringLiteral(": not in the list"));
    return differences;
}

// What a test compares to tell that a database was not changed: the file's
// bytes, or on a server its columns and every row of its tables (read through
// a connection that brings nothing up to date).
QByteArray State(const TestDatabase& db) {
    if (!TestDatabase::onServer()) {
        QFile file(db.databaseFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    QString error;
    const std::unique_ptr<DbEngine> engine = OpenDbEngine(db.databaseText(), &error);
    if (!engine)
        return error.toUtf8();
    QStringList lines = Columns(*engine);
    for (const QString& table : SystemTableNames() + QStringList{QStringLiteral("TSchema")}) {
        try {
            for (const QVector<QVariant>& row :
                 engine->query(QStringLiteral("Select * from %1").arg(table)).rows)
                for (const QVariant& v : row)
                    lines.append(table + u':' + v.toString());
        } catch (const EDatabaseError& e) {
            lines.append(table + u':' + e.message());
        }
    }
    return lines.join(u'\n').toUtf8();
}

// The statements that take the audit trail out of a database of the newest version.
QString DropAuditTrail(bool server) {
    QString drop;
    for (const char* table : {"TEmpClass", "TCustClass", "TEmployee", "TFunc", "TFormula", "TBillDetail", "TPara",
                               "TClosedPeriod"}) {
        drop += server ? QStringLiteral("Drop Trigger %1_Audit On %1; Drop Trigger %1_AuditTruncate On %1;").arg(table)
                       : QStringLiteral("Drop Trigger %1_AuditInsert; Drop Trigger %1_AuditUpdate;"
                                        "Drop Trigger %1_AuditDelete;")
                             .arg(table);
    }
    return drop + (server ? QStringLiteral("Drop Table TAudit; Drop Function AuditRow();"
                                           "Drop Function AuditAct(text, text);"
                                           "Drop Function BrimsollIsAdmin(); Drop Function TAudit_Kept();")
                          : QStringLiteral("Drop Table TAudit; Drop Table TAuditUser;"));
}

// Turns the test database into one of version 4 (without the audit trail)
// holding a few rows.
void MakeVersionFour(TestDatabase& db) {
    const QString drop = DropAuditTrail(TestDatabase::onServer());
    db.exec(drop + QStringLiteral("Update TSchema Set Version = 4;"
                                  "Insert Into TFunc (FuncCode, FuncName) Values ('01', '会计');"
                                  "Insert Into TEmployee (Code, UserName, FuncCode) Values ('E1', '张三', '01');"
                                  "Insert Into TBillDetail (OcrDate, CustCode, EmpID, Total) "
                                  "Values ('2026-01-05 00:00:00', '0001', 'E1', 12.5)"));
}

// The same as version 3: without the imports either.
void MakeVersionThree(TestDatabase& db) {
    MakeVersionFour(db);
    db.exec(QStringLiteral("Drop Table TImportedBill; Drop Table TImportBatch; Update TSchema Set Version = 3"));
}

// The same as version 2: without the closed periods either.
void MakeVersionTwo(TestDatabase& db) {
    MakeVersionThree(db);
    db.exec(
        TestDatabase::onServer()
            ? QStringLiteral("Drop Trigger TBillDetail_Closed On TBillDetail;"
                             "Drop Trigger TBillDetail_ClosedTruncate On TBillDetail;"
                             "Drop Function TBillDetail_InClosedPeriod();"
                             "Drop Function TBillDetail_EmptiedWhileClosed()")
            : QStringLiteral("Drop Trigger TBillDetail_ClosedInsert; Drop Trigger TBillDetail_ClosedUpdate;"
                             "Drop Trigger TBillDetail_ClosedDelete"));
    db.exec(QStringLiteral("Drop Table TClosedPeriod; Drop Table TClosingHistory;"
                           "Drop Table TClosingTable; Drop Table TClosingRun;"
                           "Update TSchema Set Version = 2"));
}

// The same as version 1: the seven tables without TSchema.
void MakeVersionOne(TestDatabase& db) {
    MakeVersionTwo(db);
    db.exec(QStringLiteral("Drop Table TSchema"));
}

int Version(DbEngine& db) {
    try {
        return ReadSchemaVersion(db);
    } catch (const EDatabaseError& e) {
        qWarning("%s", qPrintable(e.message()));
        return -1;
    }
}

} // namespace

class TestSchemaVersion : public QObject {
    Q_OBJECT

private slots:
    void schemaCreatesTheListedColumns();
    void olderDatabaseIsBroughtUpToDate_data();
    void olderDatabaseIsBroughtUpToDate();
    void newerDatabaseIsRefusedUntouched();
    void failingStepLeavesTheDatabaseAsItWas();
    void olderBackupIsRestoredUpToDate();
};

// The schema file of the engine under test (db/schema.sql, or
// db/schema-postgresql.sql on a server) makes the tables and columns of the list.
void TestSchemaVersion::schemaCreatesTheListedColumns() {
    TestDatabase db;
    QVERIFY(db.isValid());
    QCOMPARE(DifferencesFromColumnList(*db.dm().engine()), QStringList());
}

void TestSchemaVersion::olderDatabaseIsBroughtUpToDate_data() {
    QTest::addColumn<int>("version");
    QTest::newRow("version 1") << 1;
    QTest::newRow("version 2") << 2;
    QTest::newRow("version 3") << 3;
    QTest::newRow("version 4") << 4;
}

void TestSchemaVersion::olderDatabaseIsBroughtUpToDate() {
    QFETCH(int, version);
    QStringList newest;
    {
        TestDatabase fresh;
        QVERIFY(fresh.isValid());
        QCOMPARE(Version(*fresh.dm().engine()), NewestSchemaVersion());
        newest = Columns(*fresh.dm().engine());
    }
    QVERIFY(newest.join(u'\n').contains(QStringLiteral("tschema|version|"), Qt::CaseInsensitive));

    TestDatabase db;
    QVERIFY(db.isValid());
    if (version == 1)
        MakeVersionOne(db);
    else if (version == 2)
        MakeVersionTwo(db);
    else if (version == 3)
        MakeVersionThree(db);
    else
        MakeVersionFour(db);
    QCOMPARE(Version(*db.dm().engine()), version);
    db.dm().close();

    TDM dm;
    QVERIFY2(dm.Connect(db.databaseText()), qPrintable(dm.lastError()));
    QCOMPARE(Version(*dm.engine()), NewestSchemaVersion());
    QCOMPARE(
        dm.engine()->query(QStringLiteral("Select Count(*) from TSchema")).rows.value(0).value(0).toInt(), 1);
    QCOMPARE(DifferencesFromColumnList(*dm.engine()), QStringList());
    QCOMPARE(Columns(*dm.engine()), newest);
    // The rows it held are still there.
    QCOMPARE(dm.GetDataBySQL(QStringLiteral("Select UserName from TEmployee where Code = 'E1'")),
             QStringLiteral("张三"));
    QCOMPARE(dm.GetDataBySQL(QStringLiteral("Select Count(*) from TBillDetail")), QStringLiteral("1"));
    // A closed period holds its records.
    dm.engine()->execute(QStringLiteral("Insert Into TClosedPeriod (FirstDay, LastDay, RunID) "
                                        "Values ('2026-01-01', '2026-01-31', 1)"));
    try {
        dm.engine()->execute(QStringLiteral("Delete from TBillDetail"));
        QFAIL("a record of a closed period was deleted");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("2026-01-01 至 2026-01-31")), qPrintable(e.message()));
    }
    // Writes are recorded from the step on, the rows before it are not.
    dm.engine()->execute(QStringLiteral("Update TEmployee Set UserName = '张三丰' where Code = 'E1'"));
    const DbRows trail = dm.engine()->query(
        QStringLiteral("Select TableName, Action, ValuesBefore, ValuesAfter from TAudit order by ID"));
    QCOMPARE(trail.rows.size(), 2);
    QCOMPARE(trail.rows[0].value(0).toString(), QStringLiteral("TClosedPeriod"));
    QCOMPARE(trail.rows[1].value(1).toString(), QStringLiteral("update"));
    QVERIFY(trail.rows[1].value(2).toString().contains(QStringLiteral("\"张三\"")));
    QVERIFY(trail.rows[1].value(3).toString().contains(QStringLiteral("\"张三丰\"")));
}

void TestSchemaVersion::newerDatabaseIsRefusedUntouched() {
    TestDatabase db;
    QVERIFY(db.isValid());
    const int newer = NewestSchemaVersion() + 1;
    db.exec(QStringLiteral("Update TSchema Set Version = %1").arg(newer));
    db.dm().close();
    const QByteArray before = State(db);

    QVERIFY(!db.dm().Connect(db.databaseText()));
    QVERIFY(db.dm().schemaRefused());
    const QString message = db.dm().lastError();
    QVERIFY2(message.contains(QString::number(newer)) &&
                 message.contains(QString::number(NewestSchemaVersion())) &&
                 message.contains(QStringLiteral("更新")),
             qPrintable(message));

    // The tools say so and exit with 1; a copy of it is refused too.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    const QList<QPair<QString, QStringList>> runs{
        {QStringLiteral(DB_PROGRAM), {QStringLiteral("check"), QStringLiteral("--db"), db.databaseText()}},
        {QStringLiteral(DB_PROGRAM),
         {QStringLiteral("copy"), QStringLiteral("--from"), db.databaseText(), QStringLiteral("--to"), copy}},
        {QStringLiteral(REPORT_PROGRAM),
         {QStringLiteral("--db"), db.databaseText(), QStringLiteral("--from"), QStringLiteral("2026-01-01"),
          QStringLiteral("--to"), QStringLiteral("2026-01-31")}}};
    for (const auto& [program, args] : runs) {
        QProcess run;
        run.start(program, args);
        QVERIFY(run.waitForFinished(120000));
        QCOMPARE(run.exitCode(), 1);
        const QString said = QString::fromUtf8(run.readAllStandardError());
        QVERIFY2(said.contains(QString::number(newer)) && said.contains(QStringLiteral("更新")),
                 qPrintable(said));
    }
    QVERIFY(!QFile::exists(copy));

    QCOMPARE(State(db), before);
}

void TestSchemaVersion::failingStepLeavesTheDatabaseAsItWas() {
    TestDatabase db;
    QVERIFY(db.isValid());
    MakeVersionOne(db);
    db.dm().close();
    const QByteArray before = State(db);

    // The program's steps, then one that writes and then fails.
    QVector<SchemaStep> steps = SchemaSteps();
    const int failing = NewestSchemaVersion() + 1;
    steps.append({failing,
                  QStringLiteral("试验的一步"),
                  {QStringLiteral("Insert Into TPara (ClientVer) Values ('written')"),
                   QStringLiteral("Insert Into NoSuchTable (A) Values (1)")}});
    QString error;
    std::unique_ptr<DbEngine> engine = OpenDbEngine(db.databaseText(), &error);
    QVERIFY2(engine, qPrintable(error));
    QVERIFY(!BringSchemaUpToDate(*engine, steps, &error));
    QVERIFY2(error.contains(QStringLiteral("第 %1 步").arg(failing)) &&
                 error.contains(QStringLiteral("试验的一步")) &&
                 error.contains(QStringLiteral("nosuchtable"), Qt::CaseInsensitive),
             qPrintable(error));
    QVERIFY(!engine->inTransaction());
    engine.reset();

    QCOMPARE(State(db), before);
}

void TestSchemaVersion::olderBackupIsRestoredUpToDate() {
    TestDatabase db;
    QVERIFY(db.isValid());
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("older.CBK"));
    QString error;
    QVERIFY(MakeSchemaDatabase(chosen, {}, &error));
    {
        const std::unique_ptr<DbEngine> backup = OpenSqliteEngine(chosen, &error);
        QVERIFY2(backup, qPrintable(error));
        backup->executeNativeScript(DropAuditTrail(false) + QStringLiteral(
            "DROP TRIGGER TBillDetail_ClosedInsert; DROP TRIGGER TBillDetail_ClosedUpdate;"
            "DROP TRIGGER TBillDetail_ClosedDelete; DROP TABLE TClosedPeriod; DROP TABLE TClosingHistory;"
            "DROP TABLE TClosingTable; DROP TABLE TClosingRun; DROP TABLE TImportedBill; DROP TABLE TImportBatch;"
            "DROP TABLE TSchema;"));
        backup->execute(QStringLiteral("Insert Into TFunc (FuncCode, FuncName) Values ('07', '出纳')"));
    }
    QVERIFY2(RestoreDatabase(db.dm(), chosen, &error), qPrintable(error));
    QCOMPARE(Version(*db.dm().engine()), NewestSchemaVersion());
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select FuncName from TFunc where FuncCode = '07'")),
             QStringLiteral("出纳"));
}

QTEST_GUILESS_MAIN(TestSchemaVersion)
#include "tst_schemaversion.moc"
