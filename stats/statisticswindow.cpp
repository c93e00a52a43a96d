/*
 * Fills and shows a period's statistics on three tabs: the base expense table, the allocation
 * table, and a chart. Both fill buttons lead to fillTable, which either shows the tables stored at
 * the period's close (from m_storedLookup) or calls runFill. runFill lays the table out, fills it
 * with a progress callback, and keeps the result only when the fill completes. The allocation
 * takes its period from m_baseFor, so the base table must be filled first; m_baseFilled keeps its
 * button disabled until then. m_filling, m_stop and m_closePending tie a running fill to Escape,
 * the close box and the buttons.
 */
#include "stats/statisticswindow.h"

#include "common/openwindow.h"
#include "common/prompts.h"
#include "common/usersettings.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "output/printpreviewwindow.h"
#include "output/sendtoexcel.h"
#include "output/sheetexport.h"
#include "stats/allocpanels.h"
#include "stats/chartpage.h"
#include "stats/statfill.h"
#include "stats/statlayout.h"
#include "stats/statperiod.h"
#include "stats/stattotalsview.h"
#include "stats/tablepages.h"
#include "widgets/stringgrid.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

namespace {

// Shows a laid-out (and perhaps filled) table in a grid.
void ShowStatTable(StringGrid* grid, const StatTable& table) {
    grid->beginUpdate();
    grid->clear();
    grid->setRowCount(table.rowCount);
    grid->setColCount(table.colCount);
    // Clamped so that a table with fewer rows or columns than its fixed count, such as the empty
    // table clearAllocationPage shows, never asks the grid for more fixed lines than it has.
    grid->setFixedRows(std::min(table.fixedRows, table.rowCount));
    grid->setFixedCols(std::min(table.fixedCols, table.colCount));
    // The grid was just cleared, so only non-empty cells need writing.
    for (int r = 0; r < table.rowCount; ++r)
        for (int c = 0; c < table.colCount; ++c)
            if (!table.cell(c, r).isEmpty())
                grid->setCell(c, r, table.cell(c, r));
    if (table.rowCount > 0)
        grid->setRowHeight(0, -1);
    if (table.colCount > 0)
        grid->setColWidth(0, -1);
    // Column 0 is left out here and keeps the width set just above. Other fixed columns are 100
    // wide with default alignment; data columns are 84 wide and right-aligned for the money texts.
    for (int c = 1; c < table.colCount; ++c) {
        grid->setColWidth(c, c < table.fixedCols ? 100 : 84);
        grid->setColAlignment(c, c < table.fixedCols ? Qt::Alignment() : Qt::AlignRight | Qt::AlignVCenter);
    }
    grid->endUpdate();
}

// What the user is told when a fill cannot read what it needs.
QString FillFailureText(AllocationFill fill) {
    QString what;
    // Complete and Stopped give an empty text. runFill shows this text only for the other results,
    // so a stopped fill shows no message.
    switch (fill) {
    case AllocationFill::Complete:
    case AllocationFill::Stopped:
        return QString();
    case AllocationFill::EmployeesUnreadable:
        what = QStringLiteral("员工");
        break;
    case AllocationFill::FormulasUnreadable:
        what = QStringLiteral("分摊公式");
        break;
    case AllocationFill::RecordsUnreadable:
        what = QStringLiteral("费用明细");
        break;
    case AllocationFill::CodesUnreadable:
        what = QStringLiteral("部门、员工、费用类别或职位");
        break;
    }
    // ReadFailureText gets the data module as well as the Chinese sentence naming what could not
    // be read.
    return ReadFailureText(QStringLiteral("读取%1发生错误，统计表没有填完！").arg(what), *DM);
}

// After the period of a table shown as it was stored at the period's closing.
const QString StoredNote = QStringLiteral("（结账时保存的表）");

const QString ExplanationHint = QStringLiteral("选中一个员工单元格，这里显示它的分摊公式和计算过程。");

// The object names are how connectTables finds these actions with findChild. Renaming one here
// without renaming it there leaves its menu item unconnected.
QMenu* MakeTableMenu(QWidget* parent, const QString& name, const QString& sendName,
                     const QString& printName) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(name);
    menu->addAction(QStringLiteral("发送到Excel"))->setObjectName(sendName);
    menu->addAction(QStringLiteral("打印"))->setObjectName(printName);
    return menu;
}

} // namespace

