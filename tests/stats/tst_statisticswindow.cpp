// The statistics window: its period, pages, buttons and the guard of a fill.

#include "bills/expensequerywindow.h"
#include "closing/closedstatistics.h"
#include "common/openwindow.h"
#include "stats/allocpanels.h"
#include "stats/statisticswindow.h"
#include "stats/stattotalsview.h"
#include "support/testsupport.h"
#include "widgets/datagrid.h"
#include "widgets/stringgrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// Seeds the data most tests build on. It creates a two-level department tree with root 0001 and
// child 00010001, and one employee 000100010001 in the child with FuncCode XS. It adds a two-level
// category tree and one XS formula on category 00010001 that doubles its SUM_D token. The tests
// expect that cell to read 2.00 with no records in the period, and 4.00 once a second department
// 00010002 exists.
void Fixture(TestDatabase& db) {
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','总部','',0),"
            "('00010001','销售部','0001',1);"
            "Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values "
            "('000100010001','张三','00010001','XS');"
            "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('0001','管理费用','',0),"
            "('00010001','办公费','0001',1);"
            "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('XS','00010001','{SUM_D "
            "0001:总部}*2');");
}

// The text of a cell by the codes of its row and column.
QString CellByCodes(const StringGrid* grid, const QString& rowCode, const QString& colCode) {
    // Column codes sit in row 0 and row codes in column 0, so the loop finds the first matching
    // column and then the first matching row in it.
    for (int c = grid->fixedCols(); c < grid->colCount(); ++c)
        if (grid->cell(c, 0) == colCode)
            for (int r = grid->fixedRows(); r < grid->rowCount(); ++r)
                if (grid->cell(0, r) == rowCode)
                    return grid->cell(c, r);
    // A code that matches no row or column gives a marker no real cell holds, so a QCOMPARE
    // against it fails visibly instead of matching an empty cell.
    return QStringLiteral("(none)");
}

// The cells of the report command's allocation table of a period, by the codes
// of their row and column.
QHash<QPair<QString, QString>, QString> ReportedAllocation(const TestDatabase& db, const QDate& from,
                                                           const QDate& to) {
    // Runs the separate report program on the same database and period, with dates as yyyy-MM-dd,
    // asking for the allocation table keyed by codes rather than names.
    QProcess report;
    report.start(QStringLiteral(REPORT_PROGRAM),
                 {"--db", db.databaseText(), "--from", from.toString("yyyy-MM-dd"), "--to",
                  to.toString("yyyy-MM-dd"), "--allocation", "--codes"});
    QHash<QPair<QString, QString>, QString> cells;
    // A run that outlasts 60 seconds or exits non-zero yields an empty hash, and the caller's size
    // comparison then fails.
    if (!report.waitForFinished(60000) || report.exitCode() != 0)
        return cells;
    // No name in the fixtures holds a comma or a quote, so the fields split plainly.
    QList<QStringList> rows;
    // Output lines end in CRLF; empty lines are skipped, and each line becomes its comma-separated
    // fields.
    for (const QString& line :
         QString::fromUtf8(report.readAllStandardOutput()).split("\r\n", Qt::SkipEmptyParts))
        rows.append(line.split(u','));
    // Row 0 holds the column codes and field 0 of each row its row code. A line "00010001,2.00"
    // under a header ",000100010001" stores ("00010001","000100010001") → "2.00". Cells with an
    // empty code on either side are skipped.
    for (int r = 1; r < rows.size(); ++r)
        for (int c = 1; c < rows[r].size(); ++c)
            if (!rows[r][0].isEmpty() && !rows[0][c].isEmpty())
                cells.insert({rows[r][0], rows[0][c]}, rows[r][c]);
    return cells;
}

// What the newest query window says it lists.
QString QuerySelection(QMdiArea& area) {
    // Takes the last query window findChildren returns; QueryFooterSum removes each one it reads,
    // so normally only one is present.
    const QList<ExpenseQueryWindow*> windows = area.findChildren<ExpenseQueryWindow*>();
    if (windows.isEmpty())
        return QStringLiteral("(no query window)");
    // A hidden label is reported as "(hidden)" so a test can tell it apart from a visible label
    // with empty text.
    return windows.last()->selectionLabel->isHidden() ? QStringLiteral("(hidden)")
                                                      : windows.last()->selectionLabel->text();
}

