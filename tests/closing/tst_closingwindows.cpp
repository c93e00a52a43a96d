// The month-end close in the windows: the closing dialog closes and reopens
// periods, the statistics window shows a closed period as it was stored, and
// the comparison with today's data says why each cell changed.

#include "closing/closedstatistics.h"
#include "closing/periodclose.h"
#include "closing/periodclosedialog.h"
#include "common/helpers.h"
#include "common/prompts.h"
#include "data/datamodule.h"
#include "stats/allocpanels.h"
#include "stats/statisticswindow.h"
#include "support/modalscript.h"
#include "support/testsupport.h"
#include "widgets/stringgrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// January 2026 as a StatPeriod from its first to its last day. Every test below closes, compares
// or reopens exactly this period, and the statistics window test later moves its end one day
// earlier so that it no longer matches the stored run.
const StatPeriod January{QDate(2026, 1, 1), QDate(2026, 1, 31)};

// The demo organisation with January's entertainment records of its own: 800
// booked on the general manager, 1200 on the human resources department.
void DemoWithJanuary(TestDatabase& db) {
    // Builds the demo schema into a new database file in the program directory, then copies that
    // file into the test database. Each test therefore starts from the same demo data.
    const QString demo = db.programDir() + "demo.MDB";
    QVERIFY(MakeSchemaDatabase(demo, {BRIMSOLL_SOURCE_DIR "/db/demo.sql"}));
    db.copyFrom(demo);
    // Deletes every existing January record first, so the two inserted rows are the only records
    // in the period. The second row is stamped 18:00 on 31 January, so it counts only if the
    // period's last day is included up to its end. That row has an empty EmpID and is booked on
    // the department alone.
    db.exec("Delete from TBillDetail where OcrDate >= '2026-01-01' and OcrDate < '2026-02-01';"
            "Insert into TBillDetail (OcrDate, CustCode, DepartCode, EmpID, Total) Values "
            "('2026-01-10 09:00:00', '00010004', '0001', '00010901', 800),"
            "('2026-01-31 18:00:00', '00010004', '000100010002', '', 1200)");
}

// The text of every cell of a grid, row by row.
QStringList GridTexts(const StringGrid* grid) {
    // Reads the grid row by row, every column of each row in turn, title rows and columns
    // included. Note that StringGrid::cell takes the column first. The result lines up with
    // TableTexts only when both use this order.
    QStringList texts;
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->colCount(); ++c)
            texts.append(grid->cell(c, r));
    return texts;
}

// Copies the table's cells in the order they are stored. The grid comparisons hold only if that
// order is the same row-by-row order that GridTexts reads.
QStringList TableTexts(const StatTable& table) {
    return QStringList(table.cells.begin(), table.cells.end());
}

// The grid position of the cell of a category row and an employee column.
QPoint CellAt(const StatTable& table, const QString& custCode, const QString& empCode) {
    // Starts at (-1, -1), so a code that is not found leaves its coordinate at -1. The scan skips
    // the fixed title rows and columns. If a code occurs more than once, the last match wins.
    QPoint at(-1, -1);
    for (int c = table.fixedCols; c < table.colCount; ++c)
        if (table.colCode(c) == empCode)
            at.setX(c);
    for (int r = table.fixedRows; r < table.rowCount; ++r)
        if (table.rowCode(r) == custCode)
            at.setY(r);
    return at;
}

// Returns a pointer into the vector, valid only while the vector lives unchanged. It returns null
// when the category and employee pair has no difference, which means the cell did not change.
const CellDifference* DifferenceAt(const std::vector<CellDifference>& differences, const QString& custCode,
                                   const QString& empCode) {
    for (const CellDifference& d : differences)
        if (d.custCode == custCode && d.empCode == empCode)
            return &d;
    return nullptr;
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without the suffix.
// QtTest runs the private slots in the order they are declared.
class TestClosingWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statisticsWindowShowsAClosedPeriodAsStored();
    void comparisonSaysWhyACellChanged_data();
    void comparisonSaysWhyACellChanged();
    void closingDialogClosesAndReopens();
    void closingDialogOpensChecked();
};

