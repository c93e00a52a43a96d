// The data grid: display texts of the column descriptions, footers following
// deletions, title-click sorting with its marker, the current row shared with
// the dataset, the row double-click and the looks of rows.

#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/pagedquery.h"
#include "support/testsupport.h"
#include "widgets/datagrid.h"

#include <QBrush>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a column description from a field name and an optional title only; every other member
// keeps the DataGridColumn default, which later checks rely on, such as the width of 80 that the
// untouched hidden ID column reports in gridShowsTheDataset.
DataGridColumn Column(const QString& field, const QString& title = QString()) {
    DataGridColumn column;
    column.fieldName = field;
    column.title = title;
    return column;
}

// The expense list's columns, as the query window describes them.
QVector<DataGridColumn> BillColumns() {
    QVector<DataGridColumn> columns = {Column("ID", "序号"),
                                       Column("OcrDate", "发生日期"),
                                       Column("ContractNo", "合同编号"),
                                       Column("DepartCode", "部门代码"),
                                       Column("EmpName", "职员名称"),
                                       Column("Total", "金额")};
    // The fourth footer member acts as the display format of the computed value, so a count of
    // three shows as "3条" and a sum of 110.3 as "110.30"; the static text footer needs no format.
    columns[0].footer = {DataGridFooter::Kind::StaticText, QStringLiteral("合计"), {}, {}, Qt::AlignCenter};
    columns[1].displayFormat = QStringLiteral("yyyy-MM-dd");
    columns[2].footer = {DataGridFooter::Kind::Count, {}, {}, QStringLiteral("0条"), Qt::AlignCenter};
    // DepartCode stays hidden yet can still be sorted on, as the "hidden column" sort case shows.
    columns[3].visible = false;
    columns[5].displayFormat = QStringLiteral("0.00");
    columns[5].alignment = Qt::AlignRight | Qt::AlignVCenter;
    columns[5].footer = {DataGridFooter::Kind::Sum, {}, {}, QStringLiteral("0.00"), Qt::AlignCenter};
    return columns;
}

// Three expense records; the statement lists them newest first.
void InsertBills(TestDatabase& db) {
    // Totals are 10.10, 0.2 and 100, so the sum footer reads 110.30; by date the order is ID 2
    // (January), ID 3 (February), ID 1 (March).
    db.exec(QStringLiteral("Insert into TBillDetail (ID,OcrDate,ContractNo,DepartCode,EmpName,Total) "
                           "Values(1,'2024-03-05 14:30:00','HT-2','0001','张三',10.10);"
                           "Insert into TBillDetail (ID,OcrDate,ContractNo,DepartCode,EmpName,Total) "
                           "Values(2,'2024-01-20 08:00:00','HT-3','0001','李四',0.2);"
                           "Insert into TBillDetail (ID,OcrDate,ContractNo,DepartCode,EmpName,Total) "
                           "Values(3,'2024-02-11 23:59:59','HT-1','0002','王五',100)"));
}

// Reads the grid's display text for every model row, so key lists, formats and hidden columns are
// all reflected as the user would see them.
QStringList ColumnTexts(const DataGrid& grid, int column) {
    QStringList texts;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        texts.append(grid.cellText(row, column));
    return texts;
}

// Collects one footer text per model column, hidden ones included, which is why every expected
// list has six entries.
QStringList FooterTexts(const DataGrid& grid) {
    QStringList texts;
    for (int column = 0; column < grid.model()->columnCount(); ++column)
        texts.append(grid.footerText(column));
    return texts;
}

// Yields -1 when the grid has no current index, as after the last row is deleted.
int CurrentRow(const DataGrid& grid) {
    return grid.currentIndex().isValid() ? grid.currentIndex().row() : -1;
}

} // namespace