// The footer sum under the amounts of the newest query window, and closes it.
QString QueryFooterSum(QMdiArea& area) {
    // Returns "(no query window)" when the drill-down opened nothing, so the caller's comparison
    // with the cell fails.
    const QList<ExpenseQueryWindow*> windows = area.findChildren<ExpenseQueryWindow*>();
    if (windows.isEmpty())
        return QStringLiteral("(no query window)");
    ExpenseQueryWindow* query = windows.last();
    QString sum;
    const QVector<DataGridColumn> columns = query->expenseGrid->columns();
    // Takes the footer of the column whose field is Total; if no such column exists the sum stays
    // empty.
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].fieldName == QStringLiteral("Total"))
            sum = query->expenseGrid->footerText(c);
    // Closing and then flushing deferred deletes removes the window at once, so the next
    // drill-down's lookup cannot find this one again.
    query->closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return sum;
}

// Departments with and without employees and a sub-department, records with
// and without an employee, on a category and its sub-category, one outside
// the period.
void DrillFixture(TestDatabase& db) {
    // Builds on Fixture's trees, employee and formula.
    Fixture(db);
    // Adds sub-department 一组 under 00010001 with employee 李四 (also XS) and department 财务部. The
    // January records total 5 + 7.25 + 11 + 3.5 + 2 = 28.75; the record at 2024-02-01 00:00 lies
    // just past a January period and must never be counted. The 2.00 record at 23:00 on January 31
    // checks that the last day is included to its end.
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values "
            "('000100010001','一组','00010001',2), ('00010002','财务部','0001',1);"
            "Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values "
            "('0001000100019001','李四','000100010001','XS');"
            "Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values"
            "('2024-01-10 09:00:00','00010001','00010001','',5),"
            "('2024-01-11 09:00:00','00010001','00010001','000100010001',7.25),"
            "('2024-01-12 09:00:00','0001','000100010001','0001000100019001',11),"
            "('2024-01-13 09:00:00','00010001','00010002','',3.5),"
            "('2024-01-31 23:00:00','00010001','000100010001','0001000100019001',2),"
            "('2024-02-01 00:00:00','00010001','00010001','',1000)");
}

} // namespace

// Each private slot is a test that QTest runs; a slot with the _data suffix supplies the rows for
// the slot of the same name without it.
class TestStatisticsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensWithThePreviousMonthFilled();
    void checkBoxRefillsAtOnce();
    void allocationShowsItsPage();
    void allocationReadsTheDatabaseAsItStands();
    void childlessDepartmentShowsItsRecords_data();
    void childlessDepartmentShowsItsRecords();
    void oneFailureReportPerFill();
    void closingDuringAFillStopsItFirst();
    void escStopsAFillWithABusyCursor();
    void unreadableDataIsSaid_data();
    void unreadableDataIsSaid();
    void reversedPeriodIsRefused();
    void pagesSayWhatTheyShow();
    void drillDownFooterEqualsTheCell_data();
    void drillDownFooterEqualsTheCell();
    void drillDownSaysWhatItLists_data();
    void reconciliationOpensTallEnoughToRead();
    void drillDownSaysWhatItLists();
    void explanationPanelAndReconciliation();
};

void TestStatisticsWindow::opensWithThePreviousMonthFilled() {
    TestDatabase db;
    Fixture(db);
    const QDate first = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-1);
    // The record sits at midnight on the period's first day, so the expected 12.50 proves the
    // start date is included.
    db.exec(QStringLiteral("Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values"
                           "('%1 00:00:00','00010001','00010001','000100010001',12.5)")
                .arg(first.toString("yyyy-MM-dd")));
    QMdiArea area;
    // ShowStatisticsWindow opens its window in this area; the area is unset at the end because it
    // is a local about to be destroyed.
    SetChildArea(&area);
    QVERIFY(ShowStatisticsWindow());
    auto* window = area.findChild<StatisticsWindow*>();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("基本费用统计表"));
    QCOMPARE(window->periodStart->date(), first);
    QCOMPARE(window->periodEnd->date(), first.addMonths(1).addDays(-1));
    // The allocation page stays hidden until an allocation is filled.
    QVERIFY(!window->pages->isTabVisible(1));
    QVERIFY(window->fillAllocationTableButton->isEnabled());
    QCOMPARE(CellByCodes(window->baseGrid, "00010001", "000100010001"), QStringLiteral("12.50"));
    // Amount columns are expected to be right-aligned, checked on the first data column.
    QCOMPARE(window->baseGrid->colAlignment(window->baseGrid->fixedCols()) & Qt::AlignRight, Qt::AlignRight);
    window->closeButton->click();
    // QTRY_VERIFY waits, since the subwindow may be removed only once events are processed.
    QTRY_VERIFY(area.subWindowList().isEmpty());
    SetChildArea(nullptr);
}

