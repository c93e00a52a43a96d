// The data layer: dialect translation, the data module's helpers, datasets and
// commands on a database made from the schema.

#include "common/helpers.h"
#include "data/databasetext.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/dbcopy.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// A PostgreSQL cluster of one test's own, so that its server can be stopped
// and started without touching the server other tests share.
class PrivateServer {
public:
    PrivateServer() {
        if (!QFileInfo(QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl")).isExecutable())
            return;
        m_info = m_dir.filePath(QStringLiteral("server.txt"));
        if (!run(QStringLiteral("start")))
            return;
        QFile info(m_info);
        if (info.open(QIODevice::ReadOnly))
            m_connection = QString::fromUtf8(info.readAll()).trimmed();
    }
    ~PrivateServer() {
        if (!m_connection.isEmpty())
            run(QStringLiteral("stop"));
    }
    bool available() const { return !m_connection.isEmpty(); }
    // A new database holding the schema, named by its connection text.
    QString createDatabase(const QString& name) {
        QString error;
        const std::unique_ptr<DbEngine> admin = OpenPgEngine(m_connection + " dbname=postgres", &error);
        if (!admin)
            return QString();
        admin->executeNativeScript("CREATE DATABASE " + name);
        const QString database = m_connection + " dbname=" + name;
        const std::unique_ptr<DbEngine> db = OpenPgEngine(database, &error);
        db->executeNativeScript(db->schemaScript());
        return database;
    }
    // pg_ctl stop -m fast, as an administrator stops it; and start again.
    bool halt() { return run(QStringLiteral("halt")); }
    bool resume() { return run(QStringLiteral("resume")); }

private:
    bool run(const QString& action) {
        QProcess script;
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(BRIMSOLL_SOURCE_DIR "/tests/support/pgcluster.sh"), action, m_info});
        return script.waitForFinished(120000) && script.exitStatus() == QProcess::NormalExit &&
               script.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_info;
    QString m_connection;
};

qint64 CountRows(TDM& dm, const QString& table) {
    return dm.engine()->query("Select Count(*) from " + table).rows.value(0).value(0).toLongLong();
}

void AddPosition(TDM& dm, const QString& code) {
    dm.engine()->execute(QStringLiteral("Insert into TFunc (FuncCode,FuncName) Values (?,?)"),
                         {code, QStringLiteral("会计")});
}

} // namespace

class TestDataLayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void accessToSqlite_data();
    void accessToSqlite();
    void accessToPostgres_data();
    void accessToPostgres();
    void chooseDatabase_data();
    void chooseDatabase();
    void serverTextsNeverShowTheirPassword();
    void likeAndNullOrderingAsOnTheFile();
    void streamStopsAndTheConnectionGoesOn_data();
    void streamStopsAndTheConnectionGoesOn();
    void connectRefusesMissingAndForeignFiles();
    void connectAcceptsPathWithSpacesAndChinese();
    void getDataBySql();
    void getDataBySqlToItems();
    void datasetReadsTypedFields();
    void datasetSortsLoadedRows();
    void datasetEditsOneTable();
    void postRefusalIsAnErrorAndKeepsEditState();
    void postOfADeletedRowIsAnError_data();
    void postOfADeletedRowIsAnError();
    void positionInUseCannotBeDeleted();
    void boundTextIsStoredAsTyped();
    void dateLiteralsCompareWithStoredDates();
    void serverThatRestartsIsConnectedAgain();
    void transactionCutOffByARestartNeverGoesOnOutsideIt();
    void saveCutOffIsNotWrittenTwice_data();
    void saveCutOffIsNotWrittenTwice();
    void roleOfAServerUserBeforeAndAfterAGrant();
};

void TestDataLayer::accessToSqlite_data() {
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("sqlite");
    QTest::newRow("plain") << "Select * from TFunc"
                           << "Select * from TFunc";
    QTest::newRow("date literals")
        << "Select * from TBillDetail where OcrDate>=#2024-01-01# and OcrDate<#2024-02-01#"
        << "Select * from TBillDetail where OcrDate>='2024-01-01' and OcrDate<'2024-02-01'";
    QTest::newRow("single-digit month and day") << "x>=#2024-1-5#"
                                                << "x>='2024-01-05'";
    QTest::newRow("date with time") << "x<#2024-01-05 7:30:00#"
                                    << "x<'2024-01-05 07:30:00'";
    QTest::newRow("hash inside quoted value")
        << "Select * from T where Desp='#2024-01-01#' and x=#2024-01-02#"
        << "Select * from T where Desp='#2024-01-01#' and x='2024-01-02'";
    QTest::newRow("doubled quote inside value") << "where a='it''s #1#' and d=#2024-03-04#"
                                                << "where a='it''s #1#' and d='2024-03-04'";
    QTest::newRow("bracketed name kept") << "Select [Code] from TEmployee"
                                         << "Select [Code] from TEmployee";
    QTest::newRow("not a date") << "where a=#abc# or b=1"
                                << "where a=#abc# or b=1";
    QTest::newRow("invalid date") << "where a=#2024-02-30#"
                                  << "where a=#2024-02-30#";
    QTest::newRow("lone hash") << "where a='x' #"
                               << "where a='x' #";
    QTest::newRow("unterminated quote") << "where a='x #2024-01-01#"
                                        << "where a='x #2024-01-01#";
}