void TestClosingWindows::statisticsWindowShowsAClosedPeriodAsStored() {
    TestDatabase db;
    DemoWithJanuary(db);
    // Closes January under the user name that the closed banner is later expected to show.
    QCOMPARE(ClosePeriod(db.dm(), January, QStringLiteral("会计甲"), true).outcome,
             CloseResult::Outcome::Closed);
    // Reads the tables saved with the close. The window must keep showing these after the formula
    // and the position change below.
    const std::optional<ClosedPeriod> closed = ClosedPeriodOf(db.dm(), January);
    QVERIFY(closed);
    PeriodTables stored;
    QVERIFY(ReadStoredRun(db.dm(), closed->runId, stored));
    // Since the close: the general manager's formula corrected, a deputy made a department manager.
    db.exec("Update TFormula set Formula = '1' where FuncCode = 'ZJL' and CustTypeCode = '00010004';"
            "Update TEmployee set FuncCode = 'BMJL' where Code = '00010902'");

    StatisticsWindow window;
    // Adds the compare and journal buttons that act on the period the window shows.
    auto* closing = new StatisticsClosing(&window);
    window.periodStart->setDate(January.first);
    window.periodEnd->setDate(January.last);
    PromptScript prompts;
    // An error prompt is expected only when the stored run recorded failures. The test therefore
    // holds whether or not the demo data produces failing cells.
    if (!stored.failures.isEmpty())
        prompts.expect(PromptKind::Error, QString());
    // The dates match the closed period exactly, so the window shows the stored run instead of
    // recalculating. This is why the grid equals stored.base even though today's formula and
    // positions differ.
    window.fillBaseTable();
    QVERIFY(window.shownStoredPeriod());
    QVERIFY(!window.closedBanner->isHidden());
    QVERIFY2(window.closedBanner->text().contains(QStringLiteral("2026-01-01 至 2026-01-31 已于")) &&
                 window.closedBanner->text().contains(QStringLiteral("由 会计甲 结账")),
             qPrintable(window.closedBanner->text()));
    QCOMPARE(GridTexts(window.baseGrid), TableTexts(stored.base));
    // Switching on sub-levels must also come from the stored run (baseWithSub), not from today's
    // data.
    window.includeSubLevelsBox->click();
    QCOMPARE(GridTexts(window.baseGrid), TableTexts(stored.baseWithSub));
    window.fillAllocationTable();
    QCOMPARE(GridTexts(window.allocationGrid), TableTexts(stored.allocation));
    // Both buttons are enabled only while a stored period is shown. The end of the test checks
    // that they switch off again.
    QVERIFY(closing->compareButton->isEnabled() && closing->journalButton->isEnabled());

    // The stored explanation: the formula as it was, its token read back.
    const QPoint manager = CellAt(stored.allocation, "00010004", "00010901");
    // explainCell takes the column, then the row, as CellAt returns them.
    window.explainCell(manager.x(), manager.y());
    // The explanation uses the formula as stored, a COUNTEMP token for employee 00010901, not
    // today's '1'. That single token resolves to the manager's 800 January record.
    QVERIFY(window.cellExplanationPanel->formulaLabel->text().startsWith(QStringLiteral("{COUNTEMP 00010901")));
    QCOMPARE(window.cellExplanationPanel->resultLabel->text(), QStringLiteral("800.00"));
    QCOMPARE(window.cellExplanationPanel->tokenList->count(), 1);
    QVERIFY(window.cellExplanationPanel->tokenList->item(0)->text().endsWith(QStringLiteral("= 800.00")));

    // Recomputes January from today's data. The joined cells must give one reason for the formula
    // change, from the old COUNTEMP formula to 1, and one for the deputy's move from FZJL to BMJL.
    QVERIFY(closing->compareWithToday());
    const QStringList compared = GridTexts(closing->comparisonView->comparisonGrid);
    const QString all = compared.join(u'|');
    QVERIFY2(all.contains(QStringLiteral("公式：由 {COUNTEMP")) && all.contains(QStringLiteral("改为 1")),
             qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("公式：员工的职位由 FZJL 改为 BMJL")), qPrintable(all));

    // The journal lines, as the report writes them.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.csv"));
    // The save prompt is answered with the temporary path, and an information prompt follows once
    // the file is written.
    prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{true, path});
    prompts.expect(PromptKind::Information, QString());
    QVERIFY(closing->exportJournal());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray journal = file.readAll();
    // The file must equal JournalCsv(stored) byte for byte, including the CRLF line ends. It must
    // also contain the 31 January record, which shows the period's last day is written out.
    QCOMPARE(journal, JournalCsv(stored));
    QVERIFY(journal.startsWith("Date,CustCode,CustName,DepartCode,DepartName,EmpCode,EmpName,Amount\r\n"));
    QVERIFY(journal.contains("2026-01-31,00010004,"));

    // A period that is not exactly a closed one is filled from today's data.
    window.periodEnd->setDate(January.last.addDays(-1));
    window.fillBaseTable();
    QVERIFY(!window.shownStoredPeriod());
    QVERIFY(window.closedBanner->isHidden());
    QVERIFY(!closing->compareButton->isEnabled() && !closing->journalButton->isEnabled());
    prompts.verifyDone();
}

