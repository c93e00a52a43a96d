// Sending tables to a spreadsheet: the workbooks written for a data grid, for
// the statistics window's string grids and by the command-line report, read
// back from their XML (amounts as numbers, codes and names as text), the file
// the user is asked for, and the messages when there is nothing to send, the
// file cannot be written or nothing opens the workbook.

#include "bills/expensequerywindow.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "output/sendtoexcel.h"
#include "output/sheetexport.h"
#include "output/xlsxfile.h"
#include "statfixture.h"
#include "stats/statisticswindow.h"
#include "stats/stattotalsview.h"
#include "support/testsupport.h"
#include "widgets/datagrid.h"
#include "widgets/stringgrid.h"
#include "workbookreader.h"

#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

DataGridColumn Column(const QString& field, const QString& title) {
    DataGridColumn column;
    column.fieldName = field;
    column.title = title;
    return column;
}

// A list like the expense query's: a hidden code column in the middle, a date
// format the export ignores, a key-list column and an amount column.
QVector<DataGridColumn> BillColumns() {
    QVector<DataGridColumn> columns = {Column("ID", "序号"),
                                       Column("OcrDate", "发生日期"),
                                       Column("DepartCode", "部门代码"),
                                       Column("DepartName", "部门名称"),
                                       Column("Desp", "状态"),
                                       Column("Total", "金额")};
    columns[1].displayFormat = QStringLiteral("yyyy-MM-dd");
    columns[2].visible = false;
    columns[4].keyList = QStringList{"0", "1"};
    columns[4].pickList = QStringList{"未审", "已审"};
    columns[5].displayFormat = QStringLiteral("0.00");
    return columns;
}

void InsertBills(TestDatabase& db) {
    db.exec("Insert into TBillDetail (ID,OcrDate,DepartCode,DepartName,Desp,Total,ContractNo) Values"
            "(1,'2024-03-05 14:30:00','0001','总部','1',10.1,'HT-1'),"
            "(2,'2024-01-20 08:00:00','0002','销售部','9',0.2,'HT-2'),"
            "(3,'2024-02-11 23:59:59','0001','总部','0',100,'HT-3')");
}

// A data grid over a query, inside a window with a caption.
struct ListWindow {
    QWidget window;
    TDataSet dataSet{*DM};
    DataGrid* grid;

    explicit ListWindow(const QVector<DataGridColumn>& columns)
        : grid(new DataGrid(&window)) {
        window.setWindowTitle(QStringLiteral("费用单据查询"));
        grid->setDataSet(&dataSet);
        grid->setColumns(columns);
    }
    void open(const QString& sql) {
        dataSet.setCommandText(sql);
        dataSet.open();
    }
};

// The column letters of a sheet column (from 1).
QString Letter(int col) {
    QString letters;
    for (; col > 0; col = (col - 1) / 26)
        letters.prepend(QChar(u'A' + (col - 1) % 26));
    return letters;
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void amountValue_data();
    void amountValue();
    void dataGridSheet();
    void emptyQueryKeepsTheCaptionRow();
    void workSnCellEndsInSpaceAndReturn();
    void queryNeverRun();
    void queryWindowSendsItsList();
    void statisticsTables_data();
    void statisticsTables();
    void stringGridOfOneRow();
    void cancelledSaveWritesNothing();
    void workbookNobodyOpens();
    void workbookThatCannotBeWritten();
    void reportWorkbook();

private:
    // Expects the save dialog and answers it with name in the test's folder.
    QString expectSave(PromptScript& prompts, const QString& name);

    QStringList m_opened; // workbooks handed to the opener
    bool m_openerSucceeds = true;
    bool m_busyWhileOpening = false; // the busy cursor was shown when the workbook was opened
    std::unique_ptr<QTemporaryDir> m_temp;
};

void TestExport::init() {
    m_opened.clear();
    m_openerSucceeds = true;
    m_busyWhileOpening = false;
    SetWorkbookOpener([this](const QString& path) {
        m_opened.append(path);
        const QCursor* cursor = QGuiApplication::overrideCursor();
        m_busyWhileOpening = cursor && cursor->shape() == Qt::WaitCursor;
        return m_openerSucceeds;
    });
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
}