// The order matters: the pages take the menus, the connections need the pages' widgets, and
// loadSettings writes into the period editors those pages created.
StatisticsWindow::StatisticsWindow()
    : pages(new QTabWidget(this)) {
    setObjectName(QStringLiteral("statisticsWindow"));
    setWindowTitle(QStringLiteral("基本费用统计表"));
    buildMenus();
    buildPages();
    connectButtons();
    connectTables();
    loadSettings();
}

void StatisticsWindow::buildMenus() {
    baseTableMenu =
        MakeTableMenu(this, QStringLiteral("baseTableMenu"), QStringLiteral("sendBaseTableAction"),
                      QStringLiteral("printBaseTableAction"));
    allocationTableMenu = MakeTableMenu(this, QStringLiteral("allocationTableMenu"),
                                        QStringLiteral("sendAllocationTableAction"),
                                        QStringLiteral("printAllocationTableAction"));
}

// Each page builds its own widgets. The window keeps plain pointers to them so the rest of the
// class can reach them without going through the pages.
void StatisticsWindow::buildPages() {
    basePage = new BaseTablePage(baseTableMenu);
    baseGrid = basePage->grid;
    periodStart = basePage->periodStart;
    periodEnd = basePage->periodEnd;
    includeSubLevelsBox = basePage->includeSubLevelsBox;
    baseFilledLabel = basePage->filledLabel;
    fillBaseTableButton = basePage->fillButton;
    sendBaseTableButton = basePage->sendButton;
    printBaseTableButton = basePage->printButton;
    fillAllocationTableButton = basePage->fillAllocationButton;
    closeButton = basePage->closeButton;
    baseProgressBar = basePage->progressBar;
    baseTotals = basePage->totals;

    allocationPage = new AllocationPage(allocationTableMenu);
    allocationGrid = allocationPage->grid;
    allocationFilledLabel = allocationPage->filledLabel;
    sendAllocationTableButton = allocationPage->sendButton;
    printAllocationTableButton = allocationPage->printButton;
    allocationCloseButton = allocationPage->closeButton;
    allocationProgressBar = allocationPage->progressBar;
    allocationTotals = allocationPage->totals;
    insightTabs = allocationPage->insightTabs;
    allocationSplitter = allocationPage->splitter;
    cellExplanationPanel = allocationPage->cellExplanationPanel;
    reconciliationView = allocationPage->reconciliationView;

    pages->setObjectName(QStringLiteral("pages"));
    pages->addTab(basePage, QStringLiteral("基本费用统计"));
    pages->addTab(allocationPage, QStringLiteral("费用分摊明细"));
    // The lambda reads the period editors each time the chart asks, so the chart follows later
    // edits of the period without the window telling it.
    chartPage = new ChartPage([this] { return StatPeriod{periodStart->date(), periodEnd->date()}; });
    pages->addTab(chartPage, QStringLiteral("图表"));
    // Hidden until fillTable finds a stored set for the period; it then shows that set's banner
    // text.
    closedBanner = new QLabel(this);
    closedBanner->setObjectName(QStringLiteral("closedBanner"));
    closedBanner->setStyleSheet(QStringLiteral("QLabel { color: #7a4b00; font-weight: bold; }"));
    closedBanner->hide();
    periodBar = new QHBoxLayout;
    periodBar->addWidget(closedBanner, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(periodBar);
    layout->addWidget(pages);
    resize(1000, 620);
}

void StatisticsWindow::connectButtons() {
    connect(fillBaseTableButton, &QPushButton::clicked, this, &StatisticsWindow::fillBaseTable);
    // Ticking or clearing the sub-level box refills the base table at once, because the two states
    // sum different records.
    connect(includeSubLevelsBox, &QCheckBox::clicked, this, &StatisticsWindow::fillBaseTable);
    connect(fillAllocationTableButton, &QPushButton::clicked, this, &StatisticsWindow::fillAllocationTable);
    connect(closeButton, &QPushButton::clicked, this, &StatisticsWindow::closeWindow);
    connect(allocationCloseButton, &QPushButton::clicked, this, &StatisticsWindow::closeWindow);
    connect(chartPage, &ChartPage::closeRequested, this, &StatisticsWindow::closeWindow);
    connect(sendBaseTableButton, &QPushButton::clicked, this, &StatisticsWindow::sendBaseTableToSpreadsheet);
    connect(printBaseTableButton, &QPushButton::clicked, this, &StatisticsWindow::printBaseTable);
    connect(sendAllocationTableButton, &QPushButton::clicked, this,
            &StatisticsWindow::sendAllocationTableToSpreadsheet);
    connect(printAllocationTableButton, &QPushButton::clicked, this, &StatisticsWindow::printAllocationTable);
    // The reconciliation is sent and printed under the allocation's period, the same as the
    // allocation table.
    connect(reconciliationView->sendReconciliationButton, &QPushButton::clicked, this, [this] {
        sendTable(reconciliationView->reconciliationGrid, QStringLiteral("分摊核对"), m_allocationFor);
    });
    connect(reconciliationView->printReconciliationButton, &QPushButton::clicked, this, [this] {
        printTable(reconciliationView->reconciliationGrid, QStringLiteral("分摊核对"), m_allocationFor);
    });
}

void StatisticsWindow::connectTables() {
    connect(baseTableMenu->findChild<QAction*>(QStringLiteral("sendBaseTableAction")), &QAction::triggered,
            this, &StatisticsWindow::sendBaseTableToSpreadsheet);
    connect(baseTableMenu->findChild<QAction*>(QStringLiteral("printBaseTableAction")), &QAction::triggered,
            this, &StatisticsWindow::printBaseTable);
    connect(allocationTableMenu->findChild<QAction*>(QStringLiteral("sendAllocationTableAction")),
            &QAction::triggered, this, &StatisticsWindow::sendAllocationTableToSpreadsheet);
    connect(allocationTableMenu->findChild<QAction*>(QStringLiteral("printAllocationTableAction")),
            &QAction::triggered, this, &StatisticsWindow::printAllocationTable);
    // Moving the current cell of the allocation grid updates the explanation panel; an invalid
    // index, such as no current cell, changes nothing.
    connect(allocationGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    explainCell(current.column(), current.row());
            });
    // Double-clicking a base cell opens the records behind it; drillDown ignores fixed cells.
    connect(baseGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { drillDown(index.column(), index.row()); });
    connect(cellExplanationPanel, &CellExplanationPanel::recordsRequested, this,
            [](const RecordSelection& records) { OpenRecordSelection(records); });
}