// Each row runs one SQL change after January's tables are computed. It then names the employee
// column of category 00010004 to inspect and gives how the first reason must begin.
void TestClosingWindows::comparisonSaysWhyACellChanged_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("empCode");
    QTest::addColumn<QString>("reason"); // how the first reason begins; empty: no difference
    // Sets names to themselves, so a statement runs but no value changes. The whole difference
    // list must then be empty.
    QTest::newRow("nothing changed") << "Update TFunc set FuncName = FuncName" << "00010901" << "";
    // An extra 100 for the general manager in January changes his cell, and the reason names the
    // records.
    QTest::newRow("a record") << "Insert into TBillDetail (OcrDate, CustCode, DepartCode, EmpID, Total) Values "
                                 "('2026-01-20 09:00:00', '00010004', '0001', '00010901', 100)"
                              << "00010901" << "费用记录：";
    // Department managers share half of the human resources department's 1200.
    QTest::newRow("a headcount")
        << "Insert into TEmployee (Code, UserName, TypeCode, FuncCode, ZZStu) Values "
           "('00010903', '钱多多', '0001', 'BMJL', 1)"
        << "000100030901" << "人数：";
    // This is the same insert as the previous row, but it looks at the new employee's own column.
    // The stored table had no cell there, so the reason names the table.
    QTest::newRow("a new employee's cell")
        << "Insert into TEmployee (Code, UserName, TypeCode, FuncCode, ZZStu) Values "
           "('00010903', '钱多多', '0001', 'BMJL', 1)"
        << "00010903" << "表：结账时的分摊表中没有";
    // Changes the general manager's formula for the category to 1, so the reason starts by quoting
    // the old formula.
    QTest::newRow("a formula") << "Update TFormula set Formula = '1' where FuncCode = 'ZJL' and "
                                  "CustTypeCode = '00010004'"
                               << "00010901" << "公式：由 ";
    // Moving employee 00010902 from FZJL to BMJL changes his formula, and the reason quotes both
    // position codes.
    QTest::newRow("a position") << "Update TEmployee set FuncCode = 'BMJL' where Code = '00010902'"
                                << "00010902" << "公式：员工的职位由 FZJL 改为 BMJL";
}

