// The 导入费用 window: every row of a file previewed, bad rows highlighted with
// their reasons, a good file imported as one batch that an open query window
// shows, and the batch taken back once.

#include "bills/expensequerywindow.h"
#include "common/helpers.h"
#include "common/openwindow.h"
#include "data/datamodule.h"
#include "imports/importwindow.h"
#include "output/xlsxfile.h"
#include "support/testsupport.h"
#include "widgets/datagrid.h"
#include "widgets/stringgrid.h"
#include "widgets/stringgridmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 王五 in 财务部, a 张三 in each 销售部.
void Organisation(TestDatabase& db) {
    // Two departments named 销售部 under different parents and two employees named 张三 make a bare
    // name ambiguous. GoodCsv's path 总部\销售部 picks 00010001 and, with it, E1.
    db.exec("Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values"
            "('0001','管理费用','',0),('00010001','办公费','0001',1),('00010002','差旅费','0001',1);"
            "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values"
            "('0001','总部','',0),('00010001','销售部','0001',1),('00010002','财务部','0001',1),"
            "('0002','分公司','',0),('00020001','销售部','0002',1);"
            "Insert into TEmployee (Code,UserName,TypeCode,ZZStu) Values"
            "('E1','张三','00010001',1),('E3','张三','00020001',1),('E4','王五','00010002',1)");
}

// Dates counted back from today keep the rows inside the query window's default period on whatever
// day the test runs.
QString Day(int daysAgo) {
    return QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd"));
}

// Two good rows, dated within the query window's default period.
QString GoodCsv() {
    // The first row keeps its time, and the second row, given a date only, gets 00:00:00. A
    // backslash (doubled in the literal) separates parent from child, so 管理费用\差旅费 resolves to
    // 00010002. The amounts add up to 112.50.
    return QStringLiteral("发生日期,费用类别,部门,雇员,金额,合同编号,目标单位,备注\n"
                          "%1 09:30:00,办公费,财务部,王五,12.50,HT-1,东方公司,文具\n"
                          "%2,管理费用\\差旅费,总部\\销售部,张三,100,,,\n")
        .arg(Day(1), Day(2));
}

// Returns the last visible window of that type in the order topLevelWidgets gives, or nullptr when
// none is visible.
template <class Window>
Window* Newest() {
    Window* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(w); window && window->isVisible())
            found = window;
    return found;
}

// StringGrid::cell takes the column first, then the row.
QStringList Row(const StringGrid* grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid->colCount(); ++c)
        cells.append(grid->cell(c, row));
    return cells;
}

ExpenseImportWindow* OpenWindow() {
    if (!ShowExpenseImportWindow())
        return nullptr;
    return Newest<ExpenseImportWindow>();
}

// The scripted open-file prompt answers with the path, and the file filter it was offered is
// checked as well.
void Choose(ExpenseImportWindow* window, const QString& path) {
    PromptScript prompts;
    prompts.expect(PromptKind::OpenFile, QString(), PromptAnswer{true, path});
    QVERIFY(window->chooseFile());
    QCOMPARE(prompts.seen().first().filter, QStringLiteral("费用文件 (*.csv *.xlsx)"));
}

} // namespace

class TestImportWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void everyRowIsPreviewedAndABadOneStopsTheImport();
    void aGoodFileIsImportedShownAndTakenBackOnce();
    void anotherEncodingReadsTheFileAgain();
    void anotherSheetReadsTheWorkbookAgain();
};

