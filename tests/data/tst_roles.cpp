// Who may do what on a server, and the trail of who did what, on both engines.

#include "data/datamodule.h"
#include "data/roles.h"
#include "support/testsupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

ProgramRun Db(const QString& database, QStringList args) {
    return RunProgram(QStringLiteral(DB_PROGRAM), args << QStringLiteral("--db") << database);
}

// The test database's connection as another login of the server.
QString As(const TestDatabase& db, const QString& login) {
    return db.databaseText() + QStringLiteral(" user=") + login;
}

// One statement in psql as login: empty when it ran, else psql's complaint.
QString Psql(const TestDatabase& db, const QString& login, const QString& sql) {
    const ProgramRun run =
        RunProgram(QStringLiteral("psql"), {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-c", sql, As(db, login)});
    return run.exitCode == 0 ? QString() : run.err + QStringLiteral(" (failed)");
}

// Who did what to which table, in the order it was done, one line each.
QStringList Trail(TDM& dm) {
    QStringList lines;
    for (const QVector<QVariant>& row :
         dm.engine()->query(QStringLiteral("Select ActedBy, TableName, Action from TAudit order by ID")).rows)
        lines.append(QStringLiteral("%1 %2 %3").arg(row[0].toString(), row[1].toString(), row[2].toString()));
    return lines;
}

void Organisation(TestDatabase& db) {
    db.exec(
        "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','办公费','',0);"
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','财务部','',0);"
        "Insert into TFunc (FuncCode,FuncName) Values ('01','会计');"
        "Insert into TEmployee (Code,UserName,TypeCode,FuncCode,ZZStu) Values ('E1','张三','0001','01',1);"
        "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('01','0001','[金额]')");
}

} // namespace

class TestRoles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void trailRecordsEveryWriteAndKeepsItsRows();
    void fileWritesCarryTheProgramsUser();
    void serverEnforcesTheRoles();
};

// Inserts, changes and deletes are recorded with the values before and after;
// nobody changes or deletes a row of the trail.
void TestRoles::trailRecordsEveryWriteAndKeepsItsRows() {
    TestDatabase db;
    QVERIFY(db.isValid());
    DbEngine& engine = *db.dm().engine();
    qint64 id = 0;
    engine.execute(QStringLiteral("Insert into TBillDetail (OcrDate, CustCode, Total, Desp) "
                                  "Values ('2026-03-02 10:00:00', '0001', 12.5, '出租车')"),
                   {}, &id);
    engine.execute(QStringLiteral("Update TBillDetail Set Total = 20 where ID = ?"), {id});
    engine.execute(QStringLiteral("Delete from TBillDetail where ID = ?"), {id});
    const DbRows rows = engine.query(
        QStringLiteral("Select Action, RecordID, ValuesBefore, ValuesAfter from TAudit where TableName = "
                       "'TBillDetail' order by ID"));
    QCOMPARE(rows.rows.size(), 3);
    const QStringList actions{"insert", "update", "delete"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows.rows[i].value(0).toString(), actions[i]);
        QCOMPARE(rows.rows[i].value(1).toLongLong(), id);
    }
    QVERIFY(rows.rows[0].value(2).isNull());
    QVERIFY2(rows.rows[0].value(3).toString().contains(QStringLiteral("出租车")),
             qPrintable(rows.rows[0].value(3).toString()));
    QVERIFY(rows.rows[1].value(2).toString().contains(QStringLiteral("12.5")));
    QVERIFY(rows.rows[1].value(3).toString().contains(QStringLiteral("20")));
    QVERIFY(rows.rows[2].value(3).isNull());

    for (const QString& sql :
         {QStringLiteral("Update TAudit Set ActedBy = 'x'"), QStringLiteral("Delete from TAudit")}) {
        try {
            engine.execute(sql);
            QFAIL(qPrintable(sql + QStringLiteral(" changed the trail")));
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("操作记录不能修改或删除")), qPrintable(e.message()));
        }
    }
    QCOMPARE(engine.query(QStringLiteral("Select Count(*) from TAudit")).rows[0][0].toInt(), 3);
}

// On the file the trail names the operating-system user of a program of the
// system; another program's write is recorded without a name.
void TestRoles::fileWritesCarryTheProgramsUser() {
    if (TestDatabase::onServer())
        QSKIP("the file's own way of naming the user");
    TestDatabase db;
    QVERIFY(db.isValid());
    Organisation(db);
    QTemporaryDir dir;
    const QString csv = WriteTestFile(dir, QStringLiteral("expenses.csv"),
                                      "金额,发生日期,费用类别,部门\n12.50,2026-03-02,办公费,财务部\n"
                                      "7.00,2026-03-03,办公费,财务部\n");
    const ProgramRun import = Db(db.databaseFile(), {"import", "--expenses", csv});
    QVERIFY2(import.exitCode == 0, qPrintable(import.err));
    const ProgramRun shell = RunProgram(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                                        {db.databaseFile(), "Update TFunc Set FuncName = '出纳'"});
    QVERIFY2(shell.exitCode == 0, qPrintable(shell.err));
    const QStringList trail = Trail(db.dm());
    const QString user = OsUserName();
    QVERIFY2(trail.contains(user + QStringLiteral(" TBillDetail insert")), qPrintable(trail.join(u'\n')));
    QCOMPARE(trail.count(user + QStringLiteral(" TBillDetail insert")), 2);
    QCOMPARE(trail.last(), QStringLiteral(" TFunc update"));
    // The file holds no name once the programs are done.
    QCOMPARE(
        db.dm().GetDataBySQL(QStringLiteral("Select Count(*) from TAuditUser where UserName is not null")),
        QStringLiteral("0"));
}