void TestStatisticsWindow::checkBoxRefillsAtOnce() {
    TestDatabase db;
    Fixture(db);
    db.exec("Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values"
            "('2024-01-10 09:00:00','00010001','00010001','',5)");
    StatisticsWindow window;
    window.periodStart->setDate(QDate(2024, 1, 1));
    window.periodEnd->setDate(QDate(2024, 1, 31));
    window.fillBaseTable();
    // Without sub-levels, row 0001 and column 0001 see only records booked on exactly those codes,
    // and the one record is on 00010001 for both.
    QCOMPARE(CellByCodes(window.baseGrid, "0001", "0001"), QStringLiteral("0.00"));
    // Clicking the box refills the table by itself; no fill call follows before the check.
    window.includeSubLevelsBox->click(); // a sub-category and a sub-department now count
    QCOMPARE(CellByCodes(window.baseGrid, "0001", "0001"), QStringLiteral("5.00"));
}

void TestStatisticsWindow::allocationShowsItsPage() {
    TestDatabase db;
    Fixture(db);
    StatisticsWindow window;
    // Fills for the default period, in which the fixture has no records; the allocation needs a
    // completed base fill.
    QVERIFY(window.fillTable(window.baseGrid));
    window.fillAllocationTableButton->click();
    QVERIFY(window.pages->isTabVisible(1));
    QCOMPARE(window.pages->currentIndex(), 1);
    // The formula cell holds 2.00 even with no records; the department column 00010001 has no
    // formula and shows 0.00.
    QCOMPARE(CellByCodes(window.allocationGrid, "00010001", "000100010001"), QStringLiteral("2.00"));
    QCOMPARE(CellByCodes(window.allocationGrid, "00010001", "00010001"), QStringLiteral("0.00"));
    QCOMPARE(window.allocationGrid->tag(), 2);
}

// A department and an employee added after the base fill shift the columns;
// the allocation still puts every value under its own employee.
void TestStatisticsWindow::allocationReadsTheDatabaseAsItStands() {
    TestDatabase db;
    Fixture(db);
    // Gives position JL a constant formula, so its employee's cell must show exactly 332.75
    // wherever that employee's column lands.
    db.exec("Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('JL','00010001','332.75')");
    StatisticsWindow window;
    window.periodStart->setDate(QDate(2024, 1, 1));
    window.periodEnd->setDate(QDate(2024, 1, 31));
    // The base fill happens before the new department and employee exist; the allocation below
    // must read them anyway.
    QVERIFY(window.fillTable(window.baseGrid));
    // 财务部 (cai) sorts before 销售部 (xiao), 李四 (li) before 张三 (zhang).
    db.exec(
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('00010002','财务部','0001',1);"
        "Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values "
        "('000100010002','李四','00010001','JL')");
    // The employee 000100010002 added after the base fill must get its JL value, and 张三's cell
    // rises from 2.00 to 4.00 once the second department exists.
    window.fillAllocationTableButton->click();
    QCOMPARE(CellByCodes(window.allocationGrid, "00010001", "000100010002"), QStringLiteral("332.75"));
    QCOMPARE(CellByCodes(window.allocationGrid, "00010001", "000100010001"), QStringLiteral("4.00"));
    // Compares the window with the report program cell by cell.
    const auto reported = ReportedAllocation(db, QDate(2024, 1, 1), QDate(2024, 1, 31));
    const StringGrid* grid = window.allocationGrid;
    // Equal counts mean the report has neither more nor fewer cells than the grid's data area, so
    // the loop below covers both sides.
    QCOMPARE(reported.size(),
             (grid->rowCount() - grid->fixedRows()) * (grid->colCount() - grid->fixedCols()));
    for (int c = grid->fixedCols(); c < grid->colCount(); ++c)
        for (int r = grid->fixedRows(); r < grid->rowCount(); ++r)
            QCOMPARE(grid->cell(c, r), reported.value({grid->cell(0, r), grid->cell(c, 0)}));
}

void TestStatisticsWindow::childlessDepartmentShowsItsRecords_data() {
    QTest::addColumn<bool>("includeSub");
    QTest::newRow("box clear") << false;
    QTest::newRow("box ticked") << true;
}

// A department with neither employees nor sub-departments sums its records
// like every other department column, and keeps its "--" marker.
void TestStatisticsWindow::childlessDepartmentShowsItsRecords() {
    // The same expectation holds whether or not sub-levels are included.
    QFETCH(bool, includeSub);
    TestDatabase db;
    Fixture(db);
    db.exec(
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values ('00010002','财务部','0001',1);"
        "Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values"
        "('2024-01-10 09:00:00','00010001','00010002','',30),"
        "('2024-01-11 09:00:00','00010001','00010002','',4.5)");
    StatisticsWindow window;
    window.periodStart->setDate(QDate(2024, 1, 1));
    window.periodEnd->setDate(QDate(2024, 1, 31));
    window.includeSubLevelsBox->setChecked(includeSub);
    QVERIFY(window.fillTable(window.baseGrid));
    // 30 + 4.5 = 34.50 under the childless department, with or without sub-levels.
    QCOMPARE(CellByCodes(window.baseGrid, "00010001", "00010002"), QStringLiteral("34.50"));
    // Row 0001 gets the sub-category's 34.50 only when sub-levels are counted; otherwise nothing
    // is booked directly on 0001.
    QCOMPARE(CellByCodes(window.baseGrid, "0001", "00010002"), includeSub ? QStringLiteral("34.50") : "0.00");
    int col = window.baseGrid->fixedCols();
    // Finds the department's column; it must exist, since the loop has no upper bound.
    while (window.baseGrid->cell(col, 0) != QStringLiteral("00010002"))
        ++col;
    // Header row 2 carries the name with its "--" prefix.
    QCOMPARE(window.baseGrid->cell(col, 2), QStringLiteral("--财务部"));
}

