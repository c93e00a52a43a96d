/*
 * A window of the basic expense statistics with three tabs: the base table, the allocation table
 * with its explanation and reconciliation panes, and the charts. ReadyfixCount picks a table by
 * the grid's tag and hands RunFill a fill routine and a completion step. RunFill lays the table
 * out, fills it within one read snapshot while pumping events for the progress bar, and marks the
 * window busy through SetFilling. The filled tables and what they were filled for are kept in
 * members, and explanations, drill-downs, sending and printing use those rather than the date
 * pickers. Closing or pressing Escape during a fill only asks it to stop.
 */
#include "stats/custcount.h"

#include "app/dataset.h"
#include "app/openwindow.h"
#include "app/prompts.h"
#include "app/usersettings.h"
#include "output/printpreviewwindow.h"
#include "output/sendtoexcel.h"
#include "output/sheetexport.h"
#include "stats/allocpanels.h"
#include "stats/chartpage.h"
#include "stats/statfill.h"
#include "stats/statlayout.h"
#include "stats/statperiod.h"
#include "stats/stattotalsview.h"
#include "widgets/stringgrid.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

namespace {

// The grids carry these tags so ReadyfixCount can tell the base grid from the allocation grid.
constexpr int BaseTag = 1;
constexpr int CalcTag = 2;

// Shows a laid-out (and perhaps filled) table in a grid.
void ShowStatTable(StringGrid* grid, const StatTable& table) {
    // All changes are batched between beginUpdate and endUpdate.
    grid->beginUpdate();
    grid->clear();
    grid->setRowCount(table.rowCount);
    grid->setColCount(table.colCount);
    // Fixed rows and columns are clamped to the table's size, so a table smaller than its header
    // never asks for more fixed lines than it has.
    grid->setFixedRows(std::min(table.fixedRows, table.rowCount));
    grid->setFixedCols(std::min(table.fixedCols, table.colCount));
    // The grid was just cleared, so empty cells are skipped.
    for (int r = 0; r < table.rowCount; ++r)
        for (int c = 0; c < table.colCount; ++c)
            if (!table.cell(c, r).isEmpty())
                grid->setCell(c, r, table.cell(c, r));
    if (table.rowCount > 0)
        grid->setRowHeight(0, -1);
    if (table.colCount > 0)
        grid->setColWidth(0, -1);
    // Column 0 keeps its own sizing. Fixed columns are 100 wide with the default alignment, and
    // data columns are 84 wide and right-aligned for amounts.
    for (int c = 1; c < table.colCount; ++c) {
        grid->setColWidth(c, c < table.fixedCols ? 100 : 84);
        grid->setColAlignment(c, c < table.fixedCols ? Qt::Alignment() : Qt::AlignRight | Qt::AlignVCenter);
    }
    grid->endUpdate();
}

StringGrid* MakeGrid(QWidget* parent, const QString& name, int tag, QMenu* popup) {
    auto* grid = new StringGrid(parent);
    grid->setObjectName(name);
    grid->setTag(tag);
    grid->setDefaultRowHeight(18);
    grid->setPopupMenu(popup);
    return grid;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

QDateEdit* DatePicker(QWidget* parent, const QString& name) {
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

// The actions get object names so the constructor can find them with findChild and connect them.
QMenu* Popup(QWidget* parent, const QString& name, const QString& excel, const QString& print) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(name);
    menu->addAction(QStringLiteral("发送到Excel"))->setObjectName(excel);
    menu->addAction(QStringLiteral("打印"))->setObjectName(print);
    return menu;
}

} // namespace

TfrmCustCount::TfrmCustCount()
    : PageControl1(new QTabWidget(this)) {
    setObjectName(QStringLiteral("frmCustCount"));
    setWindowTitle(QStringLiteral("基本费用统计表"));
    // PopupMenu1 serves the base grid and PopupMenu2 the allocation grid; each holds a send action
    // and a print action.
    PopupMenu1 = Popup(this, QStringLiteral("PopupMenu1"), QStringLiteral("Excel1"), QStringLiteral("N2"));
    PopupMenu2 = Popup(this, QStringLiteral("PopupMenu2"), QStringLiteral("MenuItem1"), QStringLiteral("N1"));

    auto* basePage = new QWidget;
    Grid = MakeGrid(basePage, QStringLiteral("Grid"), BaseTag, PopupMenu1);
    auto* label1 = new QLabel(QStringLiteral("统计期间"), basePage);
    label1->setObjectName(QStringLiteral("Label1"));
    dtStart = DatePicker(basePage, QStringLiteral("dtStart"));
    auto* label2 = new QLabel(QStringLiteral("---"), basePage);
    label2->setObjectName(QStringLiteral("Label2"));
    dtend = DatePicker(basePage, QStringLiteral("dtend"));
    chkIncludeSub = new QCheckBox(QStringLiteral("部门包含下级费用"), basePage);
    chkIncludeSub->setObjectName(QStringLiteral("chkIncludeSub"));
    Button1 = Button(basePage, QStringLiteral("Button1"), QStringLiteral("统计基本费用"));
    Button4 = Button(basePage, QStringLiteral("Button4"), QStringLiteral("发送&Excel"));
    Button6 = Button(basePage, QStringLiteral("Button6"), QStringLiteral("打印(&P)"));
    cmdReg = Button(basePage, QStringLiteral("cmdReg"), QStringLiteral("下一步-自动计算分摊费用"));
    cmdClose = Button(basePage, QStringLiteral("cmdClose"), QStringLiteral("退出(&X)"));
    ProgressBar1 = new QProgressBar(basePage);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(10);
    // The allocation step stays disabled until a base fill has completed, and SetFilling and
    // RunFill keep it that way.
    cmdReg->setEnabled(false);
    auto* baseButtons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{label1, dtStart, label2, dtend, chkIncludeSub})
        baseButtons->addWidget(w);
    baseButtons->addStretch();
    for (QWidget* w : {Button1, Button4, Button6, cmdReg, cmdClose})
        baseButtons->addWidget(w);
    auto* baseLayout = new QVBoxLayout(basePage);
    // BaseTotals wraps Grid, so the grid appears in the layout through it.
    BaseTotals = new StatTotalsFrame(Grid, basePage);
    baseLayout->addWidget(BaseTotals, 1);
    baseLayout->addLayout(baseButtons);
    baseLayout->addWidget(ProgressBar1);