void StatisticsWindow::loadSettings() {
    // The default period is set first, so a missing or malformed saved setting still leaves a
    // period in the editors.
    const StatPeriod period = DefaultStatPeriod(QDate::currentDate());
    periodStart->setDate(period.first);
    periodEnd->setDate(period.last);
    // The period and choice of the user's last statistics, if any.
    const QVariantList last = LoadSetting(SettingsKey(this, QStringLiteral("period"))).toList();
    // A saved setting counts only with exactly three entries and two valid dates, the shape
    // fillTable saves.
    if (last.size() == 3 && last[0].toDate().isValid() && last[1].toDate().isValid()) {
        periodStart->setDate(last[0].toDate());
        periodEnd->setDate(last[1].toDate());
        includeSubLevelsBox->setChecked(last[2].toBool());
    }
    // The allocation tab stays hidden until an allocation is asked for, and clearAllocationPage
    // hides it again.
    pages->setTabVisible(1, false);
}

// m_stop is reset both when a fill starts and when it ends, so a stop asked for during one fill
// never stops the next.
void StatisticsWindow::setFilling(bool filling) {
    m_filling = filling;
    m_stop = false;
    if (filling)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // While a fill runs no second one can start.
    for (QWidget* w :
         std::initializer_list<QWidget*>{fillBaseTableButton, includeSubLevelsBox, fillAllocationTableButton})
        w->setEnabled(!filling && (w != fillAllocationTableButton || m_baseFilled));
    // Nor is a half-filled table sent or printed.
    for (QWidget* w : std::initializer_list<QWidget*>{
             sendBaseTableButton, printBaseTableButton, sendAllocationTableButton, printAllocationTableButton,
             reconciliationView->sendReconciliationButton, reconciliationView->printReconciliationButton})
        w->setEnabled(!filling);
    for (QAction* action : baseTableMenu->actions() + allocationTableMenu->actions())
        action->setEnabled(!filling);
}