void TestExport::cleanup() {
    SetWorkbookOpener({});
    m_temp.reset();
    // No export leaves the busy cursor behind.
    QVERIFY(!QGuiApplication::overrideCursor());
}

QString TestExport::expectSave(PromptScript& prompts, const QString& name) {
    const QString path = m_temp->filePath(name);
    prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{true, path});
    return path;
}

void TestExport::amountValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    QTest::newRow("two decimals") << "12.50" << true << 12.5;
    QTest::newRow("negative") << "-3.25" << true << -3.25;
    QTest::newRow("integer") << "100" << true << 100.0;
    QTest::newRow("leading zeros") << "0007" << true << 7.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank around") << " 1.00" << false << 0.0;
    QTest::newRow("thousands separator") << "1,000.00" << false << 0.0;
    QTest::newRow("exponent") << "1e3" << false << 0.0;
    QTest::newRow("name") << "--办公费" << false << 0.0;
    QTest::newRow("lone point") << "1." << false << 0.0;
}

void TestExport::amountValue() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    double read = 0;
    QCOMPARE(AmountValue(text, &read), number);
    if (number)
        QCOMPARE(read, value);
}

void TestExport::dataGridSheet() {
    TestDatabase db;
    InsertBills(db);
    PromptScript prompts;
    const QString path = expectSave(prompts, QStringLiteral("清单.xlsx"));
    ListWindow list(BillColumns());
    list.open("Select * from TBillDetail Order by ID");
    SendToExcel(QStringLiteral("费用清单"), list.grid);

    // Proposed: the documents folder and the title.
    const Prompt& asked = prompts.seen().first();
    QCOMPARE(asked.directory, DocumentsFolder());
    QCOMPARE(asked.defaultText, QStringLiteral("费用清单.xlsx"));
    QCOMPARE(asked.defaultSuffix, QStringLiteral("xlsx"));
    QCOMPARE(m_opened, QStringList{path});
    QVERIFY(m_busyWhileOpening);
    const SheetCells sheet = ReadFirstSheet(path);
    QVERIFY2(sheet.ok, qPrintable(sheet.error));
    using Row = QMap<QString, QString>;
    QCOMPARE(sheet.row(1), (Row{{"A", "费用清单"}}));
    // The hidden department code leaves no gap.
    QCOMPARE(sheet.row(2),
             (Row{{"A", "序号"}, {"B", "发生日期"}, {"C", "部门名称"}, {"D", "状态"}, {"E", "金额"}}));
    // Plain values, not the display formats; the key "9" has no entry and its
    // cell stays empty while the amount stays in its column.
    QCOMPARE(sheet.row(3),
             (Row{{"A", "1"}, {"B", "2024-03-05 14:30:00"}, {"C", "总部"}, {"D", "已审"}, {"E", "10.1"}}));
    QCOMPARE(sheet.row(4), (Row{{"A", "2"}, {"B", "2024-01-20 08:00:00"}, {"C", "销售部"}, {"E", "0.2"}}));
    QCOMPARE(sheet.row(5),
             (Row{{"A", "3"}, {"B", "2024-02-11 23:59:59"}, {"C", "总部"}, {"D", "未审"}, {"E", "100"}}));
    QCOMPARE(sheet.cells.size(), 1 + 5 + 14);
    // The amount column holds numbers shown with two decimals; everything else is text.
    QCOMPARE(sheet.numbers, (Row{{"E3", "0.00"}, {"E4", "0.00"}, {"E5", "0.00"}}));
    // The workbook carries the title as the caption of the spreadsheet window.
    QVERIFY(ZipMember(path, "docProps/core.xml").contains("<dc:title>费用清单</dc:title>"));
    // The walk leaves the cursor past the last record; the grid shows that record.
    QVERIFY(list.dataSet.eof());
    QCOMPARE(list.grid->currentIndex().row(), 2);
}

