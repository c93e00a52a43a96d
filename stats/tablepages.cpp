/*
 * Builds the widgets of the two statistics table pages and lays them out. Each page creates its
 * grid in the constructor's initializer, then its controls and progress bar, then wraps the grid
 * in a StatTotalsView and stacks label, table, controls and bar from top to bottom. The base page
 * puts the period pickers and its five buttons in one row. The allocation page instead puts the
 * totals view above a tab widget of explanation and reconciliation panes in a vertical splitter.
 * The splitter's sizes are saved after each drag, and are restored or computed the first time the
 * splitter gets a height.
 */
#include "stats/tablepages.h"

#include "common/usersettings.h"
#include "stats/allocpanels.h"
#include "stats/stattotalsview.h"
#include "widgets/inputcontrols.h"
#include "widgets/stringgrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Every table grid gets the page's TableTag (1 for the base page, 2 for the allocation page), a
// default row height of 18 and the popup menu the page was given.
StringGrid* MakeGrid(QWidget* parent, const QString& name, int tag, QMenu* popup) {
    auto* grid = new StringGrid(parent);
    grid->setObjectName(name);
    grid->setTag(tag);
    grid->setDefaultRowHeight(18);
    grid->setPopupMenu(popup);
    return grid;
}

// Only named here and left without text, so it takes no room until its text is set.
QLabel* MakeFilledLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

// The thin bar under a table that shows how far its fill has got.
QProgressBar* MakeProgressBar(QWidget* parent, const QString& name) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    // No percentage text and at most 10 pixels high, so it stays a thin strip under the controls.
    bar->setTextVisible(false);
    bar->setMaximumHeight(10);
    return bar;
}

} // namespace

// grid is made in the initializer so it already exists when layOut hands it to StatTotalsView.
// buildControls runs as layOut's argument, so progressBar is created before layOut adds it.
BaseTablePage::BaseTablePage(QMenu* tableMenu, QWidget* parent)
    : QWidget(parent)
    , grid(MakeGrid(this, QStringLiteral("baseGrid"), TableTag, tableMenu)) {
    layOut(buildControls());
}

QHBoxLayout* BaseTablePage::buildControls() {
    auto* periodLabel = new QLabel(QStringLiteral("统计期间"), this);
    periodLabel->setObjectName(QStringLiteral("periodLabel"));
    periodStart = MakeDatePicker(this, QStringLiteral("periodStart"));
    auto* periodToLabel = new QLabel(QStringLiteral("---"), this);
    periodToLabel->setObjectName(QStringLiteral("periodToLabel"));
    periodEnd = MakeDatePicker(this, QStringLiteral("periodEnd"));
    includeSubLevelsBox = new QCheckBox(QStringLiteral("部门包含下级费用"), this);
    includeSubLevelsBox->setObjectName(QStringLiteral("includeSubLevelsBox"));
    fillButton = MakeNamedButton(this, QStringLiteral("fillBaseTableButton"), QStringLiteral("统计基本费用"));
    sendButton = MakeNamedButton(this, QStringLiteral("sendBaseTableButton"), QStringLiteral("发送&Excel"));
    printButton = MakeNamedButton(this, QStringLiteral("printBaseTableButton"), QStringLiteral("打印(&P)"));
    fillAllocationButton = MakeNamedButton(this, QStringLiteral("fillAllocationTableButton"),
                                           QStringLiteral("下一步-自动计算分摊费用"));
    closeButton = MakeNamedButton(this, QStringLiteral("closeButton"), QStringLiteral("退出(&X)"));
    progressBar = MakeProgressBar(this, QStringLiteral("baseProgressBar"));
    // Disabled at construction; nothing in this page turns it on.
    fillAllocationButton->setEnabled(false);
    auto* controls = new QHBoxLayout;
    // The list is spelled out as QWidget* because its items are a QLabel, QDateEdit and QCheckBox,
    // and a braced list of mixed pointer types cannot deduce one element type. The buttons below
    // are all QPushButton*, so their plain braced list deduces.
    for (QWidget* w : std::initializer_list<QWidget*>{periodLabel, periodStart, periodToLabel, periodEnd,
                                                      includeSubLevelsBox})
        controls->addWidget(w);
    // The stretch pushes the buttons to the right edge of the row.
    controls->addStretch();
    for (QWidget* w : {fillButton, sendButton, printButton, fillAllocationButton, closeButton})
        controls->addWidget(w);
    return controls;
}