void TestClosingWindows::comparisonSaysWhyACellChanged() {
    QFETCH(QString, sql);
    QFETCH(QString, empCode);
    QFETCH(QString, reason);
    TestDatabase db;
    DemoWithJanuary(db);
    PeriodTables then;
    // FillPeriodTables returns its failures, and an empty list means demo January computes
    // cleanly. Any later difference then comes only from the row's SQL.
    QVERIFY(FillPeriodTables(db.dm(), January, then).isEmpty());
    db.exec(sql);
    QString failure;
    // failure is an out-parameter that CompareWithToday must leave empty.
    const std::vector<CellDifference> differences = CompareWithToday(db.dm(), January, then, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const CellDifference* d = DifferenceAt(differences, "00010004", empCode);
    // With no expected reason, the whole list must be empty, not only this cell.
    if (reason.isEmpty()) {
        QVERIFY(differences.empty());
        return;
    }
    QVERIFY(d);
    // A difference must carry changed values and at least one reason. On failure, every reason is
    // printed joined by |.
    QVERIFY(d->storedValue != d->currentValue);
    QVERIFY2(!d->reasons.isEmpty() && d->reasons.first().startsWith(reason), qPrintable(d->reasons.join(u'|')));
}

void TestClosingWindows::closingDialogClosesAndReopens() {
    TestDatabase db;
    DemoWithJanuary(db);
    // Office staff get a share of entertainment by a formula that divides by nobody.
    db.exec("Insert into TFunc (FuncCode, FuncName) Values ('X', '无');"
            "Insert into TFormula (FuncCode, CustTypeCode, Formula) Values ('ZY', '00010004', '1/{SUM_F X:无}')");
    // prepare loads January. No period is closed yet, so the closed grid holds only its title row.
    PeriodCloseDialog dialog;
    QVERIFY(dialog.prepare(January));
    QCOMPARE(dialog.closedGrid->rowCount(), 1); // the titles only
    // The check itself succeeds, yet it lists the failing cells and says in its label that
    // calculation failed.
    QVERIFY(dialog.checkPeriod());
    QVERIFY(dialog.failuresList->count() > 0);
    QVERIFY(dialog.checkLabel->text().contains(QStringLiteral("计算出错")));

    {
        // The failing cells are listed in the question; declined, nothing is closed.
        PromptScript prompts;
        prompts.expect(PromptKind::Question, QString(), PromptAnswer{false, {}});
        // Declining the question returns false and stores no closed period. The question text
        // names an office staff member whose cell failed.
        QVERIFY(!dialog.closePeriod());
        QVERIFY(prompts.seen().first().text.contains(QStringLiteral("赵磊")));
        QVERIFY(ClosedPeriods(db.dm()).isEmpty());
    }
    {
        PromptScript prompts;
        prompts.expect(PromptKind::Question, QString());
        prompts.expectMessage(QStringLiteral(
            "期间 2026-01-01 至 2026-01-31 已结账。这个期间的费用不能再增加、修改或删除，统计表按结账时保存的显示。"));
        // The second attempt goes through the question and expects the confirmation that January
        // is now closed.
        QVERIFY(dialog.closePeriod());
    }
    QCOMPARE(ClosedPeriods(db.dm()).size(), 1);
    QVERIFY(dialog.changedPeriods());
    QCOMPARE(dialog.closedGrid->cell(0, 1), QStringLiteral("2026-01-01 至 2026-01-31"));
    // The closed grid's first data row shows the period in column 0 and, in column 1, the user
    // from DM->access().
    QCOMPARE(dialog.closedGrid->cell(1, 1), DM->access().user);

    {
        // An overlapping period is refused, naming the closed one.
        PromptScript prompts;
        prompts.expectMessage(QStringLiteral("期间 2026-01-15 至 2026-02-15 不能结账：与已结账的期间 "
                                             "2026-01-01 至 2026-01-31 重叠。"));
        // 15 January to 15 February overlaps the closed January. The only prompt is the refusal
        // message naming that period.
        dialog.periodStart->setDate(QDate(2026, 1, 15));
        dialog.periodEnd->setDate(QDate(2026, 2, 15));
        QVERIFY(!dialog.closePeriod());
    }
    {
        // Reopening needs a reason.
        PromptScript prompts;
        // A reason of two blanks counts as none, so January stays closed. The second call, given a
        // real reason, reopens it. The scripted prompts are consumed in call order.
        prompts.expectInput(QString(), QStringLiteral("  "));
        prompts.expectMessage(QStringLiteral("没有填写原因，期间 2026-01-01 至 2026-01-31 没有反结账。"));
        prompts.expectInput(QString(), QStringLiteral("补录一月份的发票"));
        prompts.expectMessage(QStringLiteral("期间 2026-01-01 至 2026-01-31 已反结账。"));
        QVERIFY(!dialog.reopenSelected());
        QCOMPARE(ClosedPeriods(db.dm()).size(), 1);
        QVERIFY(dialog.reopenSelected());
    }
    QVERIFY(ClosedPeriods(db.dm()).isEmpty());
    // With no closed period left, the reopen button is disabled.
    QVERIFY(!dialog.reopenButton->isEnabled());
    // The history, newest first: the reopening with its reason, then the closing.
    QCOMPARE(dialog.historyGrid->rowCount(), 3);
    QCOMPARE(dialog.historyGrid->cell(1, 1), QStringLiteral("反结账"));
    // Column 1 holds the action and column 4 the reopening reason. The row count includes the
    // title row.
    QCOMPARE(dialog.historyGrid->cell(4, 1), QStringLiteral("补录一月份的发票"));
    QCOMPARE(dialog.historyGrid->cell(1, 2), QStringLiteral("结账"));
}

void TestClosingWindows::closingDialogOpensChecked() {
    TestDatabase db;
    DemoWithJanuary(db);
    // The script runs when the dialog is shown modally. It checks that the dialog opened on
    // January with the check already done and reconciliation rows listed, then rejects it, so
    // ShowPeriodCloseDialog returns false.
    ModalScript<PeriodCloseDialog> script{[](PeriodCloseDialog& d) {
        QCOMPARE(d.periodStart->date(), January.first);
        QVERIFY2(d.checkLabel->text().startsWith(QStringLiteral("期间 2026-01-01 至 2026-01-31：")),
                 qPrintable(d.checkLabel->text()));
        QVERIFY(d.reconciliationView->reconciliationGrid->rowCount() > 1);
        d.reject();
    }};
    QVERIFY(!ShowPeriodCloseDialog(January));
}

QTEST_MAIN(TestClosingWindows)
#include "tst_closingwindows.moc"