// Returns false when the layout fails or the fill cannot read what it needs. A stopped fill
// returns true, as does a fill interrupted by a pending close.
bool StatisticsWindow::runFill(StringGrid* grid, QProgressBar* progress, QLabel* filledLabel,
                               const FilledFor& filled,
                               const std::function<AllocationFill(StatTable&, const FillProgress&)>& fill,
                               const std::function<void(const StatTable&)>& done) {
    StatTable table;
    // The layout and the fill read one snapshot of the database.
    std::optional<TReadSnapshot> snapshot(std::in_place, *DM);
    QString failure;
    if (!LayoutStatTable(*DM, table, &failure)) {
        snapshot.reset();
        // The layout may have failed partway; the grid keeps its old cells, but its fixed rows
        // must not exceed its rows.
        grid->setFixedRows(std::min(table.fixedRows, grid->rowCount()));
        ShowMessage(failure);
        return false;
    }
    const QString note = FilledNote(filled.period, filled.includeSub);
    filledLabel->setText(note);
    ShowStatTable(grid, table);
    // A one-step range at 0 keeps the bar empty until the first progress call sets the real total.
    progress->setRange(0, 1);
    progress->setValue(0);
    setFilling(true);
    // The new layout, the busy cursor and the disabled buttons show before the
    // records are read.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The callback processes all events, user input included. This is how Escape or the close box
    // can set m_stop during the fill; the fill stops at its next progress call.
    const AllocationFill result = fill(table, [this, progress](int step, int steps) {
        progress->setRange(0, steps);
        progress->setValue(step);
        QCoreApplication::processEvents();
        return !m_stop;
    });
    const bool complete = result == AllocationFill::Complete;
    // Released before the table is shown and before any message or close, so no snapshot outlives
    // the fill.
    snapshot.reset();
    setFilling(false);
    if (!complete)
        filledLabel->setText(note + QStringLiteral("（未填完）"));
    // A stopped fill shows the columns it got to; the others stay empty.
    ShowStatTable(grid, table);
    // Only a complete base fill sets the flag, and nothing in this class clears it. Once a base
    // table has been filled, the allocation button stays enabled after later failed or stopped
    // base fills.
    if (complete && grid == baseGrid)
        m_baseFilled = true;
    fillAllocationTableButton->setEnabled(m_baseFilled);
    progress->setValue(complete ? progress->maximum() : 0);
    // A close asked for during the fill wins over the done callback, so the window closes without
    // keeping the finished table.
    if (m_closePending) {
        m_closePending = false;
        closeWindow();
    } else if (complete && done) {
        done(table);
    } else if (!complete && result != AllocationFill::Stopped) {
        ShowMessage(FillFailureText(result));
        return false;
    }
    return true;
}