void TestDataLayer::accessToSqlite() {
    QFETCH(QString, access);
    QFETCH(QString, sqlite);
    QCOMPARE(AccessToSqlite(access), sqlite);
}

void TestDataLayer::accessToPostgres_data() {
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("postgres");
    QTest::newRow("date literals and bracketed names")
        << "Select [Code] from TEmployee where OcrDate>=#2024-1-5# and OcrDate<#2024-02-01 7:30:00#"
        << "Select Code from TEmployee where OcrDate>='2024-01-05' and OcrDate<'2024-02-01 07:30:00'";
    QTest::newRow("quoted text untouched") << "where Desp='#2026-01-01# [x] like ? ifnull' and a=\"Name\""
                                           << "where Desp='#2026-01-01# [x] like ? ifnull' and a=Name";
    QTest::newRow("doubled quote") << "where a='it''s [x]' and b like 'a\\b%'"
                                   << "where a='it''s [x]' and b ILIKE 'a\\\\b%'";
    QTest::newRow("like ignores case, only its pattern doubles backslashes")
        << "where a Not Like '%\\%' and b='\\'"
        << "where a Not ILIKE '%\\\\%' and b='\\'";
    QTest::newRow("bound values numbered") << "update [T] set [A]=?,B=? where ID=?"
                                           << "update T set A=$1,B=$2 where ID=$3";
    QTest::newRow("ifnull") << "Select IfNull(Sum(Total),0) from T"
                            << "Select COALESCE(Sum(Total),0) from T";
    QTest::newRow("null sorts first ascending, last descending")
        << "Select * from T order by A, B Desc, [C] asc"
        << "Select * from T order by A NULLS FIRST, B Desc NULLS LAST, C asc NULLS FIRST";
    QTest::newRow("order by in a subquery and before limit")
        << "Select * from (Select * from T Order By ID Desc) x order by Code limit 5"
        << "Select * from (Select * from T Order By ID Desc NULLS LAST) x order by Code NULLS FIRST limit 5";
    QTest::newRow("function call in an order key") << "order by substr(Code,1,4), ID"
                                                   << "order by substr(Code,1,4) NULLS FIRST, ID NULLS FIRST";
    QTest::newRow("comment kept") << "select 1 -- it's [x] #2024-01-01#\nfrom T"
                                  << "select 1 -- it's [x] #2024-01-01#\nfrom T";
}

void TestDataLayer::accessToPostgres() {
    QFETCH(QString, access);
    QFETCH(QString, postgres);
    QCOMPARE(AccessToPostgres(access), postgres);
}

void TestDataLayer::chooseDatabase_data() {
    QTest::addColumn<QString>("environment"); // BRIMSOLL_DB
    QTest::addColumn<QString>("ini");         // the whole of Brimsoll.ini, none when empty
    QTest::addColumn<QString>("given");       // an explicit choice (--db)
    QTest::addColumn<QString>("chosen");      // "@/" stands for the program directory
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("refused");
    QTest::newRow("nothing configured") << ""
                                        << ""
                                        << ""
                                        << "@/DB/Data.MDB" << false << false;
    QTest::newRow("ini names a file beside the program") << ""
                                                         << "[Database]\nConnection=Other/Data.MDB\n"
                                                         << ""
                                                         << "@/Other/Data.MDB" << false << false;
    QTest::newRow("ini names an absolute file") << ""
                                                << "[Database]\nConnection=/srv/费用/Data.MDB\n"
                                                << ""
                                                << "/srv/费用/Data.MDB" << false << false;
    QTest::newRow("ini keyword string")
        << ""
        << "[General]\nConnection=x.MDB\n[database]\nconnection = host=/run/pg dbname=acme\n"
        << ""
        << "host=/run/pg dbname=acme" << true << false;
    QTest::newRow("ini URI") << ""
                             << "[Database]\nConnection=postgresql://pg.example/acme?sslmode=require\n"
                             << ""
                             << "postgresql://pg.example/acme?sslmode=require" << true << false;
    QTest::newRow("short URI scheme") << "postgres://pg/acme"
                                      << ""
                                      << ""
                                      << "postgres://pg/acme" << true << false;
    QTest::newRow("environment beats ini") << "service=acme"
                                           << "[Database]\nConnection=host=/run/pg dbname=acme\n"
                                           << ""
                                           << "service=acme" << true << false;
    QTest::newRow("explicit beats environment") << "service=acme"
                                                << ""
                                                << "/tmp/x.MDB"
                                                << "/tmp/x.MDB" << false << false;
    QTest::newRow("ini password keyword refused")
        << ""
        << "[Database]\nConnection=host=/run/pg dbname=acme password=geheim\n"
        << ""
        << "" << false << true;
    QTest::newRow("ini URI password refused") << ""
                                              << "[Database]\nConnection=postgresql://clerk:geheim@pg/acme\n"
                                              << ""
                                              << "" << false << true;
}