    auto* calcPage = new QWidget;
    GridCalc = MakeGrid(calcPage, QStringLiteral("GridCalc"), CalcTag, PopupMenu2);
    Button2 = Button(calcPage, QStringLiteral("Button2"), QStringLiteral("发送到&Excel"));
    Button5 = Button(calcPage, QStringLiteral("Button5"), QStringLiteral("打印(&P)"));
    Button3 = Button(calcPage, QStringLiteral("Button3"), QStringLiteral("退出(&X)"));
    ProgressBar2 = new QProgressBar(calcPage);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setTextVisible(false);
    ProgressBar2->setMaximumHeight(10);
    auto* calcButtons = new QHBoxLayout;
    calcButtons->addStretch();
    for (QWidget* w : {Button2, Button5, Button3})
        calcButtons->addWidget(w);
    tabInsight = new QTabWidget(calcPage);
    tabInsight->setObjectName(QStringLiteral("tabInsight"));
    ExplainPanel = new AllocExplainPanel;
    Reconcile = new ReconcileView;
    tabInsight->addTab(ExplainPanel, QStringLiteral("单元格说明"));
    tabInsight->addTab(Reconcile, QStringLiteral("分摊核对"));
    // The allocation grid and the insight tabs share a vertical splitter weighted 3 to 1.
    auto* calcSplitter = new QSplitter(Qt::Vertical, calcPage);
    CalcTotals = new StatTotalsFrame(GridCalc);
    calcSplitter->addWidget(CalcTotals);
    calcSplitter->addWidget(tabInsight);
    calcSplitter->setStretchFactor(0, 3);
    calcSplitter->setStretchFactor(1, 1);
    auto* calcLayout = new QVBoxLayout(calcPage);
    calcLayout->addWidget(calcSplitter, 1);
    calcLayout->addLayout(calcButtons);
    calcLayout->addWidget(ProgressBar2);

    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(basePage, QStringLiteral("基本费用统计"));
    PageControl1->addTab(calcPage, QStringLiteral("费用分摊明细"));
    // The charts page reads the period straight from the date pickers each time it asks.
    Charts = new ChartPage([this] { return StatPeriod{dtStart->date(), dtend->date()}; });
    PageControl1->addTab(Charts, QStringLiteral("图表"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PageControl1);
    resize(1000, 620);

    connect(Button1, &QPushButton::clicked, this, &TfrmCustCount::Button1Click);
    // Toggling the sub-department choice reruns the base statistics at once.
    connect(chkIncludeSub, &QCheckBox::clicked, this, &TfrmCustCount::Button1Click);
    connect(cmdReg, &QPushButton::clicked, this, &TfrmCustCount::cmdRegClick);
    connect(cmdClose, &QPushButton::clicked, this, &TfrmCustCount::cmdCloseClick);
    connect(Button3, &QPushButton::clicked, this, &TfrmCustCount::cmdCloseClick);
    connect(Charts, &ChartPage::closeRequested, this, &TfrmCustCount::cmdCloseClick);
    connect(Button4, &QPushButton::clicked, this, &TfrmCustCount::Excel1Click);
    connect(Button6, &QPushButton::clicked, this, &TfrmCustCount::Button6Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmCustCount::MenuItem1Click);
    connect(Button5, &QPushButton::clicked, this, &TfrmCustCount::Button5Click);
    connect(PopupMenu1->findChild<QAction*>(QStringLiteral("Excel1")), &QAction::triggered, this,
            &TfrmCustCount::Excel1Click);
    connect(PopupMenu1->findChild<QAction*>(QStringLiteral("N2")), &QAction::triggered, this,
            &TfrmCustCount::N2Click);
    connect(PopupMenu2->findChild<QAction*>(QStringLiteral("MenuItem1")), &QAction::triggered, this,
            &TfrmCustCount::MenuItem1Click);
    connect(PopupMenu2->findChild<QAction*>(QStringLiteral("N1")), &QAction::triggered, this,
            &TfrmCustCount::N1Click);
    // Moving the current cell of the allocation grid refreshes the explanation. An invalid index
    // leaves the explanation as it is.
    connect(GridCalc->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    ExplainCell(current.column(), current.row());
            });
    connect(Grid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { DrillDown(index.column(), index.row()); });
    // The reconciliation is sent and printed with the note of the allocation table it was computed
    // from.
    connect(Reconcile->btnExcel, &QPushButton::clicked, this,
            [this] { SendTable(Reconcile->Grid, QStringLiteral("分摊核对"), m_calcFor); });
    connect(Reconcile->btnPrint, &QPushButton::clicked, this,
            [this] { PrintTable(Reconcile->Grid, QStringLiteral("分摊核对"), m_calcFor); });
    connect(ExplainPanel, &AllocExplainPanel::recordsRequested, this,
            [](const RecordSelection& records) { OpenRecordSelection(records); });
    // FormCreate runs last, once every widget it sets exists.
    FormCreate();
}

