// The audit trail as the user reads it: the rows each filter picks, an act's
// values before and after lined up, the 操作记录 window and the history of one
// record, the 历史 button of the expense list, and brimsoll-db audit. The
// trail is written by the database's triggers as the records are written.

#include "audit/auditrules.h"
#include "audit/auditwindow.h"
#include "bills/expensequerywindow.h"
#include "common/openwindow.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/roles.h"
#include "shell/mainwindow.h"
#include "support/testsupport.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// The records whose writes the trail holds.
struct Written {
    // Ids returned by the inserts; 0 until WriteRecords sets them.
    qint64 department = 0;
    qint64 first = 0;  // inserted, then changed
    qint64 second = 0; // inserted, then deleted
};

// Holds quotes and a comma, so tests can see the value survive JSON escaping in the trail and CSV
// quoting in the tool's output.
const QString Said = QStringLiteral("他说\"好\",行");

// Runs one statement on the global DM and returns the new record's id.
qint64 Insert(const QString& sql, const QVariantList& values) {
    TCommand command(*DM);
    command.setCommandText(sql, values);
    return command.insert();
}

void Execute(const QString& sql, const QVariantList& values) {
    TCommand command(*DM);
    command.setCommandText(sql, values);
    command.execute();
}

// A department and two expenses of today written, the first changed and the
// second deleted, each in a transaction of its own as the windows write.
Written WriteRecords() {
    Written w;
    // Today's date at midnight in the stored timestamp form, so filters on today pick these bills.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    const QString bill =
        QStringLiteral("Insert into TBillDetail (OcrDate,CustCode,CustName,DepartCode,DepartName,"
                       "Total,ContractNo,Provider,Desp) Values(?,'0001','管理费用','0001','总部',?,"
                       "'HT-1','东方公司',?)");
    // One transaction per write gives five trail rows, in this order: department insert, first
    // insert, second insert, first update, second delete. eachFilterNarrowsTheRows expects them
    // newest first.
    RunWriteTransaction(
        [&] {
            w.department =
                Insert(QStringLiteral("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) "
                                      "Values('0001','总部','',0)"),
                       {});
        },
        *DM);
    RunWriteTransaction([&] { w.first = Insert(bill, {today, 12.5, Said}); }, *DM);
    // The second bill has an empty Desp and a total of 3.
    RunWriteTransaction([&] { w.second = Insert(bill, {today, 3, QString()}); }, *DM);
    RunWriteTransaction(
        [&] {
            // Total goes from 12.5 to 20 and Desp to 改; the other fields are untouched, so the
            // update shows exactly two changed values.
            Execute(QStringLiteral("Update TBillDetail Set Total=?, Desp=? where ID=?"),
                    {20, QStringLiteral("改"), w.first});
        },
        *DM);
    RunWriteTransaction([&] { Execute(QStringLiteral("Delete from TBillDetail where ID=?"), {w.second}); },
                        *DM);
    return w;
}

// "table record action" of each row the filter picks, newest first.
QStringList Listed(const AuditFilter& filter) {
    QStringList rows;
    // ReadAuditTrail calls the lambda once for each entry the filter picks, in the order it reads
    // them.
    ReadAuditTrail(*DM, filter, [&](const AuditEntry& entry) {
        rows.append(QStringLiteral("%1 %2 %3").arg(entry.table, entry.recordId.toString(), entry.action));
    });
    return rows;
}

QString Row(const QString& table, qint64 id, const char* action) {
    // The id goes through its own arg call, so it prints as an integer and matches the line Listed
    // builds.
    return QStringLiteral("%1 %2 %3").arg(table).arg(id).arg(QLatin1String(action));
}

// "field|before|after", with "|*" after a changed one.
QStringList Rendered(const QVector<AuditValueLine>& lines) {
    QStringList rendered;
    for (const AuditValueLine& line : lines)
        rendered.append(QStringList{line.field, line.before, line.after}.join(u'|') +
                        (line.changed ? QStringLiteral("|*") : QString()));
    return rendered;
}