// However many cells a faulty formula spoils, the fill ends in one report
// that names each of them.
void TestStatisticsWindow::oneFailureReportPerFill() {
    TestDatabase db;
    Fixture(db);
    // A second XS employee, and an XS formula on category 0001 that divides by the count for
    // position NONE, which no one holds, so its divisor is zero.
    db.exec("Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values "
            "('000100010002','李四','00010001','XS');"
            "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('XS','0001','1/{SUM_F NONE:无}');"
            "Insert into TFunc (FuncCode,FuncName) Values ('NONE','无')");
    StatisticsWindow window;
    QVERIFY(window.fillTable(window.baseGrid));
    // PromptScript expects exactly one error prompt with this text, whatever number of cells fail.
    PromptScript prompts;
    prompts.expect(PromptKind::Error,
                   QStringLiteral("有 2 个单元格的分摊公式计算出错，这些单元格按 0.00 填写。"
                                  "出错的单元格和原因见下面的详细信息。"));
    window.fillAllocationTableButton->click();
    prompts.verifyDone();
    const QStringList lines = prompts.seen().constLast().details.split(u'\n');
    // Two employees × one faulty category gives two detail lines.
    QCOMPARE(lines.size(), 2);
    const QString cause = QStringLiteral("：除数为零（Floating point division by zero）。"
                                         "计算表达式：1/{SUM_F NONE:无}，展开为：1/0.00");
    // 李四's line comes first, as column order puts 李四 (li) before 张三 (zhang).
    QCOMPARE(lines[0], QStringLiteral("费用类别 0001 管理费用，员工 000100010002 李四") + cause);
    QCOMPARE(lines[1], QStringLiteral("费用类别 0001 管理费用，员工 000100010001 张三") + cause);
    // The failing cell is written as 0.00, while the other category's formula for the same
    // employee still gives 4.00.
    QCOMPARE(CellByCodes(window.allocationGrid, "0001", "000100010001"), QStringLiteral("0.00"));
    QCOMPARE(CellByCodes(window.allocationGrid, "00010001", "000100010001"), QStringLiteral("4.00"));
}

void TestStatisticsWindow::closingDuringAFillStopsItFirst() {
    TestDatabase db;
    Fixture(db);
    // Enough columns for the fill to be under way when the close arrives.
    for (int i = 2; i < 60; ++i)
        db.exec(QStringLiteral("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values "
                               "('%1','部门%2','',0)")
                    .arg(i, 4, 10, QChar(u'0'))
                    .arg(i));
    QMdiArea area;
    SetChildArea(&area);
    auto window = std::make_unique<StatisticsWindow>();
    // OpenChild puts the window in the area; the QPointer turns null once the window is destroyed.
    QPointer<StatisticsWindow> shown = OpenChild<StatisticsWindow>(std::move(window), nullptr);
    bool sawDisabled = false;
    int columns = 0;
    // Close from inside the fill, as a user clicking the close box would.
    auto* timer = new QTimer(shown);
    connect(timer, &QTimer::timeout, shown, [&] {
        // Ticks outside a fill, before it starts or after it ends, do nothing.
        if (!shown->isFilling())
            return;
        // During a fill the fill button and the check box must both be disabled.
        sawDisabled = !shown->fillBaseTableButton->isEnabled() && !shown->includeSubLevelsBox->isEnabled();
        // Closes on the first tick inside the fill, from within its own event processing.
        if (++columns == 1)
            area.closeAllSubWindows();
    });
    timer->start(0);
    shown->fillBaseTable();
    // The fill must stop and the window be deleted afterwards; QTRY waits for the deferred
    // deletion.
    QTRY_VERIFY(!shown);
    QVERIFY(sawDisabled);
    SetChildArea(nullptr);
}