void TfrmCustCount::FormCreate() {
    // A default period computed from today is set first, and a saved one replaces it if there is
    // one.
    const StatPeriod period = DefaultStatPeriod(QDate::currentDate());
    dtStart->setDate(period.first);
    dtend->setDate(period.last);
    // The period and choice of the user's last statistics, if any.
    const QVariantList last = LoadSetting(SettingsKey(this, QStringLiteral("period"))).toList();
    // The saved setting counts only when it has exactly three entries and two valid dates;
    // anything else keeps the default.
    if (last.size() == 3 && last[0].toDate().isValid() && last[1].toDate().isValid()) {
        dtStart->setDate(last[0].toDate());
        dtend->setDate(last[1].toDate());
        chkIncludeSub->setChecked(last[2].toBool());
    }
    // The allocation tab stays hidden until cmdRegClick shows it.
    PageControl1->setTabVisible(1, false);
}

void TfrmCustCount::SetFilling(bool filling) {
    m_filling = filling;
    // m_stop is cleared on both entry and exit, so a stop request never carries over into the next
    // fill.
    m_stop = false;
    if (filling)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // While a fill runs no second one can start.
    for (QWidget* w : std::initializer_list<QWidget*>{Button1, chkIncludeSub, cmdReg})
        w->setEnabled(!filling && (w != cmdReg || m_baseFilled));
    // Nor is a half-filled table sent or printed.
    for (QWidget* w : std::initializer_list<QWidget*>{Button4, Button6, Button2, Button5, Reconcile->btnExcel,
                                                      Reconcile->btnPrint})
        w->setEnabled(!filling);
    for (QAction* action : PopupMenu1->actions() + PopupMenu2->actions())
        action->setEnabled(!filling);
}