void TestExport::emptyQueryKeepsTheCaptionRow() {
    TestDatabase db;
    PromptScript prompts;
    expectSave(prompts, QStringLiteral("empty.xlsx"));
    ListWindow list(BillColumns());
    list.open("Select * from TBillDetail");
    SendToExcel(QString(), list.grid);

    QCOMPARE(m_opened.size(), 1);
    // Without a title the file is named after the window's caption.
    QCOMPARE(prompts.seen().first().defaultText, QStringLiteral("费用单据查询.xlsx"));
    const SheetCells sheet = ReadFirstSheet(m_opened.first());
    QVERIFY2(sheet.ok, qPrintable(sheet.error));
    QCOMPARE(sheet.row(1).size(), 0);
    QCOMPARE(sheet.row(2).size(), 5);
    QCOMPARE(sheet.cells.size(), 5);
}

void TestExport::workSnCellEndsInSpaceAndReturn() {
    TestDatabase db;
    InsertBills(db);
    PromptScript prompts;
    expectSave(prompts, QStringLiteral("worksn.xlsx"));
    ListWindow list({Column("ID", "序号"), Column("WorkSn", "工号"), Column("workSn", "工号2")});
    list.open("Select ID, ContractNo as WorkSn, ContractNo as workSn2 from TBillDetail Where ID=1");
    SendToExcel(QStringLiteral("工号"), list.grid);

    QCOMPARE(m_opened.size(), 1);
    const SheetCells sheet = ReadFirstSheet(m_opened.first());
    QVERIFY2(sheet.ok, qPrintable(sheet.error));
    QCOMPARE(sheet.at("B3"), QStringLiteral("HT-1 \r"));
    // Only the exact field name takes the rule.
    QCOMPARE(sheet.at("A3"), QStringLiteral("1"));
}

void TestExport::queryNeverRun() {
    TestDatabase db;
    PromptScript prompts;
    prompts.expectMessage(QStringLiteral("查询过程没有执行，没有数据库可以发送！"));
    ListWindow list(BillColumns());
    SendToExcel(QString(), list.grid);
    QVERIFY(m_opened.isEmpty());
}

void TestExport::queryWindowSendsItsList() {
    TestDatabase db;
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    db.exec(QStringLiteral(
                "Insert into TBillDetail (ID,OcrDate,CustCode,CustName,DepartCode,DepartName,EmpID,"
                "EmpName,Total,ContractNo,Provider,Desp) Values"
                "(7,'%1 09:00:00','0001','管理费用','0002','分公司','','',1.25,'HT-1','东方公司','备注'),"
                "(8,'%1 10:00:00','00010001','办公费','00010001','销售部','000100010001','张三',2.5,"
                "'','','')")
                .arg(today));
    PromptScript prompts;
    prompts.expectMessage(QStringLiteral("查询过程没有执行，没有数据库可以发送！"));
    ExpenseQueryWindow window;
    window.sendToSpreadsheetButton->click(); // before any query
    QVERIFY(m_opened.isEmpty());
    prompts.verifyDone();
    QVERIFY(window.runQuery({}));
    expectSave(prompts, QStringLiteral("query.xlsx"));
    window.sendToSpreadsheetButton->click();

    QCOMPARE(m_opened.size(), 1);
    // The file is named after the window and the period of the query.
    QCOMPARE(prompts.seen().last().defaultText, QStringLiteral("费用单据查询_%1-%2.xlsx")
                                                    .arg(window.periodStart->date().toString("yyyyMMdd"),
                                                         window.periodEnd->date().toString("yyyyMMdd")));
    const SheetCells sheet = ReadFirstSheet(m_opened.first());
    QVERIFY2(sheet.ok, qPrintable(sheet.error));
    using Row = QMap<QString, QString>;
    QCOMPARE(sheet.row(1), Row());
    // The codes of department, employee and category are hidden and packed away.
    QCOMPARE(sheet.row(2), (Row{{"A", "序号"},
                                {"B", "发生日期"},
                                {"C", "合同编号"},
                                {"D", "目标单位"},
                                {"E", "部门名称"},
                                {"F", "职员名称"},
                                {"G", "费用类别"},
                                {"H", "金额"},
                                {"I", "备注"}}));
    // Newest first, as the list shows them.
    QCOMPARE(sheet.row(3), (Row{{"A", "8"},
                                {"B", today + " 10:00:00"},
                                {"E", "销售部"},
                                {"F", "张三"},
                                {"G", "办公费"},
                                {"H", "2.5"}}));
    QCOMPARE(sheet.row(4), (Row{{"A", "7"},
                                {"B", today + " 09:00:00"},
                                {"C", "HT-1"},
                                {"D", "东方公司"},
                                {"E", "分公司"},
                                {"G", "管理费用"},
                                {"H", "1.25"},
                                {"I", "备注"}}));
    QCOMPARE(sheet.numbers, (Row{{"H3", "0.00"}, {"H4", "0.00"}}));
    QCOMPARE(window.expenseGrid->currentIndex().row(), 1);
}