// Esc during a fill stops it and leaves the window open; the window shows a
// busy cursor while the fill runs.
void TestStatisticsWindow::escStopsAFillWithABusyCursor() {
    TestDatabase db;
    Fixture(db);
    for (int i = 2; i < 60; ++i)
        db.exec(QStringLiteral("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values "
                               "('%1','部门%2','',0)")
                    .arg(i, 4, 10, QChar(u'0'))
                    .arg(i));
    StatisticsWindow window;
    bool busy = false;
    int columns = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, &window, [&] {
        if (!window.isFilling())
            return;
        busy = window.cursor().shape() == Qt::BusyCursor;
        // Esc is sent on the second tick that finds a fill running.
        if (++columns == 2)
            QTest::keyClick(&window, Qt::Key_Escape);
    });
    timer.start(0);
    // The test expects fillTable to return true even though Esc stopped it.
    QVERIFY(window.fillTable(window.baseGrid));
    // Stopping the timer keeps it from sending more Esc presses during the checks and the close
    // below.
    timer.stop();
    QVERIFY(busy);
    QVERIFY(!window.isFilling());
    QVERIFY(!window.fillAllocationTableButton->isEnabled()); // no base fill has completed
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    // Stopping resets the progress bar to its minimum.
    QCOMPARE(window.baseProgressBar->value(), window.baseProgressBar->minimum());
    // The last column was not reached.
    QCOMPARE(window.baseGrid->cell(window.baseGrid->colCount() - 1, window.baseGrid->fixedRows()), QString());
    // Esc with no fill running closes the window.
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void TestStatisticsWindow::unreadableDataIsSaid_data() {
    QTest::addColumn<QString>("table");
    // The table to drop, whether it is dropped before opening or before the allocation fill, and
    // the message expected.
    QTest::addColumn<bool>("atOpening"); // otherwise at 下一步
    QTest::addColumn<QString>("message");
    QTest::newRow("departments") << "TEmpClass" << true << "读取部门发生错误，统计表无法排列！";
    QTest::newRow("categories") << "TCustClass" << true << "读取费用类别发生错误，统计表无法排列！";
    QTest::newRow("employees") << "TEmployee" << true << "读取员工发生错误，统计表无法排列！";
    QTest::newRow("expense records") << "TBillDetail" << true << "读取费用明细发生错误，统计表没有填完！";
    QTest::newRow("formulas") << "TFormula" << false << "读取分摊公式发生错误，统计表没有填完！";
    QTest::newRow("positions") << "TFunc" << false
                               << "读取部门、员工、费用类别或职位发生错误，统计表没有填完！";
}

// The window says what it cannot read; one that cannot read its base table
// does not open.
void TestStatisticsWindow::unreadableDataIsSaid() {
    QFETCH(QString, table);
    QFETCH(bool, atOpening);
    QFETCH(QString, message);
    TestDatabase db;
    Fixture(db);
    QMdiArea area;
    SetChildArea(&area);
    if (atOpening) {
        // With the table gone before opening, the window says so and does not open.
        db.exec("Drop table " + table);
        PromptScript prompts;
        prompts.expectMessage(message);
        QVERIFY(!ShowStatisticsWindow());
        QVERIFY(area.subWindowList().isEmpty());
    } else {
        QVERIFY(ShowStatisticsWindow());
        auto* window = area.findChild<StatisticsWindow*>();
        // The table is dropped after a successful opening, so only the allocation fill meets the
        // error.
        db.exec("Drop table " + table);
        PromptScript prompts;
        prompts.expectMessage(message);
        window->fillAllocationTableButton->click();
        prompts.verifyDone();
        // The allocation's label marks it as not fully filled.
        QVERIFY(window->allocationFilledLabel->text().endsWith(QStringLiteral("（未填完）")));
    }
    SetChildArea(nullptr);
}

// A period that starts after it ends is refused, the tables left as they were.
void TestStatisticsWindow::reversedPeriodIsRefused() {
    TestDatabase db;
    Fixture(db);
    db.exec("Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values"
            "('2024-01-10 09:00:00','00010001','00010001','000100010001',5)");
    StatisticsWindow window;
    window.periodStart->setDate(QDate(2024, 1, 1));
    window.periodEnd->setDate(QDate(2024, 1, 31));
    // Without sub-levels, so the label below reads 部门不含下级费用.
    window.includeSubLevelsBox->setChecked(false);
    QVERIFY(window.fillTable(window.baseGrid));
    window.periodStart->setDate(QDate(2024, 2, 1));
    PromptScript prompts;
    const QString refusal =
        QStringLiteral("统计期间的第一天 2024-02-01 晚于最后一天 2024-01-31，请重新选择统计期间。");
    // The refusal is expected twice: once for the button, once for the box, which would also
    // refill.
    prompts.expectMessage(refusal).expectMessage(refusal);
    window.fillBaseTableButton->click();
    window.includeSubLevelsBox->click();
    prompts.verifyDone();
    // The January table and its label survive both refused fills.
    QCOMPARE(CellByCodes(window.baseGrid, "00010001", "000100010001"), QStringLiteral("5.00"));
    QCOMPARE(window.baseFilledLabel->text(),
             QStringLiteral("统计期间：2024-01-01 至 2024-01-31　部门不含下级费用"));
}