// The records of RFC 4180 text, each a list of its fields.
QList<QStringList> ParseCsv(const QString& text) {
    // A small state machine over the characters. Example: a,"b ""c"",d" followed by a line break
    // gives the record {a, b "c",d}.
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote adds one quote and skips the second; a single quote
            // ends the quoting.
            if (c != u'"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else
                quoted = false;
        } else if (c == u'"') {
            // A quote outside quoting starts it, wherever it stands in the field.
            quoted = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
        } else if (c == u'\n') {
            fields.append(field);
            field.clear();
            records.append(fields);
            fields.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    return records;
}

template <class Window> Window* Newest() {
    // The last visible top-level widget of that type in the application's list; nullptr when there
    // is none.
    Window* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(w); window && window->isVisible())
            found = window;
    return found;
}

// The line of the values grid for field; -1 when there is none.
int ValueLine(const QTableWidget* grid, const QString& field) {
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->text() == field)
            return r;
    return -1;
}

void Choose(DataGrid* grid, int row) {
    grid->setCurrentIndex(grid->model()->index(row, 0));
}

} // namespace

class TestAudit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void eachFilterNarrowsTheRows();
    void valuesLineUpAndChangesStandOut();
    void windowShowsOneRecordsHistorySideBySide();
    void historyButtonOfTheExpenseList();
    void toolWritesTheTrailAsCsv();
};