// Each slot builds its own TestDatabase, dataset and grid, so no state carries over between tests;
// the _data slots feed rows to the slot of the same name.
class TestDataGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void columnText_data();
    void columnText();
    void gridShowsTheDataset();
    void footersFollowDeletionsDownToTheEmptyList();
    void sortOrdersRowsAndMarksTheTitle_data();
    void sortOrdersRowsAndMarksTheTitle();
    void titleClickLeavesTheOrderToTheReceiver();
    void currentRowIsTheDatasetsCurrentRow();
    void lastRowScrollsUpAboveTheFooter();
    void doubleClickNamesTheRow();
    void rowLooks();
    void pagedListReadsEveryRowInOrder_data();
    void pagedListReadsEveryRowInOrder();
};

void TestDataGrid::columnText_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");
    const QStringList noKeys;
    // Key i selects entry i of the pick list that columnText sets, so "0" and "1" map to its first
    // and second entries.
    const QStringList sex{"0", "1"};
    QTest::newRow("stored date-time as date")
        << QVariant("2024-03-05 14:30:00") << "yyyy-MM-dd" << noKeys << "2024-03-05";
    QTest::newRow("text that is no date") << QVariant("soon") << "yyyy-MM-dd" << noKeys << "soon";
    QTest::newRow("NULL date") << QVariant() << "yyyy-MM-dd" << noKeys << "";
    QTest::newRow("amount") << QVariant(12.5) << "0.00" << noKeys << "12.50";
    // -0.125 is exact in binary, so this case really tests the half-way rule rather than a value
    // just under or over it.
    QTest::newRow("half a cent rounds away from zero") << QVariant(-0.125) << "0.00" << noKeys << "-0.13";
    // -0.001 rounds to zero, and the text must carry no minus sign.
    QTest::newRow("tiny negative amount") << QVariant(-0.001) << "0.00" << noKeys << "0.00";
    QTest::newRow("integer amount") << QVariant(qlonglong(100)) << "0.00" << noKeys << "100.00";
    QTest::newRow("numeric text") << QVariant("3") << "0.00" << noKeys << "3.00";
    QTest::newRow("text that is no number") << QVariant("n/a") << "0.00" << noKeys << "n/a";
    QTest::newRow("count with unit") << QVariant(qlonglong(7)) << "0条" << noKeys << "7条";
    QTest::newRow("no decimals, no negative zero") << QVariant(-0.4) << "0" << noKeys << "0";
    QTest::newRow("one decimal") << QVariant(1234.56) << "0.0" << noKeys << "1234.6";
    QTest::newRow("no format") << QVariant(12.5) << "" << noKeys << "12.5";
    QTest::newRow("key 0") << QVariant(qlonglong(0)) << "" << sex << "男";
    QTest::newRow("key 1") << QVariant(qlonglong(1)) << "" << sex << "女";
    QTest::newRow("no matching key") << QVariant(qlonglong(-1)) << "" << sex << "";
    QTest::newRow("NULL under a key list") << QVariant() << "" << sex << "";
    // With a key list set, the format is ignored even though the value is numeric.
    QTest::newRow("key list wins over format") << QVariant(qlonglong(1)) << "0.00" << sex << "女";
    // Key "2" is the third key but the pick list has only two entries, so the text is empty rather
    // than an error.
    QTest::newRow("key without pick entry") << QVariant("2") << "" << QStringList{"0", "1", "2"} << "";
}

void TestDataGrid::columnText() {
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    DataGridColumn column = Column("F");
    column.displayFormat = format;
    column.keyList = keys;
    // The pick list is the same for every row; cases with no keys never use it and show the
    // formatted value instead.
    column.pickList = QStringList{"男", "女"};
    QCOMPARE(ColumnText(column, value), text);
}