// Each page says what it was filled for; the allocation goes with the base
// table's period and is cleared when the base table is filled for another.
void TestStatisticsWindow::pagesSayWhatTheyShow() {
    TestDatabase db;
    Fixture(db);
    StatisticsWindow window;
    window.periodStart->setDate(QDate(2024, 1, 1));
    window.periodEnd->setDate(QDate(2024, 1, 31));
    window.includeSubLevelsBox->setChecked(false);
    QVERIFY(window.fillTable(window.baseGrid));
    const QString january = QStringLiteral("统计期间：2024-01-01 至 2024-01-31　部门不含下级费用");
    QCOMPARE(window.baseFilledLabel->text(), january);
    // Dates changed but not filled: the allocation is still January's.
    window.periodEnd->setDate(QDate(2024, 2, 29));
    window.fillAllocationTableButton->click();
    // The allocation takes the period of the last base fill, still January, not the dates now in
    // the editors.
    QCOMPARE(window.allocationFilledLabel->text(), january);
    QCOMPARE(CellByCodes(window.allocationGrid, "00010001", "000100010001"), QStringLiteral("2.00"));

    // The base table filled for the dates now shown: the allocation of
    // January is cleared away.
    window.includeSubLevelsBox->click();
    QCOMPARE(window.baseFilledLabel->text(),
             QStringLiteral("统计期间：2024-01-01 至 2024-02-29　部门包含下级费用"));
    QVERIFY(!window.pages->isTabVisible(1));
    QCOMPARE(window.allocationGrid->rowCount(), 0);
    QCOMPARE(window.allocationFilledLabel->text(), QString());
    QCOMPARE(window.allocationTotals->grandTotalLabel->text(), QString());

    // A new allocation for the new period takes the base table's label.
    window.fillAllocationTableButton->click();
    QCOMPARE(window.allocationFilledLabel->text(),
             QStringLiteral("统计期间：2024-01-01 至 2024-02-29　部门包含下级费用"));
    // The same period without the sub-levels: the allocation stays.
    window.includeSubLevelsBox->click();
    QVERIFY(window.pages->isTabVisible(1));
    QCOMPARE(CellByCodes(window.allocationGrid, "00010001", "000100010001"), QStringLiteral("2.00"));
}

void TestStatisticsWindow::drillDownFooterEqualsTheCell_data() {
    QTest::addColumn<bool>("includeSub");
    QTest::newRow("exact") << false;
    QTest::newRow("with what lies below") << true;
}

// Every cell of the base table opens the records whose sum it shows.
void TestStatisticsWindow::drillDownFooterEqualsTheCell() {
    QFETCH(bool, includeSub);
    TestDatabase db;
    DrillFixture(db);
    QMdiArea area;
    SetChildArea(&area);
    // Created on the heap and deleted at the end; the query windows it opens live in the area.
    auto* window = new StatisticsWindow;
    window->periodStart->setDate(QDate(2024, 1, 1));
    window->periodEnd->setDate(QDate(2024, 1, 31));
    window->includeSubLevelsBox->setChecked(includeSub);
    window->fillBaseTable();
    // A header cell opens nothing.
    QVERIFY(!window->drillDown(0, 0)); // a header cell
    // The 合计 beside the table counts each of January's records once.
    QCOMPARE(window->baseTotals->grandTotalLabel->text().trimmed(), QStringLiteral("28.75"));
    // The totals grid beside the table has one row per grid row.
    QCOMPARE(window->baseGrid->rowCount(), window->baseTotals->columnTotalsGrid->rowCount());
    const StringGrid* grid = window->baseGrid;
    int nonZero = 0;
    for (int c = grid->fixedCols(); c < grid->colCount(); ++c) {
        for (int r = grid->fixedRows(); r < grid->rowCount(); ++r) {
            // Every data cell must open a query whose Total footer equals the cell's text exactly.
            QVERIFY(window->drillDown(c, r));
            const QString footer = QueryFooterSum(area);
            QVERIFY2(footer == grid->cell(c, r),
                     qPrintable(QStringLiteral("%1/%2: %3, not %4")
                                    .arg(grid->cell(0, r), grid->cell(c, 0), footer, grid->cell(c, r))));
            nonZero += footer != QStringLiteral("0.00");
        }
    }
    // At least three cells must have non-zero sums, so the loop is not passing on zeros alone.
    QVERIFY(nonZero >= 3);
    delete window;
    SetChildArea(nullptr);
}