// Resets everything the allocation tab holds. fillTable calls it when the base period changes, so
// no allocation of another period stays beside the base table.
void StatisticsWindow::clearAllocationPage() {
    m_allocationFor = FilledFor();
    m_allocationTable = StatTable();
    m_allocationRecord = AllocationRecord();
    ShowStatTable(allocationGrid, StatTable());
    allocationTotals->clear();
    reconciliationView->showRows({});
    cellExplanationPanel->showHint(ExplanationHint);
    allocationFilledLabel->clear();
    pages->setTabVisible(1, false);
}

bool StatisticsWindow::fillTable(StringGrid* grid) {
    // The grid's tag chooses which table to fill; any grid without the base tag is treated as the
    // allocation grid.
    if (grid->tag() == BaseTablePage::TableTag) {
        const StatPeriod period{periodStart->date(), periodEnd->date()};
        if (RefusePeriod(period))
            return false;
        const bool includeSub = includeSubLevelsBox->isChecked();
        // Saved before the fill, so even a stopped or failed fill is remembered as the last period
        // and choice.
        SaveSetting(SettingsKey(this, QStringLiteral("period")),
                    QVariantList{period.first, period.last, includeSub});
        // An allocation of another period no longer goes with the base table.
        if (m_allocationFor.period.first != period.first || m_allocationFor.period.last != period.last)
            clearAllocationPage();
        m_baseFor = {period, includeSub};
        // Emptied before the fill, so totalsOf and drillDown see no table until a fill completes
        // or a stored table is shown.
        m_baseTable = StatTable();
        baseTotals->clear();
        // Without a lookup every period is filled from the records; with one, a closed period
        // shows what its close stored.
        m_stored = m_storedLookup ? m_storedLookup(period) : std::nullopt;
        closedBanner->setVisible(m_stored.has_value());
        closedBanner->setText(m_stored ? m_stored->banner : QString());
        Q_EMIT periodShown();
        if (m_stored) {
            showStoredBase(m_baseFor);
            return true;
        }
        return runFill(
            grid, baseProgressBar, baseFilledLabel, m_baseFor,
            [&](StatTable& table, const FillProgress& progress) {
                if (FillBaseTable(*DM, table, period, includeSub, progress))
                    return AllocationFill::Complete;
                // FillBaseTable returns false both when stopped and when it cannot read. m_stop
                // still tells them apart here because setFilling(false) runs only after the fill
                // returns.
                return m_stop ? AllocationFill::Stopped : AllocationFill::RecordsUnreadable;
            },
            [&](const StatTable& table) {
                m_baseTable = table;
                baseTotals->showTotals(
                    table, SumStatTable(table, includeSub ? StatTotalsOf::BaseWithSub : StatTotalsOf::Base));
            });
    }
    // The allocation is the next step after the base table: of its period.
    m_allocationFor = m_baseFor;
    if (m_stored) {
        showStoredAllocation();
        return true;
    }
    const StatPeriod period = m_allocationFor.period;
    m_allocationTable = StatTable();
    m_allocationRecord = AllocationRecord();
    reconciliationView->showRows({});
    allocationTotals->clear();
    cellExplanationPanel->showHint(ExplanationHint);
    // Filled by the fill but kept in m_allocationRecord only in the done callback, that is, only
    // when the fill completes.
    AllocationRecord record;
    return runFill(
        grid, allocationProgressBar, allocationFilledLabel, m_allocationFor,
        [&](StatTable& table, const FillProgress& progress) {
            return FillAllocationTable(*DM, table, period, &record, progress);
        },
        [&](const StatTable& table) {
            m_allocationTable = table;
            m_allocationRecord = record;
            reconciliationView->showRows(ReconcileAllocation(m_allocationTable, m_allocationRecord));
            allocationTotals->showTotals(table, SumStatTable(table, StatTotalsOf::Allocation));
            showAllocationFailures(AllocationFailureLines(table, record));
        });
}

