// Schema versions: an older database is brought up to date when a program
// opens it, a newer one is refused untouched, a failing step changes nothing.

#include "app/backup.h"
#include "app/datamodule.h"
#include "app/dbcopy.h"
#include "app/schemaversion.h"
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
    // Table names are lowered and sorted, so lists whose engines spell or order names differently
    // still compare equal.
    QStringList tables = db.tableNames();
    for (QString& table : tables)
        table = table.toLower();
    // SQLite creates sqlite_sequence by itself, so it is left out of the comparison.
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

// What a test compares to tell that a database was not changed: the file's
// bytes, or on a server its columns and every row of its tables (read through
// a connection that brings nothing up to date).
QByteArray State(const TestDatabase& db) {
    if (!TestDatabase::onServer()) {
        QFile file(db.databaseFile());
        // A file that cannot be opened yields a marker instead of empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    QString error;
    const std::unique_ptr<DbEngine> engine = OpenDbEngine(db.databaseText(), &error);
    // A failed connection makes the error text the state, so it shows up in the comparison.
    if (!engine)
        return error.toUtf8();
    QStringList lines = Columns(*engine);
    // A table that does not exist, such as TSchema in a version-1 database, adds its error message
    // instead of rows. Its absence, or its later creation, therefore counts as part of the state.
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

// Turns the test database into one of version 1 (the seven tables without
// TSchema) holding a few rows.
void MakeVersionOne(TestDatabase& db) {
    db.exec(QStringLiteral("Drop Table TSchema;"
                           "Insert Into TFunc (FuncCode, FuncName) Values ('01', '会计');"
                           "Insert Into TEmployee (Code, UserName, FuncCode) Values ('E1', '张三', '01');"
                           "Insert Into TBillDetail (OcrDate, CustCode, EmpID, Total) "
                           "Values ('2026-01-05 00:00:00', '0001', 'E1', 12.5)"));
}

int Version(DbEngine& db) {
    try {
        // An error becomes -1 with a warning, so QCOMPARE reports a wrong value instead of an
        // exception escaping the test.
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
    void olderDatabaseIsBroughtUpToDate();
    void newerDatabaseIsRefusedUntouched();
    void failingStepLeavesTheDatabaseAsItWas();
    void olderBackupIsRestoredUpToDate();
};

void TestSchemaVersion::olderDatabaseIsBroughtUpToDate() {
    QStringList newest;
    {
        // The block destroys the fresh database before the old one is made. Its columns are the
        // reference that the upgraded database must match exactly.
        TestDatabase fresh;
        QVERIFY(fresh.isValid());
        QCOMPARE(Version(*fresh.dm().engine()), NewestSchemaVersion());
        newest = Columns(*fresh.dm().engine());
    }
    // Guards the reference: it must hold TSchema's version column.
    QVERIFY(newest.join(u'\n').contains(QStringLiteral("tschema|version|"), Qt::CaseInsensitive));

    TestDatabase db;
    QVERIFY(db.isValid());
    MakeVersionOne(db);
    QCOMPARE(Version(*db.dm().engine()), 1);
    // The database is closed so that the new TDM's Connect opens it again and brings it up to
    // date.
    db.dm().close();

    TDM dm;
    QVERIFY2(dm.Connect(db.databaseText()), qPrintable(dm.lastError()));
    QCOMPARE(Version(*dm.engine()), NewestSchemaVersion());
    // The upgraded schema keeps exactly one version row.
    QCOMPARE(
        dm.engine()->query(QStringLiteral("Select Count(*) from TSchema")).rows.value(0).value(0).toInt(), 1);
    QCOMPARE(Columns(*dm.engine()), newest);
    // The rows it held are still there.
    QCOMPARE(dm.GetDataBySQL(QStringLiteral("Select UserName from TEmployee where Code = 'E1'")),
             QStringLiteral("张三"));
    QCOMPARE(dm.GetDataBySQL(QStringLiteral("Select Count(*) from TBillDetail")), QStringLiteral("1"));
}

void TestSchemaVersion::newerDatabaseIsRefusedUntouched() {
    TestDatabase db;
    QVERIFY(db.isValid());
    // One step past the newest version the program knows.
    const int newer = NewestSchemaVersion() + 1;
    db.exec(QStringLiteral("Update TSchema Set Version = %1").arg(newer));
    db.dm().close();
    // Taken after closing, so the snapshot covers what was written.
    const QByteArray before = State(db);

    // Connect fails, and schemaRefused tells this refusal apart from other failures. The message
    // must name both versions and 更新.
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
    // Each tool runs as its own process on the newer database: a check, a copy into the temporary
    // directory and a report for a month. Each must exit with 1 and say the version and 更新 on
    // stderr.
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
        // Waits up to 120000 ms, two minutes, for each run.
        QVERIFY(run.waitForFinished(120000));
        QCOMPARE(run.exitCode(), 1);
        const QString said = QString::fromUtf8(run.readAllStandardError());
        QVERIFY2(said.contains(QString::number(newer)) && said.contains(QStringLiteral("更新")),
                 qPrintable(said));
    }
    // The refused copy must leave no file behind.
    QVERIFY(!QFile::exists(copy));

    // After the program and all three tools, the database is byte for byte, or row for row, as it
    // was.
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
    // Numbered one past the newest version, so it runs after all the real steps. Its first
    // statement succeeds and writes a TPara row; its second fails on a table that does not exist.
    const int failing = NewestSchemaVersion() + 1;
    steps.append({failing,
                  QStringLiteral("试验的一步"),
                  {QStringLiteral("Insert Into TPara (ClientVer) Values ('written')"),
                   QStringLiteral("Insert Into NoSuchTable (A) Values (1)")}});
    QString error;
    std::unique_ptr<DbEngine> engine = OpenDbEngine(db.databaseText(), &error);
    QVERIFY2(engine, qPrintable(error));
    // The upgrade must fail with an error that names the step's number, its title and the missing
    // table.
    QVERIFY(!BringSchemaUpToDate(*engine, steps, &error));
    QVERIFY2(error.contains(QStringLiteral("第 %1 步").arg(failing)) &&
                 error.contains(QStringLiteral("试验的一步")) &&
                 error.contains(QStringLiteral("nosuchtable"), Qt::CaseInsensitive),
             qPrintable(error));
    // No transaction may be left open; the engine is destroyed before the state is read.
    QVERIFY(!engine->inTransaction());
    engine.reset();

    // Matching the version-1 snapshot shows that the real steps run before the failure were undone
    // too, not only the failing one.
    QCOMPARE(State(db), before);
}

void TestSchemaVersion::olderBackupIsRestoredUpToDate() {
    TestDatabase db;
    QVERIFY(db.isValid());
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("older.CBK"));
    QString error;
    // The backup is first made with the schema, then TSchema is dropped so it reads as an older
    // version. The block closes the backup before it is restored.
    QVERIFY(MakeSchemaDatabase(chosen, {}, &error));
    {
        const std::unique_ptr<DbEngine> backup = OpenSqliteEngine(chosen, &error);
        QVERIFY2(backup, qPrintable(error));
        backup->executeNativeScript(QStringLiteral("DROP TABLE TSchema"));
        backup->execute(QStringLiteral("Insert Into TFunc (FuncCode, FuncName) Values ('07', '出纳')"));
    }
    // Restoring must bring the backup up to date and keep the row written into it.
    QVERIFY2(RestoreDatabase(db.dm(), chosen, &error), qPrintable(error));
    QCOMPARE(Version(*db.dm().engine()), NewestSchemaVersion());
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select FuncName from TFunc where FuncCode = '07'")),
             QStringLiteral("出纳"));
}

// No GUI is needed, so a QCoreApplication drives the tests.
QTEST_GUILESS_MAIN(TestSchemaVersion)
#include "tst_schemaversion.moc"