void TestStatisticsWindow::drillDownSaysWhatItLists_data() {
    // Each row gives the mode, the cell's row and column codes, and the label expected on the
    // query window.
    QTest::addColumn<bool>("includeSub");
    QTest::addColumn<QString>("rowCode");
    QTest::addColumn<QString>("colCode");
    QTest::addColumn<QString>("label");
    QTest::newRow("sub-category, department with what lies below")
        << true << "00010001"
        << "00010001"
        << "只列出：管理费用\\办公费 · 销售部（含下级） · 2024-01-01 至 2024-01-31 的记录";
    QTest::newRow("category, the department alone")
        << false << "0001"
        << "00010001"
        << "只列出：管理费用（不含下级） · 销售部（不含下级部门和员工） · 2024-01-01 至 2024-01-31 的记录";
    QTest::newRow("category with what lies below, employee")
        << true << "0001"
        << "0001000100019001"
        << "只列出：管理费用（含下级） · 员工 李四 · 2024-01-01 至 2024-01-31 的记录";
}

// A window opened on a cell's records says which cell it lists.
void TestStatisticsWindow::drillDownSaysWhatItLists() {
    QFETCH(bool, includeSub);
    QFETCH(QString, rowCode);
    QFETCH(QString, colCode);
    QFETCH(QString, label);
    TestDatabase db;
    DrillFixture(db);
    QMdiArea area;
    SetChildArea(&area);
    auto* window = new StatisticsWindow;
    window->periodStart->setDate(QDate(2024, 1, 1));
    window->periodEnd->setDate(QDate(2024, 1, 31));
    window->includeSubLevelsBox->setChecked(includeSub);
    window->fillBaseTable();
    const StringGrid* grid = window->baseGrid;
    int col = -1, row = -1;
    // Stops at the first matching column.
    for (int c = grid->fixedCols(); c < grid->colCount() && col < 0; ++c)
        if (grid->cell(c, 0) == colCode)
            col = c;
    // Row codes are taken from column 0; the last matching row wins.
    for (int r = grid->fixedRows(); r < grid->rowCount(); ++r)
        if (grid->cell(0, r) == rowCode)
            row = r;
    QVERIFY(col >= 0 && row >= 0);
    QVERIFY(window->drillDown(col, row));
    QCOMPARE(QuerySelection(area), label);
    // Called only to close the query window before the statistics window is deleted.
    QueryFooterSum(area);
    delete window;
    SetChildArea(nullptr);
}

// The reconciliation shows a dozen lines when the window has room for them and
// the table as many; the sizes the user gives the panes are kept.
void TestStatisticsWindow::reconciliationOpensTallEnoughToRead() {
    // Clears saved settings so pane sizes kept by an earlier run do not decide the first opening.
    ClearUserSettings();
    TestDatabase db;
    DrillFixture(db);
    QMdiArea area;
    // The area is made large enough that the window has room for a dozen lines.
    area.resize(1200, 1000);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    SetChildArea(&area);
    // Opens a window at a fixed size and shows the allocation page and its reconciliation tab
    // without filling. Processing events lets the layout settle before sizes are read.
    auto open = [&] {
        auto* window = new StatisticsWindow;
        QMdiSubWindow* frame = area.addSubWindow(window);
        frame->resize(1000, 900);
        frame->show();
        window->pages->setTabVisible(1, true);
        window->pages->setCurrentIndex(1);
        window->insightTabs->setCurrentWidget(window->reconciliationView);
        QCoreApplication::processEvents();
        return window;
    };
    StatisticsWindow* window = open();
    const StringGrid* grid = window->reconciliationView->reconciliationGrid;
    // 13 default row heights covers a header plus twelve lines; the message prints the height on
    // failure.
    QVERIFY2(grid->viewport()->height() >= 13 * grid->defaultRowHeight(),
             qPrintable(QString::number(grid->viewport()->height())));
    QVERIFY(window->allocationTotals->height() >= window->insightTabs->height());

    // The first pane gets 300 and the second the rest, so the splitter's total is unchanged.
    const QList<int> chosen{300, window->allocationSplitter->sizes().value(0) +
                                     window->allocationSplitter->sizes().value(1) - 300};
    window->allocationSplitter->setSizes(chosen);
    // setSizes does not emit splitterMoved; the signal is emitted by hand as a user's drag would.
    emit window->allocationSplitter->splitterMoved(300, 1);
    area.closeAllSubWindows();
    // Flushing deferred deletes destroys the first window before the second opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window = open();
    // The reopened window must come back with the sizes chosen.
    QCOMPARE(window->allocationSplitter->sizes(), chosen);
    area.closeAllSubWindows();
    SetChildArea(nullptr);
}

