/*
 * Adds period closing to the statistics window. A StatisticsClosing object, parented to the
 * window, puts three buttons on the period bar and a comparison tab into the insight tabs. It also
 * gives the window StoredPeriodOf for looking up the stored tables of a closed period. Each time
 * the window reports a shown period, the compare and export buttons are enabled only when that
 * period has stored tables. Comparing lists in PeriodComparisonView the cells where today's data
 * differs from the stored tables; exporting writes the stored journal as CSV; closing opens the
 * period close dialog and refills the base table.
 */
#include "closing/closedstatistics.h"

#include "closing/periodclose.h"
#include "closing/periodclosedialog.h"
#include "common/dialogs.h"
#include "common/openwindow.h"
#include "common/prompts.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "output/sheetexport.h"
#include "stats/statisticswindow.h"
#include "widgets/inputcontrols.h"
#include "widgets/stringgrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString ComparisonHint = QStringLiteral("按“与当前数据比较”，这里列出按现在的数据计算与结账时不同的单元格。");

// The stored tables of a period that is exactly a closed one; none otherwise,
// or when they cannot be read (said: the window then fills from today's data).
std::optional<StatisticsWindow::StoredPeriod> StoredPeriodOf(const StatPeriod& period) {
    try {
        // No closed period means no stored tables and no message: the window quietly fills from
        // today's data.
        const std::optional<ClosedPeriod> closed = ClosedPeriodOf(*DM, period);
        if (!closed)
            return std::nullopt;
        StatisticsWindow::StoredPeriod stored;
        // ReadStoredRun fills stored.tables in place; false means the stored run could not be
        // read.
        if (!ReadStoredRun(*DM, closed->runId, stored.tables)) {
            ShowMessage(QStringLiteral("无法读取期间 %1 结账时保存的表，下面的表按现在的数据统计。")
                            .arg(PeriodText(period)));
            return std::nullopt;
        }
        // The banner gives the period, the closing time to the second and who closed it.
        stored.banner = QStringLiteral("期间 %1 已于 %2 由 %3 结账，下面是结账时保存的表。")
                            .arg(PeriodText(period),
                                 closed->closedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 closed->closedBy);
        return stored;
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(
            e, QStringLiteral("读取已结账的期间发生错误，下面的表按现在的数据统计。")));
        return std::nullopt;
    }
}

} // namespace

PeriodComparisonView::PeriodComparisonView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("periodComparisonView"));
    comparisonGrid = new StringGrid(this);
    comparisonGrid->setObjectName(QStringLiteral("comparisonGrid"));
    comparisonGrid->setDefaultRowHeight(18);
    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(comparisonGrid, 1);
    layout->addWidget(summaryLabel);
    // The view opens with an empty grid and the comparison hint.
    showHint(ComparisonHint);
}

void PeriodComparisonView::showDifferences(const std::vector<CellDifference>& differences) {
    std::vector<QStringList> rows;
    rows.reserve(differences.size());
    for (const CellDifference& d : differences)
        rows.push_back({d.custCode + u' ' + d.custName, d.empCode + u' ' + d.empName, d.storedValue,
                        d.currentValue, d.reasons.join(QStringLiteral("；"))});
    ShowTitledRows(comparisonGrid,
                   {QStringLiteral("费用类别"), QStringLiteral("员工"), QStringLiteral("结账时"),
                    QStringLiteral("现在"), QStringLiteral("原因")},
                   rows, {160, 120, 90, 90, 480});
    // Columns 2 and 3 hold the stored and current values, so they are right-aligned.
    for (int c = 2; c <= 3; ++c)
        comparisonGrid->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // Example: three differences give a summary naming 3 differing cells; none gives the summary
    // that the tables are the same.
    summaryLabel->setText(differences.empty()
                              ? QStringLiteral("按现在的数据计算，分摊表与结账时保存的相同。")
                              : QStringLiteral("按现在的数据计算，有 %1 个单元格与结账时保存的不同。")
                                    .arg(differences.size()));
}

void PeriodComparisonView::showHint(const QString& text) {
    // The grid is cleared to no titles and no rows, so a hint never sits under an old comparison.
    ShowTitledRows(comparisonGrid, {}, {}, {});
    summaryLabel->setText(text);
}