void TestDataLayer::chooseDatabase() {
    QFETCH(QString, environment);
    QFETCH(QString, ini);
    QFETCH(QString, given);
    QFETCH(QString, chosen);
    QFETCH(bool, server);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString programDir = dir.path() + u'/';
    if (!ini.isEmpty()) {
        QFile file(programDir + QStringLiteral("Brimsoll.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
    }
    if (environment.isEmpty())
        qunsetenv("BRIMSOLL_DB");
    else
        qputenv("BRIMSOLL_DB", environment.toUtf8());
    const DatabaseChoice choice = ChooseDatabase(programDir, given);
    qunsetenv("BRIMSOLL_DB");
    QCOMPARE(choice.database, QString(chosen).replace(QStringLiteral("@/"), programDir));
    QCOMPARE(choice.refused(), refused);
    if (refused) {
        QVERIFY(choice.refusal.contains(QStringLiteral("~/.pgpass")));
        QVERIFY(!choice.refusal.contains(QStringLiteral("geheim")));
    } else {
        QCOMPARE(IsServerDatabaseText(choice.database), server);
    }
}

void TestDataLayer::serverTextsNeverShowTheirPassword() {
    QTemporaryDir dir;
    TDM dm;
    const QString text = "host=" + dir.path() + " dbname=acme user=clerk password=geheim connect_timeout=2";
    QVERIFY(!dm.Connect(text));
    QVERIFY(!dm.isConnected());
    QVERIFY2(!dm.lastError().isEmpty() && !dm.lastError().contains(QStringLiteral("geheim")),
             qPrintable(dm.lastError()));
    QCOMPARE(dm.displayName(), "PostgreSQL acme@" + dir.path());
    QCOMPARE(DatabaseDisplayName(QStringLiteral("postgresql://clerk:geheim@pg.example:5433/acme")),
             QStringLiteral("PostgreSQL acme@pg.example:5433"));
    // A text the client library cannot read still hides what looks like a password.
    QCOMPARE(WithoutPassword(QStringLiteral("bad URI postgresql://clerk:ge heim@x"),
                             QStringLiteral("postgresql://clerk:ge heim@x")),
             QStringLiteral("bad URI postgresql://clerk:******@x"));
}

// LIKE ignores case and takes a backslash literally, and NULL sorts first, on
// both engines.
void TestDataLayer::likeAndNullOrderingAsOnTheFile() {
    TestDatabase db;
    db.exec(QStringLiteral("Insert into TBillDetail (ID,Provider,Total) Values (1,'Acme Ltd',1);"
                           "Insert into TBillDetail (ID,Provider,Total) Values (2,NULL,2);"
                           "Insert into TBillDetail (ID,Provider,Total) Values (3,'a\\b',3);"
                           "Insert into TBillDetail (ID,Provider,Total) Values (4,'ACME',4)"));
    QStringList items;
    db.dm().GetDataBySQLToItems(
        QStringLiteral("Select ID from TBillDetail where Provider Like 'acme%' order by ID"), items, true);
    QCOMPARE(items, (QStringList{"1", "4"}));
    db.dm().GetDataBySQLToItems(QStringLiteral("Select ID from TBillDetail where Provider Like '%\\%'"),
                                items, true);
    QCOMPARE(items, (QStringList{"3"}));
    db.dm().GetDataBySQLToItems(QStringLiteral("Select ID from TBillDetail order by Provider, ID"), items,
                                true);
    QCOMPARE(items,
             (QStringList{"2", "4", "1", "3"})); // NULL first, then byte order: "ACME" < "Acme Ltd" < "a\\b"
    db.dm().GetDataBySQLToItems(QStringLiteral("Select ID from TBillDetail order by Provider desc"), items,
                                true);
    QCOMPARE(items.last(), QStringLiteral("2"));
    // An ID given by hand does not stop the next row from getting a new one.
    TCommand command(*DM);
    command.setCommandText(QStringLiteral("Insert into TBillDetail (Total) Values (5)"));
    QCOMPARE(command.execute(), 1);
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select Max(ID) from TBillDetail")), QStringLiteral("5"));
}

void TestDataLayer::streamStopsAndTheConnectionGoesOn_data() {
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("alone") << false;
    QTest::newRow("in a transaction") << true;
}

// Rows come as text, NULL told apart; a handler that stops the reading by
// throwing leaves the connection (and an open transaction) ready for the next
// statement.
void TestDataLayer::streamStopsAndTheConnectionGoesOn() {
    QFETCH(bool, inTransaction);
    TestDatabase db;
    QStringList rows;
    for (int i = 1; i <= 2000; ++i)
        rows.append(QStringLiteral("(%1,%2.25)")
                        .arg(i % 3 ? QStringLiteral("'E%1'").arg(i) : QStringLiteral("NULL"))
                        .arg(i));
    db.exec("Insert into TBillDetail (EmpID,Total) Values " + rows.join(u','));
    DbEngine& engine = *db.dm().engine();
    if (inTransaction)
        engine.beginTransaction();
    struct Enough {};
    QStringList seen;
    QVERIFY_THROWS_EXCEPTION(
        Enough, engine.stream(QStringLiteral("Select EmpID,Total from TBillDetail order by ID"),
                              [&](const DbRow& row) {
                                  const QByteArrayView emp = row.text(0);
                                  seen.append((row.isNull(0) ? QStringLiteral("NULL")
                                                             : QString::fromUtf8(emp.data(), emp.size())) +
                                              u'=' + QString::number(row.number(1)));
                                  if (seen.size() == 3)
                                      throw Enough();
                              }));
    QCOMPARE(seen, (QStringList{"E1=1.25", "E2=2.25", "NULL=3.25"}));
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select Count(*) from TBillDetail")),
             QStringLiteral("2000"));
    QVERIFY_THROWS_EXCEPTION(
        EDatabaseError, engine.stream(QStringLiteral("Select nothing from nowhere"), [](const DbRow&) {}));
    if (inTransaction)
        engine.rollback(); // the failed statement ends a server's transaction
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select Count(*) from TBillDetail")),
             QStringLiteral("2000"));
}