// Selecting an allocation cell explains it, an amount line opens its
// records, and the reconciliation shows each category row.
void TestStatisticsWindow::explanationPanelAndReconciliation() {
    TestDatabase db;
    DrillFixture(db);
    // XS gets a formula on category 0001: the COUNT token for department 00010001 and category
    // 00010001, divided by the SUM_F count of position XS.
    db.exec("Insert into TFunc (FuncCode,FuncName) Values ('XS','销售员');"
            "Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('XS','0001',"
            "'{COUNT 00010001:总部\\销售部\\ 00010001:管理费用\\办公费\\}/{SUM_F XS:销售员}')");
    QMdiArea area;
    SetChildArea(&area);
    auto* window = new StatisticsWindow;
    window->periodStart->setDate(QDate(2024, 1, 1));
    window->periodEnd->setDate(QDate(2024, 1, 31));
    window->fillBaseTable();
    window->fillAllocationTableButton->click();
    StringGrid* grid = window->allocationGrid;
    int col = -1, row = -1;
    for (int c = grid->fixedCols(); c < grid->colCount(); ++c)
        if (grid->cell(c, 0) == QStringLiteral("0001000100019001"))
            col = c;
    for (int r = grid->fixedRows(); r < grid->rowCount(); ++r)
        if (grid->cell(0, r) == QStringLiteral("0001"))
            row = r;
    // Selects 李四's cell in row 0001; the panel updates from the selection.
    grid->selectRange(QRect(col, row, 1, 1));
    CellExplanationPanel* panel = window->cellExplanationPanel;
    QCOMPARE(panel->cellLabel->text(),
             QStringLiteral("员工 0001000100019001 李四，职位 XS 销售员，费用类别 0001 管理费用"));
    // 12.25 is 5 + 7.25, the January records on category 00010001 booked on department 00010001.
    // 2.00 is the two XS employees.
    QCOMPARE(panel->expandedFormulaLabel->text(), QStringLiteral("12.25/2.00"));
    QCOMPARE(panel->expandedFormulaLabel->toolTip(),
             panel->expandedFormulaLabel->text()); // whole, however narrow the panel
    // 12.25 / 2 = 6.125, shown as 6.13.
    QCOMPARE(panel->resultLabel->text(), QStringLiteral("6.13"));
    QCOMPARE(panel->tokenList->count(), 2);
    QCOMPARE(panel->tokenList->item(0)->text(),
             QStringLiteral("管理费用\\办公费 在 销售部 的发生额 = 12.25"));
    QCOMPARE(panel->tokenList->item(1)->text(), QStringLiteral("职位 销售员 的人数 = 2"));
    // Activating the amount line opens a query on exactly those records, and its footer is 12.25.
    emit panel->tokenList->itemActivated(panel->tokenList->item(0));
    QCOMPARE(QuerySelection(area),
             QStringLiteral("只列出：管理费用\\办公费 · 销售部 · 2024-01-01 至 2024-01-31 的记录"));
    QCOMPARE(QueryFooterSum(area), QStringLiteral("12.25"));
    // QueryFooterSum closed the previous query, so no query window may remain after the headcount
    // line.
    emit panel->tokenList->itemActivated(panel->tokenList->item(1)); // a headcount has no records
    QVERIFY(area.findChildren<ExpenseQueryWindow*>().isEmpty());

    // 管理费用 has 11.00 booked on it and 2 x 6.13 allocated; 办公费 has 17.75
    // booked on it and 2 x 4.00 allocated.
    const StringGrid* reconcile = window->reconciliationView->reconciliationGrid;
    // A header row plus one row per category.
    QCOMPARE(reconcile->rowCount(), 3);
    QStringList lines;
    for (int r = 1; r < reconcile->rowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < reconcile->colCount(); ++c)
            fields.append(reconcile->cell(c, r));
        lines.append(fields.join(u','));
        // Every category row is expected to be highlighted.
        QVERIFY(reconcile->gridModel()->rowHighlighted(r));
    }
    // Fields are code, name, booked, allocated and allocated minus booked: 12.26 - 11.00 = 1.26,
    // and 8.00 - 17.75 = -9.75. 17.75 is 5 + 7.25 + 3.5 + 2.
    QCOMPARE(lines, (QStringList{"0001,管理费用,11.00,12.26,1.26", "00010001,办公费,17.75,8.00,-9.75"}));
    // 12.26 + 8.00 = 20.26, the sum of the allocated column.
    QCOMPARE(window->allocationTotals->grandTotalLabel->text().trimmed(), QStringLiteral("20.26"));
    delete window;
    SetChildArea(nullptr);
}

// Creates the application object and runs the slots of TestStatisticsWindow.
QTEST_MAIN(TestStatisticsWindow)
#include "tst_statisticswindow.moc"