void TestExport::statisticsTables_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("title");
    QTest::newRow("button 发送&Excel") << "sendBaseTableButton"
                                       << "基本费用统计";
    QTest::newRow("base popup 发送到Excel") << "sendBaseTableAction"
                                            << "基本费用统计";
    QTest::newRow("button 发送到&Excel") << "sendAllocationTableButton"
                                         << "费用分摊明细";
    QTest::newRow("allocation popup 发送到Excel") << "sendAllocationTableAction"
                                                  << "费用分摊明细";
}

void TestExport::statisticsTables() {
    QFETCH(QString, command);
    QFETCH(QString, title);
    TestDatabase db;
    StatFixture(db);
    PromptScript prompts;
    StatisticsWindow window;
    window.periodStart->setDate(QDate(2024, 1, 1));
    window.periodEnd->setDate(QDate(2024, 1, 31));
    QVERIFY(window.fillTable(window.baseGrid));
    window.fillAllocationTable();
    // A date changed after the fill does not change what the table is about.
    window.periodEnd->setDate(QDate(2024, 2, 29));
    const bool base = title == QStringLiteral("基本费用统计");
    const StringGrid* grid = base ? window.baseGrid : window.allocationGrid;
    QVERIFY(grid->rowCount() > grid->fixedRows());
    const QString path = expectSave(prompts, command + ".xlsx");
    if (auto* button = window.findChild<QPushButton*>(command)) {
        QVERIFY(button->isEnabled());
        button->click();
    } else {
        QMenu* menu = base ? window.baseTableMenu : window.allocationTableMenu;
        QAction* action = menu->findChild<QAction*>(command);
        QVERIFY(action && action->isEnabled());
        action->trigger();
    }

    QCOMPARE(prompts.seen().last().defaultText, title + "_20240101-20240131.xlsx");
    QCOMPARE(m_opened, QStringList{path});
    const SheetCells sheet = ReadFirstSheet(path);
    QVERIFY2(sheet.ok, qPrintable(sheet.error));
    QVERIFY(ZipMember(path, "docProps/core.xml").contains("<dc:title>基本费用统计表</dc:title>"));
    QCOMPARE(sheet.row(1), (QMap<QString, QString>{{"A", title}}));
    // Under the title: the period and whether sub-levels are included.
    QCOMPARE(sheet.row(2),
             (QMap<QString, QString>{
                 {"A", QStringLiteral("统计期间：2024-01-01 至 2024-01-31　部门不含下级费用")}}));
    // Grid row r from 1 is sheet row r + 2; the code column 0 is left out. The
    // value cells are numbers shown with two decimals, the names text.
    int cells = 2;
    for (int r = 1; r < grid->rowCount(); ++r)
        for (int c = 1; c < grid->colCount(); ++c) {
            const QString ref = Letter(c) + QString::number(r + 2);
            const bool value = r >= grid->fixedRows() && c >= grid->fixedCols();
            QCOMPARE(sheet.numbers.value(ref), value ? QStringLiteral("0.00") : QString());
            if (value)
                QCOMPARE(sheet.at(ref).toDouble(), grid->cell(c, r).toDouble());
            else
                QCOMPARE(sheet.at(ref), grid->cell(c, r));
            cells += grid->cell(c, r).isEmpty() ? 0 : 1;
        }
    // The 合计 column and row as the window shows them beside the table.
    const StatTotalsView* view = base ? window.baseTotals : window.allocationTotals;
    const int totalsRow = grid->rowCount() + 2;
    const QString totalsColumn = Letter(grid->colCount());
    QCOMPARE(sheet.at(Letter(1) + QString::number(totalsRow)), QStringLiteral("合计"));
    QCOMPARE(sheet.at(totalsColumn + "3"), QStringLiteral("合计"));
    cells += 2;
    for (int c = grid->fixedCols(); c < grid->colCount(); ++c) {
        const QString ref = Letter(c) + QString::number(totalsRow);
        QCOMPARE(sheet.numbers.value(ref), QStringLiteral("0.00"));
        QCOMPARE(sheet.at(ref).toDouble(), view->rowTotalsGrid->cell(c, 0).toDouble());
        ++cells;
    }
    for (int r = grid->fixedRows(); r < grid->rowCount(); ++r) {
        const QString ref = totalsColumn + QString::number(r + 2);
        QCOMPARE(sheet.numbers.value(ref), QStringLiteral("0.00"));
        QCOMPARE(sheet.at(ref).toDouble(), view->columnTotalsGrid->cell(0, r).toDouble());
        ++cells;
    }
    const QString grand = totalsColumn + QString::number(totalsRow);
    QCOMPARE(sheet.at(grand).toDouble(), view->grandTotalLabel->text().toDouble());
    QVERIFY(sheet.at(grand).toDouble() > 0);
    ++cells;
    QCOMPARE(sheet.cells.size(), cells);
    // Names and values arrive, the codes of row 0 and column 0 never do.
    const QStringList texts = sheet.cells.values();
    QVERIFY(texts.contains("--张三"));
    QVERIFY(texts.contains("--办公费"));
    QVERIFY(texts.contains(base ? "12.5" : "2"));
    for (const char* code : {"0001", "00010001", "000100010001"})
        QVERIFY2(!texts.contains(QString::fromUtf8(code)), code);
}