// Shows one report with a count and one detail line per failing cell; nothing is shown when no
// cell failed.
void StatisticsWindow::showAllocationFailures(const QStringList& failures) {
    // The formulas that failed, all in one report.
    if (!failures.isEmpty())
        ShowErrorDetails(QStringLiteral("有 %1 个单元格的分摊公式计算出错，这些单元格按 0.00 填写。"
                                        "出错的单元格和原因见下面的详细信息。")
                             .arg(failures.size()),
                         failures.join(u'\n'));
}

void StatisticsWindow::showStoredBase(const FilledFor& filled) {
    // A stored set holds both states of the sub-level box, so the box chooses which stored base
    // table to show.
    const StatTable& table = filled.includeSub ? m_stored->tables.baseWithSub : m_stored->tables.base;
    baseFilledLabel->setText(FilledNote(filled.period, filled.includeSub) + StoredNote);
    ShowStatTable(baseGrid, table);
    m_baseTable = table;
    m_baseFilled = true;
    baseTotals->showTotals(table,
                           SumStatTable(table, filled.includeSub ? StatTotalsOf::BaseWithSub : StatTotalsOf::Base));
    // A stored base table counts as filled, so the allocation button is enabled without a fill.
    fillAllocationTableButton->setEnabled(true);
    baseProgressBar->setRange(0, 1);
    baseProgressBar->setValue(1);
}

void StatisticsWindow::showStoredAllocation() {
    m_allocationTable = m_stored->tables.allocation;
    // A stored set keeps no formula results. The record stays empty, and reconciliation and cell
    // explanations come from the stored field lists instead.
    m_allocationRecord = AllocationRecord();
    allocationFilledLabel->setText(FilledNote(m_allocationFor.period, m_allocationFor.includeSub) + StoredNote);
    ShowStatTable(allocationGrid, m_allocationTable);
    std::vector<ReconcileRow> rows;
    for (const QStringList& fields : m_stored->tables.reconcile)
        rows.push_back(ReconcileRowOfFields(m_allocationTable, fields));
    reconciliationView->showRows(rows);
    allocationTotals->showTotals(m_allocationTable, SumStatTable(m_allocationTable, StatTotalsOf::Allocation));
    cellExplanationPanel->showHint(ExplanationHint);
    allocationProgressBar->setRange(0, 1);
    allocationProgressBar->setValue(1);
    showAllocationFailures(m_stored->tables.failures);
}

void StatisticsWindow::explainCell(int col, int row) {
    // Fixed cells and positions outside the table, which includes any cell when no allocation is
    // held (rowCount 0), show the hint.
    if (row < m_allocationTable.fixedRows || col < m_allocationTable.fixedCols ||
        row >= m_allocationTable.rowCount || col >= m_allocationTable.colCount) {
        cellExplanationPanel->showHint(ExplanationHint);
        return;
    }
    if (m_stored) {
        // For a stored allocation, the explanation is rebuilt from its stored row; PositionName
        // then reads the position's name from the current database.
        const QStringList* stored = FindExplainRow(m_allocationTable, m_stored->tables.explain, col, row);
        if (stored) {
            const CellExplanation explanation =
                StoredCellExplanation(m_allocationTable, *stored, m_allocationFor.period);
            cellExplanationPanel->showCell(explanation, PositionName(*DM, explanation.funcCode));
            return;
        }
    }
    // A stored allocation never looks in the empty record, so a cell with no stored row gets the
    // same no-formula message as a cell without a formula.
    const AllocationCell* cell = m_stored ? nullptr : FindAllocationCell(m_allocationRecord, col, row);
    if (!cell) {
        cellExplanationPanel->showHint(
            QStringLiteral("%1 在 %2 没有分摊公式，按 0.00 填写。")
                .arg(m_allocationTable.colName(col), m_allocationTable.rowName(row)));
        return;
    }
    const CellExplanation explanation = ExplainAllocationCell(m_allocationTable, m_allocationRecord, *cell);
    cellExplanationPanel->showCell(explanation, PositionName(*DM, explanation.funcCode));
}