// A clerk enters expenses but keeps no rules; an accountant keeps the rules
// and closes periods; neither touches the trail, which names them both.
void TestRoles::serverEnforcesTheRoles() {
    if (!TestDatabase::onServer())
        QSKIP("roles are the server's");
    TestDatabase db;
    QVERIFY(db.isValid());
    Organisation(db);
    const QString number = QString::number(QCoreApplication::applicationPid());
    const QString clerk = QStringLiteral("clerk_") + number;
    const QString accountant = QStringLiteral("accountant_") + number;
    ProgramRun run = Db(db.databaseText(), {"grant", "clerk", clerk});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    run = Db(db.databaseText(), {"grant", "accountant", accountant});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    const QString insert = QStringLiteral("Insert into TBillDetail (OcrDate, CustCode, DepartCode, Total) "
                                          "Values ('2026-03-02 10:00:00', '0001', "
                                          "'0001', 30)");
    const QString formula = QStringLiteral("Update TFormula Set Formula = '[金额]*2'");
    struct Act {
        QString sql;
        bool clerkMay;
        bool accountantMay;
    };
    const QVector<Act> acts{
        {insert, true, true},
        {formula, false, true},
        {QStringLiteral("Delete from TEmpClass"), false, true},
        {QStringLiteral("Update TPara Set ClientVer = '2030.01.01'"), false, false},
        {QStringLiteral("Update TAudit Set ActedBy = 'x'"), false, false},
        {QStringLiteral("Delete from TAudit"), false, false},
        {QStringLiteral(
             "Insert into TAudit (ActedAt, TableName, Action) Values ('2026-01-01', 'TFunc', 'x')"),
         false, false},
    };
    for (const Act& act : acts) {
        QVERIFY2(Psql(db, clerk, act.sql).isEmpty() == act.clerkMay, qPrintable(clerk + u' ' + act.sql));
        const QString refusal = Psql(db, accountant, act.sql);
        QVERIFY2(refusal.isEmpty() == act.accountantMay,
                 qPrintable(accountant + u' ' + act.sql + u' ' + refusal));
    }

    // Closing a period is the accountant's; the clerk is told the role it needs.
    const QStringList close{"close", "--from", "2026-03-01", "--to", "2026-03-31", "--accept-failures"};
    run = Db(As(db, clerk), close);
    QVERIFY2(run.exitCode == 1 && run.err.contains(QStringLiteral("需要“会计”角色")), qPrintable(run.err));
    run = Db(As(db, accountant), close);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    const QStringList trail = Trail(db.dm());
    for (const QString& line :
         {clerk + QStringLiteral(" TBillDetail insert"), accountant + QStringLiteral(" TFormula update"),
          accountant + QStringLiteral(" TClosedPeriod insert")})
        QVERIFY2(trail.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + trail.join(u'\n')));
    QVERIFY(!trail.join(u'\n').contains(clerk + QStringLiteral(" TFormula")));

    // The programs learn the role from the server.
    for (const auto& [login, role] :
         {std::pair{clerk, UserRole::Clerk}, std::pair{accountant, UserRole::Accountant}}) {
        TDM dm;
        QVERIFY2(dm.Connect(As(db, login)), qPrintable(dm.lastError()));
        const SessionAccess access = ReadSessionAccess(*dm.engine());
        QCOMPARE(access.user, login);
        QCOMPARE(int(access.role), int(role));
    }
    QCOMPARE(int(ReadSessionAccess(*db.dm().engine()).role), int(UserRole::Admin));

    // A role taken back while the program is connected: the server's refusal
    // names the role needed.
    TDM stale;
    QVERIFY2(stale.Connect(As(db, accountant)), qPrintable(stale.lastError()));
    run = Db(db.databaseText(), {"revoke", "accountant", accountant});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    try {
        stale.engine()->execute(formula);
        QFAIL("a revoked accountant changed a formula");
    } catch (const EPermissionDenied& e) {
        QVERIFY2(e.message().contains(QStringLiteral("需要“会计”角色（brimsoll_accountant）")),
                 qPrintable(e.message()));
    }

    // Taken back, the clerk enters nothing more.
    run = Db(db.databaseText(), {"revoke", "clerk", clerk});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(!Psql(db, clerk, insert).isEmpty());
}

QTEST_GUILESS_MAIN(TestRoles)
#include "tst_roles.moc"