StatisticsClosing::StatisticsClosing(StatisticsWindow* window)
    : QObject(window)
    , m_window(window) {
    setObjectName(QStringLiteral("statisticsClosing"));
    closePeriodButton = MakeNamedButton(window, QStringLiteral("closePeriodButton"), QStringLiteral("月末结账"));
    compareButton = MakeNamedButton(window, QStringLiteral("compareButton"), QStringLiteral("与当前数据比较"));
    journalButton = MakeNamedButton(window, QStringLiteral("journalButton"), QStringLiteral("导出记账分录"));
    // Added in this order, so the close button comes last on the period bar.
    for (QPushButton* button : {compareButton, journalButton, closePeriodButton})
        window->periodBar->addWidget(button);
    comparisonView = new PeriodComparisonView(window->insightTabs);
    window->insightTabs->addTab(comparisonView, QStringLiteral("与当前数据比较"));
    // The window calls StoredPeriodOf to decide whether a period is shown from stored tables or
    // from today's data.
    window->setStoredPeriodLookup(StoredPeriodOf);
    // Closing, as from the main window's menu, is for an accountant.
    RequireRole(closePeriodButton, UserRole::Accountant, DM->access());
    connect(closePeriodButton, &QPushButton::clicked, this, &StatisticsClosing::openPeriodClose);
    connect(compareButton, &QPushButton::clicked, this, &StatisticsClosing::compareWithToday);
    connect(journalButton, &QPushButton::clicked, this, &StatisticsClosing::exportJournal);
    connect(window, &StatisticsWindow::periodShown, this, &StatisticsClosing::followShownPeriod);
    // Run once at construction so that the buttons match the period already shown.
    followShownPeriod();
}

void StatisticsClosing::followShownPeriod() {
    const bool stored = m_window->shownStoredPeriod() != nullptr;
    compareButton->setEnabled(stored);
    journalButton->setEnabled(stored);
    comparisonView->showHint(stored ? ComparisonHint : QStringLiteral("只有已结账的期间才能与当前数据比较。"));
}

void StatisticsClosing::openPeriodClose() {
    // Ignored while the window is filling a table.
    if (m_window->isFilling())
        return;
    // The base table is refilled only when the close dialog reports true.
    if (ShowPeriodCloseDialog({m_window->periodStart->date(), m_window->periodEnd->date()}))
        m_window->fillBaseTable();
}

bool StatisticsClosing::compareWithToday() {
    const StatisticsWindow::StoredPeriod* stored = m_window->shownStoredPeriod();
    if (!stored || m_window->isFilling())
        return false;
    // The comparison is shown under the stored allocation.
    if (!m_window->pages->isTabVisible(1))
        m_window->fillAllocationTable();
    m_window->pages->setCurrentIndex(1);
    const StatPeriod period{m_window->periodStart->date(), m_window->periodEnd->date()};
    QString failure;
    std::vector<CellDifference> differences;
    {
        // The busy cursor lasts only for the comparison call, as the scope ends right after it.
        const BusyCursor busy;
        differences = CompareWithToday(*DM, period, stored->tables, &failure);
    }
    // A non-empty failure text means the comparison could not be made; the grid is cleared and the
    // message shown instead.
    if (!failure.isEmpty()) {
        comparisonView->showHint(QString());
        ShowMessage(ReadFailureText(QStringLiteral("%1，无法与当前数据比较。").arg(failure), *DM));
        return false;
    }
    comparisonView->showDifferences(differences);
    m_window->insightTabs->setCurrentWidget(comparisonView);
    return true;
}

bool StatisticsClosing::exportJournal() {
    const StatisticsWindow::StoredPeriod* stored = m_window->shownStoredPeriod();
    if (!stored)
        return false;
    const QDate first = m_window->periodStart->date();
    const QDate last = m_window->periodEnd->date();
    // Proposes a file name built from the period's first and last dates in the documents folder;
    // an empty path means the dialog was cancelled.
    const QString path = AskSaveFileName(
        QStringLiteral("导出记账分录"), DocumentsFolder(), QStringLiteral("CSV 文件 (*.csv)"),
        ProposedFileName(QStringLiteral("记账分录"), first, last, QStringLiteral("csv")), QStringLiteral("csv"));
    if (path.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    const QByteArray csv = JournalCsv(stored->tables);
    // A short write counts as a failure, just as a failed open or commit does.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
        ShowMessage(QStringLiteral("无法写出 %1：%2").arg(path, file.errorString()));
        return false;
    }
    // The count reported is the number of journal entries in the stored tables.
    ShowMessage(QStringLiteral("已导出 %1 行记账分录到 %2。").arg(stored->tables.journal.size()).arg(path));
    return true;
}

bool ShowStatisticsWindow() {
    auto window = std::make_unique<StatisticsWindow>();
    // Parented to the window through QObject, the closing object lives as long as the window; it
    // is created before the window is opened.
    new StatisticsClosing(window.get());
    // The function returns true when OpenChild gives back a window; the lambda shows page 0 and
    // fills the base grid.
    return OpenChild<StatisticsWindow>(std::move(window), [](StatisticsWindow& w) {
               w.pages->setCurrentIndex(0);
               return w.fillTable(w.baseGrid);
           }) != nullptr;
}