void TestDataGrid::gridShowsTheDataset() {
    TestDatabase db;
    db.exec(QStringLiteral("Insert into TFunc (FuncCode,FuncName) Values('ZJL','总经理');"
                           "Insert into TEmployee (Code,UserName,Sex,ZZStu,TypeCode,FuncCode) "
                           "Values('00010001','张三',0,1,'0001','ZJL');"
                           "Insert into TEmployee (Code,UserName,Sex,ZZStu,TypeCode,FuncCode) "
                           "Values('00010002','李丽',1,-1,'0001','NONE')"));
    TDataSet data(*DM);
    data.setCommandText(
        QStringLiteral("Select TEmployee.*,TFunc.FuncName from TEmployee left join TFunc on  "
                       "TEmployee.FuncCode=TFunc.FuncCode where   TEmployee.TypeCode='0001'"));
    DataGrid grid;
    // Column 0 is hidden and column 3 gets an explicit width; the rest keep defaults, which the
    // width checks at the end compare against.
    QVector<DataGridColumn> columns = {Column("ID"), Column("UserName", "姓名"), Column("Sex", "性别"),
                                       Column("FuncName", "职位"), Column("ZZStu", "在职状态")};
    columns[0].visible = false;
    columns[2].keyList = columns[4].keyList = QStringList{"0", "1"};
    columns[2].pickList = QStringList{"男", "女"};
    columns[4].pickList = QStringList{"离职", "在职"};
    columns[3].width = 120;
    grid.setColumns(columns);
    grid.setDataSet(&data);
    // Attaching to a dataset that is not yet open must give zero rows, not a failure.
    QCOMPARE(grid.model()->rowCount(), 0); // closed: an empty list
    data.open();

    // Opening the dataset after setDataSet is enough for the grid to fill; no further call on the
    // grid is made.
    QCOMPARE(grid.model()->rowCount(), 2);
    QCOMPARE(ColumnTexts(grid, 1), (QStringList{"张三", "李丽"}));
    QCOMPARE(ColumnTexts(grid, 2), (QStringList{"男", "女"}));
    // The second employee's FuncCode has no TFunc row, so the left join gives NULL and the cell is
    // empty.
    QCOMPARE(ColumnTexts(grid, 3), (QStringList{"总经理", ""}));
    QCOMPARE(ColumnTexts(grid, 4), (QStringList{"在职", ""})); // no status chosen (-1)
    QVERIFY(grid.isColumnHidden(0));
    QVERIFY(!grid.cellText(0, 0).isEmpty()); // a hidden column still has its texts
    const QAbstractItemModel& model = *grid.model();
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("职位"));
    // The title is centred although no header alignment was described.
    QCOMPARE(model.headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    // Cells are read-only; edits go through the dataset, as currentRowIsTheDatasetsCurrentRow
    // does.
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);

    grid.horizontalHeader()->resizeSection(3, 150); // the user widens a column
    // A section resized in the header is written back into columns(), so reading the columns keeps
    // the user's width.
    QCOMPARE(grid.columns()[3].width, 150);
    QCOMPARE(grid.columns()[0].width, 80); // a hidden column keeps its described width
    QCOMPARE(grid.columns()[2].pickList, (QStringList{"男", "女"}));
}

void TestDataGrid::footersFollowDeletionsDownToTheEmptyList() {
    TestDatabase db;
    InsertBills(db);
    TDataSet data(*DM);
    DataGrid grid;
    grid.setColumns(BillColumns());
    grid.setFooterVisible(true);
    grid.setDataSet(&data);
    // Before any query only the static text shows; count and sum stay empty rather than "0条" and
    // "0.00".
    QCOMPARE(FooterTexts(grid), (QStringList{"合计", "", "", "", "", ""})); // no query yet
    data.setCommandText(QStringLiteral("Select * from TBillDetail Order by ID Desc"));
    data.open();
    // Three rows give "3条"; 10.10 + 0.2 + 100 gives "110.30".
    QCOMPARE(FooterTexts(grid), (QStringList{"合计", "", "3条", "", "", "110.30"}));

    data.setRecNo(1); // the middle row, ID 2
    data.deleteRow();
    QCOMPARE(ColumnTexts(grid, 0), (QStringList{"3", "1"}));
    // Removing ID 2 takes 0.2 off the sum: 110.30 - 0.2 = 110.10.
    QCOMPARE(FooterTexts(grid), (QStringList{"合计", "", "2条", "", "", "110.10"}));
    QCOMPARE(CurrentRow(grid), 1); // the row after the deleted one
    // Row 1 is ID 1, so after this deletion only ID 3 with 100.00 is left.
    data.deleteRow();
    QCOMPARE(CurrentRow(grid), 0); // the last row went: the one before it
    QCOMPARE(FooterTexts(grid), (QStringList{"合计", "", "1条", "", "", "100.00"}));
    data.deleteRow();
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(CurrentRow(grid), -1);
    // An open but empty list formats zero through the footer formats, unlike the closed state
    // below.
    QCOMPARE(FooterTexts(grid), (QStringList{"合计", "", "0条", "", "", "0.00"}));

    data.close();
    // Closing returns the footers to the no-query state, with empty count and sum.
    QCOMPARE(FooterTexts(grid), (QStringList{"合计", "", "", "", "", ""}));
}