void TestAudit::cleanup() {
    // Runs after each test: closes the audit and expense windows, then delivers their deferred
    // deletes so none outlives the test's database.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<AuditWindow*>(w) || qobject_cast<ExpenseQueryWindow*>(w))
            CloseChildWindow(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestAudit::eachFilterNarrowsTheRows() {
    TestDatabase db;
    QVERIFY(db.isValid());
    const Written w = WriteRecords();
    // The session's user, the one the trail records for each write.
    const QString user = ReadSessionAccess(*DM->engine()).user;
    const QDate today = QDate::currentDate();
    // The five writes, newest first; bills is the same list without the department row.
    const QStringList all{Row("TBillDetail", w.second, "delete"), Row("TBillDetail", w.first, "update"),
                          Row("TBillDetail", w.second, "insert"), Row("TBillDetail", w.first, "insert"),
                          Row("TEmpClass", w.department, "insert")};
    const QStringList bills = all.mid(0, 4);

    // The filter's fields are given in order: from, to, user, table, record.
    struct Case {
        const char* name;
        AuditFilter filter;
        QStringList rows;
    };
    const QVector<Case> cases{
        {"none", {}, all},
        {"today", {today, today, {}, {}, {}}, all},
        {"until yesterday", {{}, today.addDays(-1), {}, {}, {}}, {}},
        {"from tomorrow", {today.addDays(1), {}, {}, {}, {}}, {}},
        {"the user", {{}, {}, user, {}, {}}, all},
        {"another user", {{}, {}, QStringLiteral("无此用户"), {}, {}}, {}},
        {"table", {{}, {}, {}, QStringLiteral("TBillDetail"), {}}, bills},
        {"table in lower case", {{}, {}, {}, QStringLiteral("tbilldetail"), {}}, bills},
        {"table by its title", {{}, {}, {}, QStringLiteral("费用明细"), {}}, bills},
        {"record",
         {{}, {}, {}, QStringLiteral("TBillDetail"), w.first},
         {Row("TBillDetail", w.first, "update"), Row("TBillDetail", w.first, "insert")}},
        {"record of another table", {{}, {}, {}, QStringLiteral("TEmpClass"), w.second}, {}},
        {"user and record",
         {{}, {}, user, QStringLiteral("TBillDetail"), w.second},
         {Row("TBillDetail", w.second, "delete"), Row("TBillDetail", w.second, "insert")}},
    };
    // On failure the message shows the rows actually listed, joined by ';'.
    for (const Case& c : cases)
        QVERIFY2(Listed(c.filter) == c.rows, qPrintable(QStringLiteral("%1: %2").arg(
                                                 QLatin1String(c.name), Listed(c.filter).join(u';'))));

    // The change as the engine recorded it, its keys in its own case.
    AuditFilter record;
    record.table = QStringLiteral("TBillDetail");
    record.recordId = w.first;
    AuditEntry change;
    // Keeps the update from the first bill's history of two entries.
    ReadAuditTrail(*DM, record, [&](const AuditEntry& entry) {
        if (entry.action == QStringLiteral("update"))
            change = entry;
    });
    QCOMPARE(change.actedBy, user);
    const QStringList lines =
        Rendered(AuditValueLines(change.table, change.valuesBefore, change.valuesAfter));
    // The ID line comes first with the same value on both sides and no star. Totals show two
    // decimals, and the untouched Provider appears on both sides unstarred.
    QCOMPARE(lines.value(0), QStringLiteral("ID|%1|%1").arg(w.first));
    QVERIFY2(lines.contains(QStringLiteral("Total|12.50|20.00|*")), qPrintable(lines.join(u';')));
    QVERIFY2(lines.contains(QStringLiteral("Desp|%1|改|*").arg(Said)), qPrintable(lines.join(u';')));
    QVERIFY2(lines.contains(QStringLiteral("Provider|东方公司|东方公司")), qPrintable(lines.join(u';')));
    QCOMPARE(lines.filter(QStringLiteral("|*")).size(), 2);
}

void TestAudit::valuesLineUpAndChangesStandOut() {
    struct Case {
        const char* name;
        QString table;
        QString before;
        QString after;
        QStringList lines;
    };
    // Keys are matched to the schema's spelling whatever their case, and unknown keys such as zz
    // keep their own spelling. Amounts compare as numbers, so 12.5 and 12.50, or 12 and 12.0, are
    // not a change. Empty JSON stands for no values: an insert has no before, a delete no after,
    // and nothing is starred. A null before with a value after, as Extra shows, counts as a
    // change.
    const QVector<Case> cases{
        {"a change, keys as the schema spells them",
         "TBillDetail",
         R"({"Desp":"a","Extra":null,"ID":7,"OcrDate":"2026-01-05 00:00:00","Total":12.5})",
         R"({"Desp":"b","Extra":"x","ID":7,"OcrDate":"2026-01-05 00:00:00","Total":20})",
         {"ID|7|7", "OcrDate|2026-01-05 00:00:00|2026-01-05 00:00:00", "Total|12.50|20.00|*", "Desp|a|b|*",
          "Extra||x|*"}},
        {"a change, keys in lower case",
         "TBillDetail",
         R"({"desp":"a","id":7,"ocrdate":"2026-01-05 00:00:00","total":12.5,"zz":1})",
         R"({"desp":"a","id":7,"ocrdate":"2026-01-06 00:00:00","total":12.50,"zz":2})",
         {"ID|7|7", "OcrDate|2026-01-05 00:00:00|2026-01-06 00:00:00|*", "Total|12.50|12.50", "Desp|a|a",
          "zz|1|2|*"}},
        {"the same amount written as a whole number",
         "TBillDetail",
         R"({"Total":12})",
         R"({"total":12.0})",
         {"Total|12.00|12.00"}},
        {"an insert",
         "TEmpClass",
         "",
         R"({"TypeCode":"0001","ID":3,"nLeveal":0})",
         {"ID||3", "TypeCode||0001", "nLeveal||0"}},
        {"a delete",
         "TFunc",
         R"({"id":4,"funcname":"经理","funccode":"01"})",
         "",
         {"ID|4|", "FuncCode|01|", "FuncName|经理|"}},
        {"an act on the whole database",
         "",
         "",
         R"({"file":"Data.MDB","rows":12})",
         {"file||Data.MDB", "rows||12"}},
    };
    // On failure the message shows the lines actually rendered.
    for (const Case& c : cases)
        QVERIFY2(
            Rendered(AuditValueLines(c.table, c.before, c.after)) == c.lines,
            qPrintable(QStringLiteral("%1: %2").arg(
                QLatin1String(c.name), Rendered(AuditValueLines(c.table, c.before, c.after)).join(u';'))));
}

void TestAudit::windowShowsOneRecordsHistorySideBySide() {
    TestDatabase db;
    QVERIFY(db.isValid());
    const Written w = WriteRecords();
    const QString user = ReadSessionAccess(*DM->engine()).user;
    PromptScript prompts;

    // The window opens filtered to the table, shown by its title, and the record. Grid columns are
    // time, user, table title, record and action, newest first.
    AuditWindow* window = ShowRecordHistory(QStringLiteral("TBillDetail"), w.first);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("操作记录"));
    QCOMPARE(window->tableBox->currentText(), QStringLiteral("费用明细"));
    QCOMPARE(window->recordBox->text(), QString::number(w.first));
    DataGrid* grid = window->auditGrid;
    QCOMPARE(grid->model()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(grid->cellText(row, 1), user);
        QCOMPARE(grid->cellText(row, 2), QStringLiteral("费用明细"));
        QCOMPARE(grid->cellText(row, 3), QString::number(w.first));
        QVERIFY(
            grid->cellText(row, 0).startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd "))));
    }
    QCOMPARE(grid->cellText(0, 4), QStringLiteral("修改"));
    QCOMPARE(grid->cellText(1, 4), QStringLiteral("增加"));

    // The newest act is chosen: its values side by side, the changed ones bold.
    const QTableWidget* values = window->valuesGrid;
    // Column 1 of the values grid holds the values before and column 2 those after; only changed
    // values after are bold.
    QCOMPARE(values->horizontalHeaderItem(1)->text(), QStringLiteral("修改前"));
    const int total = ValueLine(values, QStringLiteral("Total"));
    QVERIFY(total >= 0);
    QCOMPARE(values->item(total, 1)->text(), QStringLiteral("12.50"));
    QCOMPARE(values->item(total, 2)->text(), QStringLiteral("20.00"));
    QVERIFY(values->item(total, 2)->font().bold());
    QVERIFY(!values->item(ValueLine(values, QStringLiteral("ContractNo")), 2)->font().bold());

    // Choosing the insert shows nothing before it.
    Choose(grid, 1);
    QCOMPARE(values->item(ValueLine(values, QStringLiteral("Total")), 1)->text(), QString());
    QCOMPARE(values->item(ValueLine(values, QStringLiteral("Total")), 2)->text(), QStringLiteral("12.50"));
    QCOMPARE(values->item(ValueLine(values, QStringLiteral("Desp")), 2)->text(), Said);

    // Every table again, then a date that is none.
    window->tableBox->setCurrentIndex(0);
    window->recordBox->clear();
    QTest::mouseClick(window->queryButton, Qt::LeftButton);
    QCOMPARE(grid->model()->rowCount(), 5);
    QCOMPARE(grid->cellText(4, 2), QStringLiteral("部门"));
    // A date that cannot be read: the prompt is expected, runQuery returns false and the grid
    // keeps its five rows.
    window->periodStart->setText(QStringLiteral("13.45"));
    prompts.expectMessage(QStringLiteral("“13.45”不是有效的日期，请重新输入！"));
    QVERIFY(!window->runQuery());
    QCOMPARE(grid->model()->rowCount(), 5);
    prompts.verifyDone();

    // The main window's command opens the whole trail among its child windows.
    MainWindow main;
    // The command opens an AuditWindow as the active MDI child, listing all five acts unfiltered.
    main.action(QStringLiteral("openAuditTrailAction"))->trigger();
    QMdiSubWindow* child = main.mdiArea()->activeSubWindow();
    QVERIFY(child);
    auto* opened = qobject_cast<AuditWindow*>(child->widget());
    QVERIFY(opened);
    QCOMPARE(opened->auditGrid->model()->rowCount(), 5);
}

void TestAudit::historyButtonOfTheExpenseList() {
    TestDatabase db;
    QVERIFY(db.isValid());
    const Written w = WriteRecords();
    PromptScript prompts;
    QVERIFY(ShowExpenseQueryWindow());
    ExpenseQueryWindow* list = Newest<ExpenseQueryWindow>();
    QVERIFY(list);
    // Only the first bill is listed, since the second was deleted; its history holds the insert
    // and the update.
    QCOMPARE(list->expenseGrid->model()->rowCount(), 1);
    QVERIFY(list->historyButton->isEnabled());
    QTest::mouseClick(list->historyButton, Qt::LeftButton);
    AuditWindow* history = Newest<AuditWindow>();
    QVERIFY(history);
    QCOMPARE(history->recordBox->text(), QString::number(w.first));
    QCOMPARE(history->auditGrid->model()->rowCount(), 2);

    // No record listed, none to show the history of.
    list->counterpartyBox->setText(QStringLiteral("无此单位"));
    list->runFilteredQuery();
    QCOMPARE(list->expenseGrid->model()->rowCount(), 0);
    QVERIFY(!list->historyButton->isEnabled());
}

void TestAudit::toolWritesTheTrailAsCsv() {
    TestDatabase db;
    QVERIFY(db.isValid());
    const Written w = WriteRecords();
    const QString user = ReadSessionAccess(*DM->engine()).user;
    auto audit = [&](QStringList args) {
        // Every run is "audit", then the filter arguments, then the test database.
        return RunProgram(QStringLiteral(DB_PROGRAM), QStringList{QStringLiteral("audit")}
                                                          << args << QStringLiteral("--db")
                                                          << db.databaseText());
    };

    const ProgramRun run = audit({QStringLiteral("--table"), QStringLiteral("TBillDetail")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The title line ends in CRLF. Its five records are the title and the four bill acts, newest
    // first: record 1 is the second bill's delete, and record 4 is the first bill's insert with an
    // empty before.
    QVERIFY(run.out.startsWith(QStringLiteral("时间,用户,表,记录,操作,修改前,修改后\r\n")));
    const QList<QStringList> records = ParseCsv(run.out);
    QCOMPARE(records.size(), 5);
    for (const QStringList& record : records)
        QCOMPARE(record.size(), 7);
    QCOMPARE(records[1].mid(1, 4), (QStringList{user, "费用明细", QString::number(w.second), "删除"}));
    QCOMPARE(records[4].mid(1, 4), (QStringList{user, "费用明细", QString::number(w.first), "增加"}));
    QCOMPARE(records[4][5], QString());
    // The JSON as recorded, its commas and quotes read back whole.
    const QString recorded = DM->GetDataBySQL(
        QStringLiteral(
            "Select ValuesAfter from TAudit where TableName='TBillDetail' and RecordID=? and Action=?"),
        {w.first, QStringLiteral("insert")});
    QCOMPARE(records[4][6], recorded);
    const QJsonObject after = QJsonDocument::fromJson(records[4][6].toUtf8()).object();
    QCOMPARE((after.contains(QStringLiteral("Desp")) ? after[QStringLiteral("Desp")]
                                                     : after[QStringLiteral("desp")])
                 .toString(),
             Said);

    // Filters that pick nothing leave the title alone; bad ones are refused.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    // Filters that match nothing still exit with 0 and write just the title line. A table given by
    // its title, 部门, picks the one department row.
    for (const QStringList& args : {QStringList{"--user", "无此用户"}, QStringList{"--from", tomorrow}}) {
        const ProgramRun none = audit(args);
        QCOMPARE(none.exitCode, 0);
        QCOMPARE(ParseCsv(none.out).size(), 1);
    }
    QCOMPARE(ParseCsv(audit({QStringLiteral("--table"), QStringLiteral("部门")}).out).size(), 2);
    // An audit table, an impossible date, a start after the end and an unknown option each make
    // the tool exit with 2 and write nothing to stdout.
    for (const QStringList& args :
         {QStringList{"--table", "TAudit"}, QStringList{"--from", "2026-02-30"},
          QStringList{"--from", "2026-03-02", "--to", "2026-03-01"}, QStringList{"--reason", "x"}}) {
        const ProgramRun refused = audit(args);
        QVERIFY2(refused.exitCode == 2, qPrintable(args.join(u' ')));
        QVERIFY(refused.out.isEmpty());
    }
}

// The tests open widgets, so they need a full QApplication.
QTEST_MAIN(TestAudit)
#include "tst_audit.moc"