void TestExport::stringGridOfOneRow() {
    PromptScript prompts;
    StringGrid grid;
    grid.setColCount(4);
    grid.setRowCount(1);
    for (int c = 0; c < 4; ++c)
        grid.setCell(c, 0, QStringLiteral("代码%1").arg(c));
    expectSave(prompts, QStringLiteral("one.xlsx"));
    SendStringGridToExcel(QStringLiteral("基本费用统计"), &grid, QStringLiteral("基本费用统计表"), QString(),
                          QStringLiteral("基本费用统计.xlsx"));
    QCOMPARE(m_opened.size(), 1);
    const SheetCells sheet = ReadFirstSheet(m_opened.first());
    QVERIFY2(sheet.ok, qPrintable(sheet.error));
    QCOMPARE(sheet.cells, (QMap<QString, QString>{{"A1", "基本费用统计"}}));

    // Columns of width 0 or -1 are packed away; the others keep their order.
    grid.setRowCount(2);
    for (int c = 0; c < 4; ++c)
        grid.setCell(c, 1, QString::number(c));
    grid.setColWidth(1, 0);
    grid.setColWidth(2, -1);
    const TextSheet packed = StringGridSheet(QStringLiteral("表"), *grid.gridModel());
    QCOMPARE(packed.rows.size(), 3);
    QCOMPARE(packed.rows[2], QStringList{"3"});
}

void TestExport::cancelledSaveWritesNothing() {
    TestDatabase db;
    InsertBills(db);
    PromptScript prompts;
    prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{false, {}});
    ListWindow list(BillColumns());
    list.open("Select * from TBillDetail");
    SendToExcel(QString(), list.grid);
    QVERIFY(m_opened.isEmpty());
    QVERIFY(QDir(m_temp->path()).isEmpty());
}