// Returns false only when the layout cannot be made; a stopped or incomplete fill still returns
// true. done runs only after a complete fill with no close pending.
bool TfrmCustCount::RunFill(StringGrid* grid, QProgressBar* progress,
                            const std::function<bool(StatTable&, const FillProgress&)>& fill,
                            const std::function<void(const StatTable&)>& done) {
    StatTable table;
    // The layout and the fill read one snapshot of the database.
    std::optional<TReadSnapshot> snapshot(std::in_place);
    // On a failed layout the grid keeps its old cells, and only its fixed rows are clamped to the
    // rows it still has.
    if (!LayoutStatTable(table)) {
        grid->setFixedRows(std::min(table.fixedRows, grid->rowCount()));
        return false;
    }
    ShowStatTable(grid, table);
    // A range of 0 … 1 at 0 shows an empty bar until the fill reports its first step.
    progress->setRange(0, 1);
    progress->setValue(0);
    SetFilling(true);
    // The new layout, the busy cursor and the disabled buttons show before the
    // records are read.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Each reported step moves the bar and runs the event loop, so the stop request from Escape or
    // a close can arrive. Returning false asks the fill to stop.
    const bool complete = fill(table, [this, progress](int step, int steps) {
        progress->setRange(0, steps);
        progress->setValue(step);
        QCoreApplication::processEvents();
        return !m_stop;
    });
    // The snapshot is released before the window leaves its busy state, and before done or a
    // pending close runs.
    snapshot.reset();
    SetFilling(false);
    // A stopped fill shows the columns it got to; the others stay empty.
    ShowStatTable(grid, table);
    // Only a complete fill of the base grid enables the allocation step; a stopped one leaves
    // m_baseFilled as it was.
    if (complete && grid == Grid)
        m_baseFilled = true;
    cmdReg->setEnabled(m_baseFilled);
    // The bar ends full after a complete fill and empty otherwise.
    progress->setValue(complete ? progress->maximum() : 0);
    // A close requested during the fill is carried out now, in place of done.
    if (m_closePending) {
        m_closePending = false;
        cmdCloseClick();
    } else if (complete && done) {
        done(table);
    }
    return true;
}

bool TfrmCustCount::ReadyfixCount(StringGrid* grid) {
    const StatPeriod period{dtStart->date(), dtend->date()};
    // The base statistics are chosen by the grid's tag; any other grid fills the allocation table.
    if (grid->tag() == BaseTag) {
        const bool includeSub = chkIncludeSub->isChecked();
        // The period and choice are saved before the fill, so they are remembered even if the fill
        // is stopped.
        SaveSetting(SettingsKey(this, QStringLiteral("period")),
                    QVariantList{period.first, period.last, includeSub});
        // m_baseTable gets the table only in the completion step, so after a stopped fill a
        // drill-down sees an empty table.
        m_baseFor = {period, includeSub};
        m_baseTable = StatTable();
        BaseTotals->clear();
        return RunFill(
            grid, ProgressBar1,
            [&](StatTable& table, const FillProgress& progress) {
                return FillBaseTable(table, period, includeSub, progress);
            },
            [&](const StatTable& table) {
                m_baseTable = table;
                BaseTotals->showTotals(
                    table, SumStatTable(table, includeSub ? StatTotalsOf::BaseWithSub : StatTotalsOf::Base));
            });
    }
    // The allocation note pairs the pickers' current period with the sub-department choice of the
    // last base fill, not with the checkbox.
    m_calcFor = {period, m_baseFor.includeSub};
    m_calcTable = StatTable();
    m_calcRecord = AllocationRecord();
    Reconcile->showRows({});
    CalcTotals->clear();
    ExplainPanel->showHint(QStringLiteral("选中一个员工单元格，这里显示它的分摊公式和计算过程。"));
    // The fill writes each cell's formula record into record, which is copied into m_calcRecord
    // only after a complete fill.
    AllocationRecord record;
    return RunFill(
        grid, ProgressBar2,
        [&](StatTable& table, const FillProgress& progress) {
            // Only AllocationFill::Complete counts as complete; any other result leaves the panes
            // empty.
            return FillAllocationTable(table, period, &record, progress) == AllocationFill::Complete;
        },
        [&](const StatTable& table) {
            m_calcTable = table;
            m_calcRecord = record;
            Reconcile->showRows(ReconcileAllocation(m_calcTable, m_calcRecord));
            CalcTotals->showTotals(table, SumStatTable(table, StatTotalsOf::Allocation));
            // The formulas that failed, all in one report.
            const QStringList failures = AllocationFailureLines(table, record);
            if (!failures.isEmpty())
                ShowErrorDetails(QStringLiteral("有 %1 个单元格的分摊公式计算出错，这些单元格按 0.00 填写。"
                                                "出错的单元格和原因见下面的详细信息。")
                                     .arg(failures.size()),
                                 failures.join(u'\n'));
        });
}