// Returns whether a records window was opened. Fixed cells and positions outside the table,
// including any cell while no base table is held, open nothing.
bool StatisticsWindow::drillDown(int col, int row) {
    if (row < m_baseTable.fixedRows || col < m_baseTable.fixedCols || row >= m_baseTable.rowCount ||
        col >= m_baseTable.colCount)
        return false;
    return OpenRecordSelection(
               BaseCellRecords(m_baseTable, m_baseFor.period, m_baseFor.includeSub, col, row)) != nullptr;
}

void StatisticsWindow::fillBaseTable() {
    // A fill already running processes events, so a click or key could reach this slot again; the
    // flag keeps fills from nesting.
    if (m_filling)
        return;
    pages->setCurrentIndex(0);
    fillTable(baseGrid);
}

void StatisticsWindow::fillAllocationTable() {
    if (m_filling)
        return;
    // The tab is shown before the fill, so the new layout and the progress bar are seen while it
    // runs.
    pages->setTabVisible(1, true);
    pages->setCurrentIndex(1);
    fillTable(allocationGrid);
}

std::optional<TableTotals> StatisticsWindow::totalsOf(const StringGrid* grid) const {
    // rowCount is above 0 only after a complete fill or a stored table, so a partial table goes
    // out without totals.
    if (grid == baseGrid && m_baseTable.rowCount > 0)
        return TotalsTexts(
            m_baseTable,
            SumStatTable(m_baseTable, m_baseFor.includeSub ? StatTotalsOf::BaseWithSub : StatTotalsOf::Base));
    if (grid == allocationGrid && m_allocationTable.rowCount > 0)
        return TotalsTexts(m_allocationTable, SumStatTable(m_allocationTable, StatTotalsOf::Allocation));
    return std::nullopt;
}

// The file name and the note follow the period and choice the table was filled for, not the
// editors' current values.
void StatisticsWindow::sendTable(StringGrid* grid, const QString& title, const FilledFor& filled) {
    const std::optional<TableTotals> totals = totalsOf(grid);
    SendStringGridToExcel(
        title, grid, windowTitle(), FilledNote(filled.period, filled.includeSub),
        ProposedFileName(title, filled.period.first, filled.period.last, QStringLiteral("xlsx")),
        totals ? &*totals : nullptr);
}

void StatisticsWindow::printTable(StringGrid* grid, const QString& title, const FilledFor& filled) {
    const std::optional<TableTotals> totals = totalsOf(grid);
    PreviewStringGrid(title, grid, FilledNote(filled.period, filled.includeSub),
                      ProposedFileName(title, filled.period.first, filled.period.last, QStringLiteral("pdf")),
                      totals ? &*totals : nullptr);
}

void StatisticsWindow::sendBaseTableToSpreadsheet() {
    sendTable(baseGrid, QStringLiteral("基本费用统计"), m_baseFor);
}

void StatisticsWindow::sendAllocationTableToSpreadsheet() {
    sendTable(allocationGrid, QStringLiteral("费用分摊明细"), m_allocationFor);
}

void StatisticsWindow::printBaseTable() {
    printTable(baseGrid, QStringLiteral("基本费用统计"), m_baseFor);
}

void StatisticsWindow::printAllocationTable() {
    printTable(allocationGrid, QStringLiteral("费用分摊明细"), m_allocationFor);
}

void StatisticsWindow::closeWindow() {
    CloseChildWindow(this);
}

// During a fill the close is refused and turned into a stop. runFill closes the window once the
// fill has returned, because m_closePending is set.
void StatisticsWindow::closeEvent(QCloseEvent* event) {
    if (m_filling) {
        m_stop = true;
        m_closePending = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void StatisticsWindow::keyPressEvent(QKeyEvent* event) {
    // Escape stops a running fill without closing the window; with no fill running it closes the
    // window.
    if (event->key() == Qt::Key_Escape) {
        if (m_filling)
            m_stop = true;
        else
            closeWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}