// Closing the windows after each test keeps Newest from finding one left by an earlier test. The
// posted deferred deletions are then run, so the windows are gone and not only hidden.
void TestImportWindow::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ExpenseImportWindow*>(w) || qobject_cast<ExpenseQueryWindow*>(w))
            CloseChildWindow(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestImportWindow::everyRowIsPreviewedAndABadOneStopsTheImport() {
    TestDatabase db;
    QVERIFY(db.isValid());
    Organisation(db);
    QTemporaryDir dir;
    const QString path = WriteTestFile(dir, "bad.csv",
                                   QStringLiteral("发生日期,费用类别,部门,金额,备注\n"
                                                  "2026-11-02,办公费,财务部,5,甲\n"
                                                  "2026-11-03,办公费,财务部,abc,乙\n"
                                                  "2026-11-04,办公费,财务部,7,丙\n")
                                       .toUtf8());
    ExpenseImportWindow* window = OpenWindow();
    QVERIFY(window);
    // No file has been read yet, so importing is off.
    QVERIFY(!window->importButton->isEnabled());
    Choose(window, path);

    const StringGrid* grid = window->previewGrid;
    // The grid holds a header row plus one row per data line, and its first column shows the file
    // line.
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(Row(grid, 0).last(), QStringLiteral("问题"));
    QCOMPARE(grid->cell(0, 1), QStringLiteral("2"));
    QCOMPARE(grid->cell(0, 2), QStringLiteral("3"));
    QCOMPARE(grid->cell(0, 3), QStringLiteral("4"));
    // The bad row with its own cells and its reason.
    QCOMPARE(grid->cell(5, 2), QStringLiteral("abc"));
    // A bad row shows its cells as typed, such as abc in the amount column, while a good row shows
    // the stored form 5.00. The reason in column 9 begins with the column's name.
    QCOMPARE(grid->cell(8, 2), QStringLiteral("乙"));
    QVERIFY2(grid->cell(9, 2).startsWith(QStringLiteral("金额：“abc”不是有效的金额")), qPrintable(grid->cell(9, 2)));
    // Only the bad row is highlighted.
    QVERIFY(grid->gridModel()->rowHighlighted(2));
    QVERIFY(!grid->gridModel()->rowHighlighted(1));
    QVERIFY(!grid->gridModel()->rowHighlighted(3));
    // The good rows as they would be stored.
    QCOMPARE(Row(grid, 1), (QStringList{"2", "2026-11-02 00:00:00", "00010001 办公费", "00010002 财务部", "", "5.00",
                                        "", "", "甲", ""}));
    // Good rows have an empty reason column.
    QCOMPARE(grid->cell(9, 3), QString());
    QVERIFY(window->summaryLabel->text().contains(QStringLiteral("有 1 行有问题")));
    // One bad row is enough to keep importing off, even though the other two rows are fine.
    QVERIFY(!window->importButton->isEnabled());

    // A file without the required columns says which.
    const QString missing = WriteTestFile(dir, "missing.csv", QStringLiteral("发生日期,部门\n2026-11-02,财务部\n").toUtf8());
    // The file has 发生日期 and 部门 but neither 费用类别 nor 金额. The summary names both in that order, and
    // the file's one data row is still previewed.
    Choose(window, missing);
    QCOMPARE(window->summaryLabel->text(), QStringLiteral("文件缺少“费用类别”、“金额”列，不能导入。"));
    QVERIFY(!window->importButton->isEnabled());
    QCOMPARE(window->previewGrid->rowCount(), 2);
    // No row reached the database.
    QCOMPARE(db.dm().GetDataBySQL("Select Count(*) from TBillDetail"), QStringLiteral("0"));

    // A file that cannot be read is said, and nothing is previewed.
    const QString unreadable = WriteTestFile(dir, "broken.xlsx", "not a workbook");
    // A file named .xlsx with text content fails to read. chooseFile returns false, an information
    // prompt names the file, and the preview drops back to its header row.
    PromptScript prompts;
    prompts.expect(PromptKind::OpenFile, QString(), PromptAnswer{true, unreadable});
    prompts.expect(PromptKind::Information, QString());
    QVERIFY(!window->chooseFile());
    prompts.verifyDone();
    QVERIFY(prompts.seen().last().text.contains(QStringLiteral("broken.xlsx")));
    QCOMPARE(window->previewGrid->rowCount(), 1);
    QVERIFY(!window->importButton->isEnabled());
}

void TestImportWindow::aGoodFileIsImportedShownAndTakenBackOnce() {
    TestDatabase db;
    QVERIFY(db.isValid());
    Organisation(db);
    QTemporaryDir dir;
    const QString path = WriteTestFile(dir, "good.csv", GoodCsv().toUtf8());
    {
        PromptScript prompts; // the query window opens on an empty list without a message
        QVERIFY(ShowExpenseQueryWindow());
    }
    // The query window is opened before the import so the test can see it refresh by itself.
    ExpenseQueryWindow* query = Newest<ExpenseQueryWindow>();
    QVERIFY(query);
    QCOMPARE(query->expenseGrid->model()->rowCount(), 0);

    ExpenseImportWindow* window = OpenWindow();
    QVERIFY(window);
    // Undo is off while no batch is selected.
    QVERIFY(!window->undoButton->isEnabled());
    Choose(window, path);
    const StringGrid* grid = window->previewGrid;
    QCOMPARE(grid->rowCount(), 3);
    // 王五 resolves to E4 by name alone, since there is only one 王五. In row 2, 张三 becomes E1 because
    // 总部\销售部 is 00010001.
    QCOMPARE(Row(grid, 1), (QStringList{"2", Day(1) + " 09:30:00", "00010001 办公费", "00010002 财务部", "E4 王五",
                                        "12.50", "HT-1", "东方公司", "文具", ""}));
    QCOMPARE(Row(grid, 2), (QStringList{"3", Day(2) + " 00:00:00", "00010002 差旅费", "00010001 销售部", "E1 张三",
                                        "100.00", "", "", "", ""}));
    QVERIFY(!grid->gridModel()->rowHighlighted(1) && !grid->gridModel()->rowHighlighted(2));
    // 12.50 + 100 gives the total 112.50.
    QCOMPARE(window->summaryLabel->text(), QStringLiteral("共 2 条，合计 112.50"));
    QVERIFY(window->importButton->isEnabled());

    {
        PromptScript prompts;
        prompts.expectMessage(QStringLiteral("已导入 2 条费用记录（批次 1）。"));
        // The import message names the new batch number.
        QVERIFY(window->importFile());
    }
    QCOMPARE(db.dm().GetDataBySQL("Select Count(*) from TBillDetail"), QStringLiteral("2"));
    // After a successful import the preview is back to its header row and importing is off.
    QCOMPARE(window->previewGrid->rowCount(), 1);
    QVERIFY(!window->importButton->isEnabled());
    // QTRY_COMPARE waits until the query window, which the test never touches, has refreshed.
    QTRY_COMPARE(query->expenseGrid->model()->rowCount(), 2);

    const StringGrid* batches = window->batchGrid;
    // The batch grid holds one header row and one batch.
    QCOMPARE(batches->rowCount(), 2);
    QCOMPARE(Row(batches, 0), (QStringList{"批次", "文件", "导入人", "导入时间", "条数", "合计", "撤销人", "撤销时间"}));
    QCOMPARE(batches->cell(0, 1), QStringLiteral("1"));
    QCOMPARE(batches->cell(1, 1), QStringLiteral("good.csv"));
    // The importer is the logged-in user. The undo columns 6 and 7 stay empty until the batch is
    // taken back.
    QCOMPARE(batches->cell(2, 1), DM->access().user);
    QCOMPARE(batches->cell(4, 1), QStringLiteral("2"));
    QCOMPARE(batches->cell(5, 1), QStringLiteral("112.50"));
    QCOMPARE(batches->cell(6, 1), QString());

    // A second file makes a second batch, listed first.
    Choose(window, WriteTestFile(dir, "more.csv",
                             QStringLiteral("发生日期,费用类别,部门,金额\n%1,办公费,财务部,3\n").arg(Day(3)).toUtf8()));
    {
        PromptScript prompts;
        prompts.expectMessage(QStringLiteral("已导入 1 条费用记录（批次 2）。"));
        QVERIFY(window->importFile());
    }
    // Newer batches come first: batch 2 is row 1 and batch 1 moves down to row 2.
    QCOMPARE(batches->rowCount(), 3);
    QCOMPARE(batches->cell(0, 1), QStringLiteral("2"));
    QCOMPARE(batches->cell(0, 2), QStringLiteral("1"));
    QTRY_COMPARE(query->expenseGrid->model()->rowCount(), 3);

    // 撤销导入 of the first batch: asked first, naming it and its count.
    window->batchGrid->setCurrentIndex(window->batchGrid->model()->index(2, 0));
    {
        // Row 2 is batch 1. Declining the question returns false and deletes nothing.
        PromptScript prompts;
        prompts.expectQuestion(QStringLiteral("撤销导入批次 1（文件 good.csv）的 2 条费用记录吗？"), false);
        QVERIFY(!window->undoSelected());
    }
    QCOMPARE(db.dm().GetDataBySQL("Select Count(*) from TBillDetail"), QStringLiteral("3"));
    {
        PromptScript prompts;
        // Confirming deletes batch 1's two rows and reports that count.
        prompts.expectQuestion(QStringLiteral("撤销导入批次 1（文件 good.csv）的 2 条费用记录吗？"), true);
        prompts.expectMessage(QStringLiteral("已撤销批次 1，删除了 2 条费用记录。"));
        QVERIFY(window->undoSelected());
    }
    // Only batch 2's row is left.
    QCOMPARE(db.dm().GetDataBySQL("Select Count(*) from TBillDetail"), QStringLiteral("1"));
    QTRY_COMPARE(query->expenseGrid->model()->rowCount(), 1);
    // The undone batch stays listed, now with who undid it and when. Batch 2 in row 1 shows no
    // undo.
    QCOMPARE(batches->cell(0, 2), QStringLiteral("1"));
    QCOMPARE(batches->cell(6, 2), DM->access().user);
    QVERIFY(!batches->cell(7, 2).isEmpty());
    QVERIFY(batches->cell(6, 1).isEmpty());

    // A second undo is refused and removes nothing.
    window->batchGrid->setCurrentIndex(window->batchGrid->model()->index(2, 0));
    {
        // Undoing the same batch again is confirmed but then refused with a message starting 批次 1
        // 没有撤销, and the row count stays at 1.
        PromptScript prompts;
        prompts.expectQuestion(QString(), true);
        prompts.expect(PromptKind::Information, QString());
        QVERIFY(!window->undoSelected());
        prompts.verifyDone();
        QVERIFY2(prompts.seen().last().text.startsWith(QStringLiteral("批次 1 没有撤销：导入批次 1 已于")),
                 qPrintable(prompts.seen().last().text));
    }
    QCOMPARE(db.dm().GetDataBySQL("Select Count(*) from TBillDetail"), QStringLiteral("1"));
}

void TestImportWindow::anotherEncodingReadsTheFileAgain() {
    TestDatabase db;
    QVERIFY(db.isValid());
    Organisation(db);
    QTemporaryDir dir;
    QStringEncoder gbk("GB18030");
    // GoodCsv is saved as GB18030 bytes, which are not valid UTF-8.
    const QByteArray bytes = gbk(GoodCsv());
    const QString path = WriteTestFile(dir, "gbk.csv", bytes);
    ExpenseImportWindow* window = OpenWindow();
    QVERIFY(window);
    window->encodingBox->setCurrentIndex(1); // UTF-8: nothing to read yet

    PromptScript prompts;
    prompts.expect(PromptKind::OpenFile, QString(), PromptAnswer{true, path});
    prompts.expect(PromptKind::Information, QString());
    // With UTF-8 forced the read fails, yet the chosen file is kept, as the file-name label shows.
    QVERIFY(!window->chooseFile());
    prompts.verifyDone();
    QVERIFY(prompts.seen().last().text.contains(QStringLiteral("不是 UTF-8")));
    QCOMPARE(window->previewGrid->rowCount(), 1);
    QVERIFY(window->fileNameLabel->text().endsWith(QStringLiteral("gbk.csv")));

    // Changing the encoding box rereads the kept file without asking for a file again.
    window->encodingBox->setCurrentIndex(2); // GBK: the file read again
    QCOMPARE(window->previewGrid->rowCount(), 3);
    // Category and employee are resolved from the GBK text just as they are from UTF-8.
    QCOMPARE(window->previewGrid->cell(2, 1), QStringLiteral("00010001 办公费"));
    QCOMPARE(window->previewGrid->cell(4, 1), QStringLiteral("E4 王五"));
    QCOMPARE(window->summaryLabel->text(), QStringLiteral("共 2 条，合计 112.50"));
    QVERIFY(window->importButton->isEnabled());
}

void TestImportWindow::anotherSheetReadsTheWorkbookAgain() {
    TestDatabase db;
    QVERIFY(db.isValid());
    Organisation(db);
    QTemporaryDir dir;
    const QString path = dir.filePath("book.xlsx");
    const QList<QStringList> cells{{"发生日期", "费用类别", "部门", "金额"}, {Day(1), "办公费", "财务部", "8.5"}};
    TextWorkbook book;
    book.sheetName = QStringLiteral("三月");
    book.rows = int(cells.size());
    book.cols = 4;
    book.text = [&](int r, int c) { return cells[r][c]; };
    // Column 3 of the data rows is written as a number, so 8.5 shows as 8.50 once previewed.
    book.amount = [](int r, int c) { return r > 0 && c == 3; };
    QVERIFY(WriteTextWorkbook(path, book));
    ExpenseImportWindow* window = OpenWindow();
    QVERIFY(window);
    // No sheet name is given, so the first sheet, 三月, is read.
    Choose(window, path); // the first sheet
    QCOMPARE(window->summaryLabel->text(), QStringLiteral("共 1 条，合计 8.50"));

    // setText leaves the line edit unmodified, so the flag is set again before editingFinished is
    // emitted, as it would be after typing.
    auto typeSheet = [&](const QString& name) {
        window->sheetNameBox->setText(name);
        window->sheetNameBox->setModified(true);
        Q_EMIT window->sheetNameBox->editingFinished();
    };
    {
        PromptScript prompts;
        prompts.expect(PromptKind::Information, QString());
        // 四月 does not exist. The information prompt names it, the preview falls back to its header
        // row and importing is off.
        typeSheet(QStringLiteral("四月"));
        prompts.verifyDone();
        QVERIFY2(prompts.seen().last().text.contains(QStringLiteral("四月")), qPrintable(prompts.seen().last().text));
    }
    QCOMPARE(window->previewGrid->rowCount(), 1);
    QVERIFY(!window->importButton->isEnabled());
    // Typing the right name rereads the workbook.
    typeSheet(QStringLiteral("三月"));
    QCOMPARE(window->previewGrid->rowCount(), 2);
    QCOMPARE(window->previewGrid->cell(5, 1), QStringLiteral("8.50"));
    QVERIFY(window->importButton->isEnabled());
}

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