void TfrmCustCount::ExplainCell(int col, int row) {
    // Only data cells inside the stored allocation table are explained; a header cell or one
    // beyond the table shows the hint.
    if (row < m_calcTable.fixedRows || col < m_calcTable.fixedCols || row >= m_calcTable.rowCount ||
        col >= m_calcTable.colCount) {
        ExplainPanel->showHint(QStringLiteral("选中一个员工单元格，这里显示它的分摊公式和计算过程。"));
        return;
    }
    const AllocationCell* cell = FindAllocationCell(m_calcRecord, col, row);
    // A data cell without a formula record was filled with 0.00, and the hint says so.
    if (!cell) {
        ExplainPanel->showHint(QStringLiteral("%1 在 %2 没有分摊公式，按 0.00 填写。")
                                   .arg(m_calcTable.colName(col), m_calcTable.rowName(row)));
        return;
    }
    const CellExplanation explanation = ExplainAllocationCell(m_calcTable, m_calcRecord, *cell);
    // The position name is looked up from the explanation's funcCode.
    ExplainPanel->showCell(explanation, PositionName(explanation.funcCode));
}

bool TfrmCustCount::DrillDown(int col, int row) {
    // The bounds are checked against the base table as filled; a cell outside its data opens
    // nothing and returns false.
    if (row < m_baseTable.fixedRows || col < m_baseTable.fixedCols || row >= m_baseTable.rowCount ||
        col >= m_baseTable.colCount)
        return false;
    // Returns whether a query window opened for the cell's records. BaseCellRecords picks those
    // records by the period and sub-department choice the table was filled for.
    return OpenRecordSelection(
               BaseCellRecords(m_baseTable, m_baseFor.period, m_baseFor.includeSub, col, row)) != nullptr;
}

void TfrmCustCount::Button1Click() {
    // Guards both the button and the checkbox, since either can start a base fill.
    if (m_filling)
        return;
    PageControl1->setCurrentIndex(0);
    ReadyfixCount(Grid);
}

void TfrmCustCount::cmdRegClick() {
    if (m_filling)
        return;
    // The allocation tab first appears here.
    PageControl1->setTabVisible(1, true);
    PageControl1->setCurrentIndex(1);
    ReadyfixCount(GridCalc);
}

namespace {

// "统计期间：2026-11-01 至 2026-11-30　部门包含下级费用"
QString FilledNote(const StatPeriod& period, bool includeSub) {
    return QStringLiteral("统计期间：") + PeriodText(period.first, period.last) + QStringLiteral("　") +
           (includeSub ? QStringLiteral("部门包含下级费用") : QStringLiteral("部门不含下级费用"));
}

} // namespace

// The note and the proposed file name use what the table was filled for, not the pickers.
void TfrmCustCount::SendTable(StringGrid* grid, const QString& title, const FilledFor& filled) {
    SendStringGridToExcel(
        title, grid, windowTitle(), FilledNote(filled.period, filled.includeSub),
        ProposedFileName(title, filled.period.first, filled.period.last, QStringLiteral("xlsx")));
}

void TfrmCustCount::PrintTable(StringGrid* grid, const QString& title, const FilledFor& filled) {
    PreviewStringGrid(title, grid, FilledNote(filled.period, filled.includeSub));
}

void TfrmCustCount::Excel1Click() {
    SendTable(Grid, QStringLiteral("基本费用统计"), m_baseFor);
}

void TfrmCustCount::MenuItem1Click() {
    SendTable(GridCalc, QStringLiteral("费用分摊明细"), m_calcFor);
}

void TfrmCustCount::Button6Click() {
    // The buttons print through the popup handlers, so a button and its menu action give the same
    // output.
    N2Click();
}

void TfrmCustCount::N2Click() {
    PrintTable(Grid, QStringLiteral("基本费用统计"), m_baseFor);
}

void TfrmCustCount::Button5Click() {
    N1Click();
}

void TfrmCustCount::N1Click() {
    PrintTable(GridCalc, QStringLiteral("费用分摊明细"), m_calcFor);
}

void TfrmCustCount::cmdCloseClick() {
    // Inside an MDI area the sub-window is closed so its frame goes with it; otherwise the window
    // closes itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TfrmCustCount::closeEvent(QCloseEvent* event) {
    // While a fill runs, the close is refused and turned into a stop request. RunFill closes the
    // window once the fill returns.
    if (m_filling) {
        m_stop = true;
        m_closePending = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfrmCustCount::keyPressEvent(QKeyEvent* event) {
    // Escape stops a running fill without closing the window; when no fill runs, it closes.
    if (event->key() == Qt::Key_Escape) {
        if (m_filling)
            m_stop = true;
        else
            cmdCloseClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ShowCustCount() {
    // The callback selects the base tab and fills the base table. The function returns true when
    // OpenChild gives back a window.
    return OpenChild<TfrmCustCount>(std::make_unique<TfrmCustCount>(), [](TfrmCustCount& window) {
               window.PageControl1->setCurrentIndex(0);
               return window.ReadyfixCount(window.Grid);
           }) != nullptr;
}