void TestExport::workbookNobodyOpens() {
    TestDatabase db;
    InsertBills(db);
    m_openerSucceeds = false;
    PromptScript prompts;
    const QString path = expectSave(prompts, QStringLiteral("nobody.xlsx"));
    prompts.expect(PromptKind::Information, QString());
    ListWindow list(BillColumns());
    list.open("Select * from TBillDetail");
    SendToExcel(QString(), list.grid);

    QCOMPARE(m_opened, QStringList{path});
    // The workbook is there all the same, and the message says where.
    QCOMPARE(prompts.seen().last().text,
             QStringLiteral("工作簿已保存为“%1”，但没有找到能打开它的电子表格程序。")
                 .arg(QDir::toNativeSeparators(path)));
    const SheetCells sheet = ReadFirstSheet(path);
    QVERIFY2(sheet.ok, qPrintable(sheet.error));
    QCOMPARE(sheet.at("C3"), QStringLiteral("总部"));
}

void TestExport::workbookThatCannotBeWritten() {
    TestDatabase db;
    InsertBills(db);
    PromptScript prompts;
    // A folder that is not there: a file problem, said as one.
    const QString path = expectSave(prompts, QStringLiteral("no/such/folder/x.xlsx"));
    prompts.expect(PromptKind::Warning,
                   QStringLiteral("不能写入文件“%1”！").arg(QDir::toNativeSeparators(path)));
    ListWindow list(BillColumns());
    list.open("Select * from TBillDetail");
    SendToExcel(QString(), list.grid);
    QVERIFY(m_opened.isEmpty());
}

void TestExport::reportWorkbook() {
    TestDatabase db;
    StatFixture(db);
    const QString file = m_temp->filePath(QStringLiteral("report.xlsx"));
    QProcess report;
    report.start(QStringLiteral(REPORT_PROGRAM), {"--db", db.databaseFile(), "--from", "2024-01-01", "--to",
                                                  "2024-01-31", "--codes", "--totals", "--output", file});
    QVERIFY(report.waitForFinished(60000));
    QCOMPARE(report.exitCode(), 0);
    const SheetCells sheet = ReadFirstSheet(file);
    QVERIFY2(sheet.ok, qPrintable(sheet.error));
    // The title and the period, as the window's workbook has them.
    QCOMPARE(sheet.row(1), (QMap<QString, QString>{{"A", "基本费用统计"}}));
    QCOMPARE(sheet.row(2),
             (QMap<QString, QString>{
                 {"A", QStringLiteral("统计期间：2024-01-01 至 2024-01-31　部门不含下级费用")}}));
    // Then row 0 and column 0 hold the codes, with their leading zeros, as text.
    QCOMPARE(sheet.at("D3"), QStringLiteral("0001"));
    QCOMPARE(sheet.at("E3"), QStringLiteral("00010001"));
    QCOMPARE(sheet.at("A7"), QStringLiteral("0001"));
    QCOMPARE(sheet.at("A8"), QStringLiteral("00010001"));
    QCOMPARE(sheet.at("F8"), QStringLiteral("12.5"));
    // The 合计 column and row.
    QCOMPARE(sheet.at("G4"), QStringLiteral("合计"));
    QCOMPARE(sheet.at("B9"), QStringLiteral("合计"));
    QCOMPARE(sheet.at("G8"), QStringLiteral("12.5"));
    QCOMPARE(sheet.at("F9"), QStringLiteral("12.5"));
    QCOMPARE(sheet.at("G9"), QStringLiteral("12.5"));
    // Only the amounts are numbers, shown with two decimals.
    QStringList numbers = sheet.numbers.keys();
    numbers.sort();
    QCOMPARE(numbers, (QStringList{"D7", "D8", "D9", "E7", "E8", "E9", "F7", "F8", "F9", "G7", "G8", "G9"}));
    QCOMPARE(sheet.numbers.value("F8"), QStringLiteral("0.00"));
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