void BaseTablePage::layOut(QHBoxLayout* controls) {
    auto* layout = new QVBoxLayout(this);
    filledLabel = MakeFilledLabel(this, QStringLiteral("baseFilledLabel"));
    layout->addWidget(filledLabel);
    // The grid enters the layout only through totals, which takes it into its frame; stretch 1
    // gives the table all spare height.
    totals = new StatTotalsView(grid, this);
    layout->addWidget(totals, 1);
    layout->addLayout(controls);
    layout->addWidget(progressBar);
}

AllocationPage::AllocationPage(QMenu* tableMenu, QWidget* parent)
    : QWidget(parent)
    , grid(MakeGrid(this, QStringLiteral("allocationGrid"), TableTag, tableMenu)) {
    // The order is required: the buttons create progressBar for layOut, and the insight tabs must
    // exist before buildSplitter adds them.
    QHBoxLayout* buttons = buildButtons();
    buildInsightTabs();
    buildSplitter();
    layOut(buttons);
}

QHBoxLayout* AllocationPage::buildButtons() {
    sendButton =
        MakeNamedButton(this, QStringLiteral("sendAllocationTableButton"), QStringLiteral("发送到&Excel"));
    printButton =
        MakeNamedButton(this, QStringLiteral("printAllocationTableButton"), QStringLiteral("打印(&P)"));
    closeButton = MakeNamedButton(this, QStringLiteral("allocationCloseButton"), QStringLiteral("退出(&X)"));
    progressBar = MakeProgressBar(this, QStringLiteral("allocationProgressBar"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QWidget* w : {sendButton, printButton, closeButton})
        buttons->addWidget(w);
    return buttons;
}

void AllocationPage::buildInsightTabs() {
    insightTabs = new QTabWidget(this);
    insightTabs->setObjectName(QStringLiteral("insightTabs"));
    // Both panes are created without a parent; addTab reparents them to the tab widget.
    cellExplanationPanel = new CellExplanationPanel;
    reconciliationView = new ReconciliationView;
    insightTabs->addTab(cellExplanationPanel, QStringLiteral("单元格说明"));
    insightTabs->addTab(reconciliationView, QStringLiteral("分摊核对"));
}

void AllocationPage::buildSplitter() {
    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("allocationSplitter"));
    // Created without a parent; addWidget on the splitter reparents it.
    totals = new StatTotalsView(grid);
    splitter->addWidget(totals);
    splitter->addWidget(insightTabs);
    // When the splitter grows or shrinks, the table takes three parts of the change and the tabs
    // one.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    // The filter watches the splitter's resizes so eventFilter can place the split once the
    // splitter has a real height.
    splitter->installEventFilter(this);
    connect(splitter, &QSplitter::splitterMoved, this,
            [this] { SaveSetting(SettingsKey(splitter, QStringLiteral("state")), splitter->saveState()); });
}

void AllocationPage::layOut(QHBoxLayout* buttons) {
    auto* layout = new QVBoxLayout(this);
    filledLabel = MakeFilledLabel(this, QStringLiteral("allocationFilledLabel"));
    layout->addWidget(filledLabel);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    layout->addWidget(progressBar);
}

bool AllocationPage::eventFilter(QObject* watched, QEvent* event) {
    // Runs once: on the first resize that gives the splitter a positive height. The flag is set
    // first, so later resizes, including those caused by setSizes below, leave the split alone.
    if (watched == splitter && event->type() == QEvent::Resize && !m_splitPlaced && splitter->height() > 0) {
        m_splitPlaced = true;
        if (!splitter->restoreState(
                LoadSetting(SettingsKey(splitter, QStringLiteral("state"))).toByteArray())) {
            // When no saved state can be restored, the lower pane is sized from what the tabs
            // need. That is the tab bar, two frame widths and the wanted reconciliation rows, and
            // InsightPaneHeight turns it into a share of the height left after the handle.
            // Example: a 600-pixel splitter with a 5-pixel handle gives total 595; if insight
            // comes back as 150, the sizes are {445, 150}.
            const int total = splitter->height() - splitter->handleWidth();
            const int wanted = insightTabs->tabBar()->sizeHint().height() +
                               2 * insightTabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                               reconciliationView->heightForRows(ReconciliationRowsWanted);
            const int insight = InsightPaneHeight(total, wanted);
            splitter->setSizes({total - insight, insight});
        }
    }
    // The event is always passed on; the filter never consumes it.
    return QWidget::eventFilter(watched, event);
}