void TestDataGrid::sortOrdersRowsAndMarksTheTitle_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("ids");
    // Totals 0.2, 10.10 and 100 compare as numbers; as text "100" would come before "10.10".
    QTest::newRow("amount ascending, as numbers") << 5 << true << QStringList{"2", "1", "3"};
    QTest::newRow("amount descending") << 5 << false << QStringList{"3", "1", "2"};
    QTest::newRow("date ascending") << 1 << true << QStringList{"2", "3", "1"};
    QTest::newRow("name ascending, by pinyin") << 4 << true << QStringList{"2", "3", "1"};
    // DepartCode descending puts ID 3 ('0002') first; IDs 1 and 2 tie on '0001' and appear as 1
    // then 2.
    QTest::newRow("hidden column") << 3 << false << QStringList{"3", "1", "2"};
}

void TestDataGrid::sortOrdersRowsAndMarksTheTitle() {
    QFETCH(int, column);
    QFETCH(bool, ascending);
    QFETCH(QStringList, ids);
    TestDatabase db;
    InsertBills(db);
    TDataSet data(*DM);
    data.setCommandText(QStringLiteral("Select * from TBillDetail Order by ID"));
    DataGrid grid;
    grid.setColumns(BillColumns());
    grid.setDataSet(&data);
    // sortByColumn reports false while the dataset has never been opened.
    QVERIFY(!grid.sortByColumn(column, ascending)); // nothing to sort before the query ran
    data.open();
    // The current record is ID 3 before the sort, so the check after sorting shows that grid and
    // dataset still agree once rows move.
    data.setRecNo(2);

    QVERIFY(grid.sortByColumn(column, ascending));
    QCOMPARE(ColumnTexts(grid, 0), ids);
    QCOMPARE(grid.sortColumn(), column);
    QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), column);
    QCOMPARE(grid.horizontalHeader()->sortIndicatorOrder(),
             ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    QCOMPARE(CurrentRow(grid), data.recNo());

    // Reopening reruns the statement: the sort column is dropped, the marker cleared and rows
    // return to ID order.
    data.open(); // a new query: the statement's order, no marker
    QCOMPARE(grid.sortColumn(), -1);
    QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), -1);
    QCOMPARE(ColumnTexts(grid, 0), (QStringList{"1", "2", "3"}));
}

void TestDataGrid::titleClickLeavesTheOrderToTheReceiver() {
    TestDatabase db;
    InsertBills(db);
    TDataSet data(*DM);
    data.setCommandText(QStringLiteral("Select * from TBillDetail Order by ID"));
    data.open();
    DataGrid grid;
    grid.setColumns(BillColumns());
    grid.setDataSet(&data);
    grid.resize(700, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy clicks(&grid, &DataGrid::titleClicked);
    QHeaderView* titles = grid.horizontalHeader();
    // Clicks the centre of a title section, computed from its viewport position and size so it
    // lands on that section wherever it is drawn.
    auto clickTitle = [&](int column) {
        const QPoint centre(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                            titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, centre);
    };

    clickTitle(4); // nobody sorts: no marker appears
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 4);
    // The grid emits titleClicked with the section but neither sorts nor marks the title by
    // itself.
    QCOMPARE(titles->sortIndicatorSection(), -1);

    // A receiver that sorts descending on every click, as a shared toggle may.
    connect(&grid, &DataGrid::titleClicked, &grid, [&grid](int column) { grid.sortByColumn(column, false); });
    clickTitle(5);
    // A second click on the same title still ends descending: the order comes from the receiver's
    // call, not from the header flipping it.
    clickTitle(5);
    QCOMPARE(titles->sortIndicatorSection(), 5);
    QCOMPARE(titles->sortIndicatorOrder(), Qt::DescendingOrder);
    // Amount descending: 100 (ID 3), 10.10 (ID 1), 0.2 (ID 2).
    QCOMPARE(ColumnTexts(grid, 0), (QStringList{"3", "1", "2"}));
}