void TestDataLayer::connectRefusesMissingAndForeignFiles() {
    QTemporaryDir dir;
    TDM dm;
    const QString missing = dir.filePath(QStringLiteral("DB/Data.MDB"));
    QVERIFY(!dm.Connect(missing));
    QVERIFY(!QFile::exists(missing));
    QVERIFY(!dm.isConnected());

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QVERIFY(!dm.Connect(text));
    QVERIFY(!dm.isConnected());
    QCOMPARE(dm.GetDataBySQL(QStringLiteral("Select 1")), QString());
}

void TestDataLayer::connectAcceptsPathWithSpacesAndChinese() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("费用 程序/DB/Data.MDB"));
    QVERIFY(MakeSchemaDatabase(file));
    TDM dm;
    QVERIFY2(dm.Connect(file), qPrintable(dm.lastError()));
    QCOMPARE(dm.GetDataBySQL(QStringLiteral("Select ClientVer from TPara")), QStringLiteral("2026.12.01"));
}

void TestDataLayer::getDataBySql() {
    TestDatabase db;
    PromptScript noPrompts;
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select Max(TypeCode) from TEmpClass")), QString());
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select nonsense from nowhere")), QString());
    db.exec(QStringLiteral(
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','总部','',0);"
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0002','分部','',0)"));
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select Max(TypeCode) from TEmpClass Where ParTypeCode=''")),
             QStringLiteral("0002"));
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select Count(*) from TEmpClass")), QStringLiteral("2"));
}

void TestDataLayer::getDataBySqlToItems() {
    TestDatabase db;
    db.exec(QStringLiteral("Insert into TBillDetail (Provider) Values('乙公司');"
                           "Insert into TBillDetail (Provider) Values(NULL);"
                           "Insert into TBillDetail (Provider) Values('');"
                           "Insert into TBillDetail (Provider) Values('甲公司');"
                           "Insert into TBillDetail (Provider) Values('乙公司')"));
    QStringList items{QStringLiteral("old")};
    db.dm().GetDataBySQLToItems(
        QStringLiteral("Select Distinct Provider from TBillDetail order by Provider desc"), items, true);
    QCOMPARE(items, (QStringList{QStringLiteral("甲公司"),
                                 QStringLiteral("乙公司")})); // in code-point order, descending

    // A failing statement leaves the list exactly as it was, even with the clear flag.
    db.dm().GetDataBySQLToItems(QStringLiteral("Select Provider from Missing"), items, true);
    QCOMPARE(items.size(), 2);
    db.dm().GetDataBySQLToItems(QStringLiteral("Select Provider from TBillDetail where Provider='甲公司'"),
                                items, false);
    QCOMPARE(items.size(), 3);
}

void TestDataLayer::datasetReadsTypedFields() {
    TestDatabase db;
    db.exec(QStringLiteral(
        "Insert into TBillDetail (OcrDate,CustCode,Total,EmpID) Values('2024-03-05 14:30:00','0001',"
        "12.5,NULL)"));
    TDataSet ds(*DM);
    ds.setCommandText(QStringLiteral("Select * from TBillDetail"));
    ds.open();
    QCOMPARE(ds.recordCount(), 1);
    QVERIFY(!ds.eof());
    QCOMPARE(ds.asString(QStringLiteral("custcode")), QStringLiteral("0001")); // names ignore case
    QCOMPARE(ds.asFloat(QStringLiteral("Total")), 12.5);
    QCOMPARE(ds.asDateTime(QStringLiteral("OcrDate")), QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
    QCOMPARE(ds.asString(QStringLiteral("EmpID")), QString());
    QCOMPARE(ds.asInteger(QStringLiteral("EmpID")), 0);
    QCOMPARE(ds.asFloat(QStringLiteral("EmpID")), 0.0);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.asString(QStringLiteral("NoSuchField")));
    ds.next();
    QVERIFY(ds.eof());

    ds.close();
    ds.setCommandText(QStringLiteral("Select * from TBillDetail where 1=0"));
    ds.open();
    QVERIFY(ds.isEmpty());
    QVERIFY(ds.eof());
    ds.setCommandText(QStringLiteral("Select * from Nowhere"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.open());
}

void TestDataLayer::datasetSortsLoadedRows() {
    TestDatabase db;
    db.exec(QStringLiteral("Insert into TBillDetail (EmpName,Total) Values('张三',30);"
                           "Insert into TBillDetail (EmpName,Total) Values('李四',100);"
                           "Insert into TBillDetail (EmpName,Total) Values('王五',4.5);"
                           "Insert into TBillDetail (EmpName,Total) Values(NULL,NULL)"));
    TDataSet ds(*DM);
    ds.setCommandText(QStringLiteral("Select * from TBillDetail order by ID"));
    ds.open();
    auto column = [&ds](const QString& field) {
        QStringList values;
        for (ds.first(); !ds.eof(); ds.next())
            values.append(ds.asString(field));
        return values;
    };
    ds.sort(QStringLiteral("Total"), false); // numerically, not as text
    QCOMPARE(column(QStringLiteral("Total")), (QStringList{"", "4.5", "30", "100"}));
    ds.sort(QStringLiteral("Total"), true);
    QCOMPARE(column(QStringLiteral("Total")), (QStringList{"100", "30", "4.5", ""}));
    ds.sort(QStringLiteral("EmpName"), false); // by pinyin: Li, Wang, Zhang
    QCOMPARE(column(QStringLiteral("EmpName")), (QStringList{"", "李四", "王五", "张三"}));
}

void TestDataLayer::datasetEditsOneTable() {
    TestDatabase db;
    TDataSet ds(*DM);
    ds.setCommandText(QStringLiteral("Select * from TBillDetail Where ID=-1"));
    ds.open();
    QVERIFY(ds.isEmpty());
    ds.append();
    ds.setValue(QStringLiteral("CustCode"), QStringLiteral("0001"));
    ds.setValue(QStringLiteral("Total"), 99.25);
    ds.setValue(QStringLiteral("OcrDate"), QDateTime(QDate(2024, 5, 6), QTime(8, 9, 10)));
    ds.post();
    QCOMPARE(ds.recordCount(), 1);
    const QString id = ds.asString(QStringLiteral("ID"));
    QVERIFY(!id.isEmpty());
    QCOMPARE(db.dm().GetDataBySQL("Select OcrDate from TBillDetail Where ID=" + id),
             QStringLiteral("2024-05-06 08:09:10"));

    TDataSet edit(*DM);
    edit.setCommandText("Select * from TBillDetail Where ID=" + id);
    edit.open();
    edit.edit();
    edit.setValue(QStringLiteral("Total"), 1.5);
    edit.post();
    QCOMPARE(db.dm().GetDataBySQL("Select Total from TBillDetail Where ID=" + id), QStringLiteral("1.5"));
    QCOMPARE(db.dm().GetDataBySQL("Select CustCode from TBillDetail Where ID=" + id), QStringLiteral("0001"));

    edit.deleteRow();
    QVERIFY(edit.isEmpty());
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select Count(*) from TBillDetail")), QStringLiteral("0"));
}

void TestDataLayer::postRefusalIsAnErrorAndKeepsEditState() {
    TestDatabase db;
    db.exec(QStringLiteral("Insert into TFunc (FuncCode,FuncName) Values('ZJL','总经理')"));
    TDataSet ds(*DM);
    ds.setCommandText(QStringLiteral("Select * from TFunc Where ID=-1"));
    ds.open();
    ds.append();
    ds.setValue(QStringLiteral("FuncCode"), QStringLiteral("zjl")); // codes are unique regardless of case
    ds.setValue(QStringLiteral("FuncName"), QStringLiteral("副总经理"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.post());
    QCOMPARE(ds.state(), TDataSet::State::Insert);
    // The caller may change the value and post again: one row is written.
    ds.setValue(QStringLiteral("FuncCode"), QStringLiteral("FZJL"));
    ds.post();
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select Count(*) from TFunc")), QStringLiteral("2"));
}

void TestDataLayer::postOfADeletedRowIsAnError_data() {
    QTest::addColumn<bool>("changed");
    QTest::newRow("with changed fields") << true;
    QTest::newRow("without changes") << false;
}

void TestDataLayer::postOfADeletedRowIsAnError() {
    QFETCH(bool, changed);
    TestDatabase db;
    db.exec(QStringLiteral("Insert into TFunc (FuncCode,FuncName) Values('ZJL','总经理')"));
    TDataSet ds(*DM);
    ds.setCommandText(QStringLiteral("Select * from TFunc Where FuncCode='ZJL'"));
    ds.open();
    ds.edit();
    if (changed)
        ds.setValue(QStringLiteral("FuncName"), QStringLiteral("总经理办公室"));
    // Another program deletes the row before the post.
    db.exec(QStringLiteral("Delete from TFunc"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.post());
    QCOMPARE(ds.state(), TDataSet::State::Edit);
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select Count(*) from TFunc")), QStringLiteral("0"));
}

void TestDataLayer::positionInUseCannotBeDeleted() {
    TestDatabase db;
    db.exec(QStringLiteral("Insert into TFunc (FuncCode,FuncName) Values('KJ','会计');"
                           "Insert into TFunc (FuncCode,FuncName) Values('CN','出纳');"
                           "Insert into TFunc (FuncCode,FuncName) Values('FREE','空闲');"
                           "Insert into TEmployee (Code,UserName,FuncCode) Values('00010001','张三','KJ');"
                           "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values('CN','0001','1')"));
    TDataSet ds(*DM);
    ds.setCommandText(QStringLiteral("Select * from TFunc Order by FuncCode"));
    ds.open();
    for (ds.first(); !ds.eof();) {
        const QString code = ds.asString(QStringLiteral("FuncCode"));
        if (code == QStringLiteral("FREE")) {
            ds.deleteRow();
            continue;
        }
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.deleteRow());
        ds.next();
    }
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select Count(*) from TFunc")), QStringLiteral("2"));
}

void TestDataLayer::boundTextIsStoredAsTyped() {
    TestDatabase db;
    const QString typed = QStringLiteral("O'Neil'); Delete from TEmpClass; -- ? %_\\");
    db.exec(QStringLiteral(
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','总部','',0)"));
    TCommand command(*DM);
    command.setCommandText(QStringLiteral("Update TEmpClass Set TypeName=? Where TypeCode=?"),
                           {typed, "0001"});
    QCOMPARE(command.execute(), 1);
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral("Select TypeCode from TEmpClass Where TypeName=?"), {typed}),
             QStringLiteral("0001"));
    TDataSet found(*DM);
    found.setCommandText(QStringLiteral("Select TypeName from TEmpClass Where TypeName") + LikeClause,
                         {LikeContaining(QStringLiteral("-- ? %_\\"))});
    found.open();
    QCOMPARE(found.recordCount(), 1);
    QCOMPARE(found.asString(0), typed);
    QStringList items;
    db.dm().GetDataBySQLToItems(QStringLiteral("Select TypeName from TEmpClass Where TypeCode=?"), items,
                                true, {"0001"});
    QCOMPARE(items, QStringList{typed});
}

void TestDataLayer::dateLiteralsCompareWithStoredDates() {
    TestDatabase db;
    db.exec(QStringLiteral("Insert into TBillDetail (OcrDate,Total) Values('2024-01-31 23:59:59',1);"
                           "Insert into TBillDetail (OcrDate,Total) Values('2024-02-01 00:00:00',2);"
                           "Insert into TBillDetail (OcrDate,Total) Values('2024-02-29 23:59:59',4);"
                           "Insert into TBillDetail (OcrDate,Total) Values('2024-03-01 00:00:00',8)"));
    QCOMPARE(db.dm().GetDataBySQL(QStringLiteral(
                 "Select Sum(Total) from TBillDetail where OcrDate>=#2024-02-01# and OcrDate<#2024-03-01#")),
             QStringLiteral("6"));
}

// While the server is away every failure says so, naming the server; once it
// is back the next read and the next save work on the same data module.
void TestDataLayer::serverThatRestartsIsConnectedAgain() {
    if (TestDatabase::onServer())
        QSKIP("runs on a server of its own");
    PrivateServer server;
    if (!server.available())
        QSKIP("no PostgreSQL server programs here");
    TDM dm;
    QVERIFY2(dm.Connect(server.createDatabase(QStringLiteral("restarted"))), qPrintable(dm.lastError()));
    RunWriteTransaction([&] { AddPosition(dm, QStringLiteral("F01")); }, dm);

    QVERIFY(server.halt());
    auto verifyLost = [&](const EDatabaseError& e) {
        QVERIFY(dynamic_cast<const EConnectionLost*>(&e));
        QVERIFY2(e.message().contains(dm.displayName()) &&
                     e.message().contains(QStringLiteral("连接已断开")) &&
                     e.message().contains(QStringLiteral("下一次操作时重新连接")),
                 qPrintable(e.message()));
        QCOMPARE(SaveFailureText(e, QStringLiteral("读取本地数据发生错误！")), e.message());
    };
    for (int action = 0; action < 2; ++action) {
        try {
            TDataSet list(dm);
            list.setCommandText(QStringLiteral("Select * from TFunc"));
            list.open();
            QFAIL("a read while the server is away");
        } catch (const EDatabaseError& e) {
            verifyLost(e);
            // A read that only tells whether it worked says the same.
            QCOMPARE(ReadFailureText(QStringLiteral("读取数据出现错误。"), dm), e.message());
        }
        try {
            RunWriteTransaction([&] { AddPosition(dm, QStringLiteral("F02")); }, dm);
            QFAIL("a save while the server is away");
        } catch (const EDatabaseError& e) {
            verifyLost(e);
        }
    }
    QVERIFY(dm.isConnected());
    QVERIFY(!dm.engine()->inTransaction());

    QVERIFY(server.resume());
    QCOMPARE(dm.GetDataBySQL(QStringLiteral("Select FuncCode from TFunc")), QStringLiteral("F01"));
    RunWriteTransaction([&] { AddPosition(dm, QStringLiteral("F02")); }, dm);
    QCOMPARE(CountRows(dm, QStringLiteral("TFunc")), 2);
    QCOMPARE(ReadFailureText(QStringLiteral("读取数据出现错误。"), dm), QStringLiteral("读取数据出现错误。"));
    // The session is set up as at the first connection: a backslash is text.
    QCOMPARE(dm.GetDataBySQL(QStringLiteral("Select 'a\\b'")), QStringLiteral("a\\b"));
}

// A transaction the restart cut off is never continued statement by statement
// outside it: its statements fail until it is rolled back, and what it wrote
// before the restart is gone.
void TestDataLayer::transactionCutOffByARestartNeverGoesOnOutsideIt() {
    if (TestDatabase::onServer())
        QSKIP("runs on a server of its own");
    PrivateServer server;
    if (!server.available())
        QSKIP("no PostgreSQL server programs here");
    TDM dm;
    QVERIFY2(dm.Connect(server.createDatabase(QStringLiteral("cutoff"))), qPrintable(dm.lastError()));
    DbEngine& engine = *dm.engine();
    engine.beginTransaction();
    AddPosition(dm, QStringLiteral("F01"));
    QVERIFY(server.halt());
    QVERIFY(server.resume());
    QVERIFY_THROWS_EXCEPTION(EConnectionLost, AddPosition(dm, QStringLiteral("F02")));
    QVERIFY(engine.inTransaction());
    QVERIFY_THROWS_EXCEPTION(EConnectionLost, AddPosition(dm, QStringLiteral("F03")));
    QVERIFY_THROWS_EXCEPTION(EConnectionLost, engine.commit());
    QVERIFY(!engine.inTransaction());
    QCOMPARE(CountRows(dm, QStringLiteral("TFunc")), 0);
}

void TestDataLayer::saveCutOffIsNotWrittenTwice_data() {
    QTest::addColumn<bool>("atCommit");
    QTest::newRow("lost before the commit") << false;
    QTest::newRow("lost during the commit, not committed") << true;
}

// A save whose connection was lost runs again as a whole on a new connection,
// and its row is written once; a save committed all the same is not run again.
void TestDataLayer::saveCutOffIsNotWrittenTwice() {
    QFETCH(bool, atCommit);
    TestDatabase db;
    if (!TestDatabase::onServer())
        QSKIP("the file's connection is never lost");
    QString error;
    const std::unique_ptr<DbEngine> admin = OpenPgEngine(db.databaseText(), &error);
    QVERIFY2(admin, qPrintable(error));
    // The first save's session ends as it writes or as it commits.
    admin->executeNativeScript(QStringLiteral(
        "CREATE SEQUENCE Attempts; "
        "CREATE FUNCTION EndOnce() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
        "IF nextval('Attempts') = 1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
        "RETURN NULL; END$$"));
    admin->executeNativeScript(
        atCommit ? QStringLiteral("CREATE CONSTRAINT TRIGGER EndOnce AFTER INSERT ON TFunc "
                                  "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION EndOnce()")
                 : QStringLiteral("CREATE TRIGGER EndOnce AFTER INSERT ON TFunc "
                                  "FOR EACH ROW EXECUTE FUNCTION EndOnce()"));
    int runs = 0;
    RunWriteTransaction(
        [&] {
            ++runs;
            AddPosition(db.dm(), QStringLiteral("F01"));
        },
        db.dm());
    QCOMPARE(runs, 2);
    QCOMPARE(CountRows(db.dm(), QStringLiteral("TFunc")), 1);

    // Committed: the server says so after the connection is lost, and the
    // work is not run again.
    DbEngine& engine = *db.dm().engine();
    engine.beginWriteTransaction();
    AddPosition(db.dm(), QStringLiteral("F02"));
    engine.commit();
    const QString pid = db.dm().GetDataBySQL(QStringLiteral("Select pg_backend_pid()"));
    admin->executeNativeScript("SELECT pg_terminate_backend(" + pid + ", 10000)");
    QVERIFY(engine.lastCommitWentThrough());
    QCOMPARE(CountRows(db.dm(), QStringLiteral("TFunc")), 2);
}

// A login granted no role keeps the connection, to read; the database's owner
// is admin. Once a role is granted, connecting again reads it.
void TestDataLayer::roleOfAServerUserBeforeAndAfterAGrant() {
    if (TestDatabase::onServer())
        QSKIP("runs on a server of its own");
    PrivateServer server;
    if (!server.available())
        QSKIP("no PostgreSQL server programs here");
    const QString database = server.createDatabase(QStringLiteral("roles"));
    TDM owner;
    QVERIFY2(owner.Connect(database), qPrintable(owner.lastError()));
    QCOMPARE(owner.access().role, UserRole::Admin);
    owner.engine()->executeNativeScript(
        QStringLiteral("CREATE ROLE reader_test LOGIN; GRANT SELECT ON TFunc TO reader_test"));
    AddPosition(owner, QStringLiteral("F01"));

    TDM reader;
    QVERIFY2(reader.Connect(database + QStringLiteral(" user=reader_test")), qPrintable(reader.lastError()));
    QCOMPARE(reader.access().user, QStringLiteral("reader_test"));
    QCOMPARE(reader.access().role, UserRole::None);
    QCOMPARE(reader.GetDataBySQL(QStringLiteral("Select FuncCode from TFunc")), QStringLiteral("F01"));

    owner.engine()->executeNativeScript(QStringLiteral("GRANT brimsoll_accountant TO reader_test"));
    QVERIFY(reader.reconnect());
    QCOMPARE(reader.access().role, UserRole::Accountant);
}

QTEST_GUILESS_MAIN(TestDataLayer)
#include "tst_datalayer.moc"