void TestDataGrid::currentRowIsTheDatasetsCurrentRow() {
    TestDatabase db;
    InsertBills(db);
    TDataSet data(*DM);
    data.setCommandText(QStringLiteral("Select * from TBillDetail Order by ID"));
    DataGrid grid;
    grid.setColumns(BillColumns());
    grid.setDataSet(&data);
    data.open();
    // Opening makes the first row current in both grid and dataset.
    QCOMPARE(CurrentRow(grid), 0);

    grid.selectRow(2); // the user picks a row
    // Choosing a row in the grid moves the dataset's record to it; row 2 is ID 3 with contract
    // HT-1.
    QCOMPARE(data.recNo(), 2);
    QCOMPARE(data.asString("ContractNo"), QStringLiteral("HT-1"));
    // Only the current row's vertical header carries the marker; other rows show an empty header.
    QCOMPARE(grid.model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    QCOMPARE(grid.model()->headerData(0, Qt::Vertical).toString(), QString());

    // A walk through all rows leaves the dataset past its end; the grid shows
    // the last row and leaves the dataset where it stands.
    for (data.first(); !data.eof(); data.next()) {
    }
    // followRecNo makes the grid follow the dataset's record; past the end it picks the last row
    // and does not move the dataset back.
    grid.followRecNo();
    QCOMPARE(CurrentRow(grid), 2);
    QVERIFY(data.eof());

    // Rows written through the dataset: a changed row stays current, an
    // appended one becomes current.
    data.setRecNo(0);
    grid.followRecNo();
    data.edit();
    data.setValue("EmpName", QStringLiteral("赵六"));
    data.post();
    // A posted change shows up in the cell at once.
    QCOMPARE(grid.cellText(0, 4), QStringLiteral("赵六"));
    QCOMPARE(CurrentRow(grid), 0);
    data.append();
    data.setValue("Total", 5);
    // The dataset is still writing the appended record here, so this selection must not move it.
    grid.selectRow(1); // while a row is being written, choosing a row does not move the dataset
    data.post();
    QCOMPARE(grid.model()->rowCount(), 4);
    // The appended row comes last, index 3, and becomes current; the sum grows from 110.30 by 5 to
    // 115.30.
    QCOMPARE(CurrentRow(grid), 3);
    QCOMPARE(grid.footerText(5), QStringLiteral("115.30"));
}

void TestDataGrid::lastRowScrollsUpAboveTheFooter() {
    TestDatabase db;
    for (int i = 0; i < 40; ++i)
        db.exec(QStringLiteral("Insert into TBillDetail (Total) Values(%1)").arg(i));
    TDataSet data(*DM);
    data.setCommandText(QStringLiteral("Select * from TBillDetail Order by ID"));
    data.open();
    DataGrid grid;
    grid.setColumns(BillColumns());
    grid.setFooterVisible(true);
    grid.setDataSet(&data);
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    const QWidget* footer = grid.findChild<QWidget*>(QStringLiteral("footer"));
    QVERIFY(footer && footer->isVisible());
    // The footer lies over the bottom edge of the viewport rather than below it.
    QCOMPARE(footer->geometry().bottom(), grid.viewport()->geometry().bottom());
    // Rows are only fully visible above this line, the viewport height less the footer height.
    const int visibleBottom = grid.viewport()->height() - footer->height();

    data.setRecNo(39);
    grid.followRecNo();
    // Following the last record scrolls far enough that row 39 clears the footer.
    QVERIFY(grid.rowViewportPosition(39) + grid.rowHeight(39) <= visibleBottom);
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    // At full scroll the last row's bottom meets the footer exactly, so the scroll range covers
    // the footer's height and no more.
    QCOMPARE(grid.rowViewportPosition(39) + grid.rowHeight(39), visibleBottom);
}

void TestDataGrid::rowLooks() {
    TestDatabase db;
    for (int i = 0; i < 40; ++i)
        db.exec(QStringLiteral("Insert into TBillDetail (Total) Values(%1)").arg(i));
    TDataSet data(*DM);
    data.setCommandText(QStringLiteral("Select * from TBillDetail Order by ID"));
    data.open();
    DataGrid grid;
    grid.setColumns(BillColumns());
    grid.setDataSet(&data);
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    auto look = [&](int row, int role) { return grid.model()->index(row, 5).data(role); };
    // With no look function set, cells carry no foreground or tooltip data.
    QVERIFY(!look(0, Qt::ForegroundRole).isValid() && !look(0, Qt::ToolTipRole).isValid());

    // The user scrolled down, leaving the current row at the top.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    // Kept to show that applying row looks does not reset the scroll position.
    const int scrolled = grid.verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
    // Returns a look function with its threshold copied in, so each call to marking keeps its own
    // limit.
    auto marking = [&](double least) {
        return [&data, least](int row) {
            DataGridRowLook look;
            if (data.valueAt(row, data.fieldIndex("Total")).toDouble() >= least)
                look = {QColor(Qt::gray), QStringLiteral("至少 %1").arg(least)};
            return look;
        };
    };
    grid.setRowLooks(marking(30));
    // A single dataChanged covers all rows, with scroll position and current row left alone.
    QCOMPARE(changed.size(), 1); // the rows are shown anew, where they were
    QCOMPARE(grid.verticalScrollBar()->value(), scrolled);
    QCOMPARE(CurrentRow(grid), 0);
    QVERIFY(!look(29, Qt::ForegroundRole).isValid() && !look(29, Qt::ToolTipRole).isValid());
    QCOMPARE(look(30, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::gray));
    QCOMPARE(look(30, Qt::ToolTipRole).toString(), QStringLiteral("至少 30"));
    grid.setRowLooks(marking(35));
    // Replacing the function drops the old marks: row 30 is below the new limit of 35.
    QVERIFY(!look(30, Qt::ForegroundRole).isValid());
    QCOMPARE(look(39, Qt::ToolTipRole).toString(), QStringLiteral("至少 35"));
    // An empty function clears every look.
    grid.setRowLooks({});
    QVERIFY(!look(39, Qt::ForegroundRole).isValid() && !look(39, Qt::ToolTipRole).isValid());
}

void TestDataGrid::doubleClickNamesTheRow() {
    TestDatabase db;
    InsertBills(db);
    TDataSet data(*DM);
    data.setCommandText(QStringLiteral("Select * from TBillDetail Order by ID"));
    data.open();
    DataGrid grid;
    grid.setColumns(BillColumns());
    grid.setDataSet(&data);
    grid.resize(700, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy doubleClicks(&grid, &DataGrid::rowDoubleClicked);

    // The centre of row 1 in the contract column.
    const QPoint onRow = grid.visualRect(grid.model()->index(1, 2)).center();
    // A real double-click follows a single click; the test sends both in that order.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, onRow);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, onRow);
    QCOMPARE(doubleClicks.size(), 1);
    QCOMPARE(doubleClicks.at(0).at(0).toInt(), 1);
    // The double-clicked row also becomes the dataset's record.
    QCOMPARE(data.recNo(), 1);

    // Five pixels above the bottom of a 300-pixel viewport lies below the three rows.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(5, grid.viewport()->height() - 5));
    QCOMPARE(doubleClicks.size(), 1);                                // below the rows: no row, no signal
    QVERIFY(grid.selectionModel()->isRowSelected(1, QModelIndex())); // and the current row stays chosen
}

// A paged list of several pages: every row in the order asked for, whichever
// way it is reached, ties by ID, NULL before every value; the footer from the
// aggregate; the place of a row by its ID; a bounded number of pages held.
void TestDataGrid::pagedListReadsEveryRowInOrder_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<bool>("fromTheEnd"); // Ctrl+End first, then upwards
    // The IDs of the rows: 1, 2, 3, … with 1; far enough apart with 97 that a
    // page is never found among the IDs next to the one before, and it is
    // looked for in the engine's own way.
    QTest::addColumn<int>("idStep");
    QTest::newRow("newest first") << QString() << true << false << 1;
    QTest::newRow("newest first, from the end") << QString() << true << true << 1;
    QTest::newRow("newest first, IDs apart") << QString() << true << false << 97;
    QTest::newRow("newest first, IDs apart, from the end") << QString() << true << true << 97;
    QTest::newRow("oldest first, from the end") << QString() << false << true << 1;
    QTest::newRow("amount ascending") << "Total" << false << false << 1;
    QTest::newRow("amount descending, from the end") << "Total" << true << true << 1;
    QTest::newRow("contract with NULLs, ascending") << "ContractNo" << false << false << 1;
    QTest::newRow("contract with NULLs, descending, from the end") << "ContractNo" << true << true << 1;
    // Names by pinyin, not by code point (where 阿 comes last).
    QTest::newRow("name in pinyin with NULLs, ascending") << "EmpName" << false << false << 1;
    QTest::newRow("name in pinyin with NULLs, ascending, from the end") << "EmpName" << false << true << 1;
    QTest::newRow("name in pinyin with NULLs, descending") << "EmpName" << true << false << 1;
    QTest::newRow("name in pinyin with NULLs, descending, from the end") << "EmpName" << true << true << 1;
}

void TestDataGrid::pagedListReadsEveryRowInOrder() {
    QFETCH(QString, field);
    QFETCH(bool, descending);
    QFETCH(bool, fromTheEnd);
    QFETCH(int, idStep);
    TestDatabase db;
    // Two full pages plus 57 rows, so the last page is partly filled and page edges are crossed
    // twice.
    const int rows = 2 * TPagedQuery::PageSize + 57;
    // Amounts repeat every 7 rows; every fifth contract number is NULL; names repeat every 6 rows, one of
    // them NULL; one record is outside the list.
    const QStringList names = {QString(), "张三", "李四", "王五", "阿强", "赵六"};
    const QStringList namesInPinyin = {"阿强", "李四", "王五", "张三", "赵六"};
    // Generates rows + 1 records; record i=3 gets DepartCode '0002' and falls outside the filtered
    // list, leaving exactly rows rows. For example i=10 gives contract NULL, name at index 4 of
    // names, Total 3/4 = 0.75 and ID 10 * idStep.
    db.exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO TBillDetail (ID, OcrDate, ContractNo, DepartCode, EmpName, Total) "
            "SELECT i * %2, '2024-01-01 00:00:00', CASE WHEN i % 5 = 0 THEN NULL ELSE 'HT' || (i % 9) END, "
            "CASE WHEN i = 3 THEN '0002' ELSE '0001' END, "
            "CASE i % 6 WHEN 1 THEN '张三' WHEN 2 THEN '李四' WHEN 3 THEN '王五' WHEN 4 THEN '阿强' "
            "WHEN 5 THEN '赵六' END, (i % 7) / 4.0 FROM n")
            .arg(rows + 1)
            .arg(idStep));
    struct Row {
        qint64 id;
        QVariant key;
    };
    QVector<Row> expected;
    long double sum = 0;
    // Rebuilds in memory what the SQL inserted, skipping i=3 just as the filter will.
    for (int i = 1; i <= rows + 1; ++i) {
        if (i == 3)
            continue;
        const QVariant contract = i % 5 == 0 ? QVariant() : QVariant(QStringLiteral("HT%1").arg(i % 9));
        const qint64 id = qint64(i) * idStep;
        const QString name = names[i % 6];
        // The key that decides order: Total, the ID when no field is sorted, the pinyin rank of
        // the name, or the contract text; NULL name and contract stay invalid.
        const QVariant key = field == "Total"  ? QVariant(double(i % 7) / 4.0)
                             : field.isEmpty() ? QVariant(id)
                             : field == "EmpName"
                                 ? (name.isNull() ? QVariant() : QVariant(namesInPinyin.indexOf(name)))
                                 : contract;
        expected.append({id, key});
        // Every Total is a multiple of a quarter, which binary represents exactly, so this sum
        // carries no rounding error.
        sum += (i % 7) / 4.0L;
    }
    // NULL first, then by value, then ID; all reversed when descending.
    auto less = [](const Row& a, const Row& b) {
        // An invalid (NULL) key sorts before any valid one.
        if (a.key.isValid() != b.key.isValid())
            return !a.key.isValid();
        const auto order = a.key.isValid() ? QVariant::compare(a.key, b.key) : QPartialOrdering::Equivalent;
        // Equal keys, and two NULLs, fall back to the ascending ID.
        return order != QPartialOrdering::Equivalent ? order == QPartialOrdering::Less : a.id < b.id;
    };
    std::sort(expected.begin(), expected.end(), less);
    // Reversing the whole list puts NULLs last and ties in descending ID order when descending.
    if (descending)
        std::reverse(expected.begin(), expected.end());

    TPagedQuery list(*DM);
    // The extra condition with its bound parameter keeps only DepartCode '0001', excluding record
    // i=3.
    list.setSource("TBillDetail", {QStringLiteral(" and DepartCode=?"), {QStringLiteral("0001")}});
    list.setSumFields({"Total"});
    // With no field chosen, the ID order alone decides the list, in the direction under test.
    list.setDefaultOrder("ID", field.isEmpty() ? descending : true);
    DataGrid grid;
    grid.setColumns(BillColumns());
    grid.setFooterVisible(true);
    grid.setPagedQuery(&list);
    list.open();
    // The first page at once; the count and the sum when the aggregate has run, never a wrong total
    // meanwhile.
    QCOMPARE(grid.model()->rowCount(), TPagedQuery::PageSize);
    // While the aggregate has not run, the count and sum footers show PendingFooterText, never a
    // partial total.
    QCOMPARE(FooterTexts(grid)[2], PendingFooterText);
    QCOMPARE(FooterTexts(grid)[5], PendingFooterText);
    // Sorting happens while the aggregate may still be pending; the footers must still reach the
    // right totals.
    if (!field.isEmpty())
        grid.sortByColumn(field == "Total" ? 5 : field == "EmpName" ? 4 : 2, !descending);
    // QTRY_COMPARE keeps running the event loop until the aggregate has delivered the count.
    QTRY_COMPARE(FooterTexts(grid)[2], QStringLiteral("%1条").arg(rows));
    QCOMPARE(FooterTexts(grid)[5], FormatNumber(sum, "0.00"));
    // Once the count is known the model reports every row, not just those loaded.
    QCOMPARE(grid.model()->rowCount(), rows);

    QVector<qint64> ids(rows);
    const int idField = list.fieldIndex("ID");
    for (int step = 0; step < rows; ++step) {
        // From the end, rows are read last to first, so pages load in reverse, including the
        // partial last page first.
        const int row = fromTheEnd ? rows - 1 - step : step;
        ids[row] = list.valueAt(row, idField).toLongLong();
    }
    QVector<qint64> wanted;
    for (const Row& row : expected)
        wanted.append(row.id);
    QCOMPARE(ids, wanted);
    // However the rows were reached, no more than MaxPages pages stay held.
    QVERIFY(list.heldPages() <= TPagedQuery::MaxPages);

    // A row's place by its ID, the one outside the list nowhere.
    list.close();
    // Reopening brings back the default order, so the chosen field is sorted again through the
    // list directly.
    list.open();
    if (!field.isEmpty())
        list.sort(field, descending);
    // The second-to-last row lies on the partial last page, which rowOfId must find without the
    // grid having read it.
    QCOMPARE(list.rowOfId(wanted[rows - 2]), rows - 2);
    // ID 3 * idStep is record i=3, filtered out of the list, so it has no row.
    QCOMPARE(list.rowOfId(3 * idStep), -1);
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
