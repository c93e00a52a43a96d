#pragma once
// The statistics window: the base expense table of a period, on the second
// page the allocation table, and on the third the charts of the period.

#include "stats/allocinsight.h"
#include "stats/periodtables.h"
#include "stats/statfill.h"
#include "stats/statperiod.h"
#include "stats/stattotals.h"

#include <QWidget>
#include <functional>
#include <optional>

class AllocationPage;
class BaseTablePage;
class ChartPage;
class QAction;
class QCheckBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QPushButton;
class QTabWidget;
class StringGrid;
class CellExplanationPanel;
class ReconciliationView;
class StatTotalsView;

class StatisticsWindow final : public QWidget {
    Q_OBJECT
public:
    StatisticsWindow();

    // A closed period's tables as they were stored at its closing, and the
    // banner that says when and by whom it was closed.
    struct StoredPeriod {
        QString banner;
        PeriodTables tables;
    };
    // Asked at each fill of the base table: the stored tables of a period
    // that is exactly a closed one, shown in place of a fill from today's
    // data (the allocation then shows the stored one too).
    using StoredPeriodLookup = std::function<std::optional<StoredPeriod>(const StatPeriod&)>;
    void setStoredPeriodLookup(StoredPeriodLookup lookup) { m_storedLookup = std::move(lookup); }
    // The stored tables shown now; nullptr while the tables are today's.
    const StoredPeriod* shownStoredPeriod() const { return m_stored ? &*m_stored : nullptr; }

    // Lays the grid out from the database and fills it: the base fill for
    // baseGrid, the allocation for allocationGrid.
    bool fillTable(StringGrid* grid);
    // Fills the base table on the first page (统计基本费用, and a change of
    // 部门包含下级费用).
    void fillBaseTable();
    // Shows the second page and fills the allocation table on it
    // (下一步-自动计算分摊费用).
    void fillAllocationTable();
    void closeWindow();
    // Send a table to a spreadsheet, or preview and print it.
    void sendBaseTableToSpreadsheet();
    void sendAllocationTableToSpreadsheet();
    void printBaseTable();
    void printAllocationTable();

    bool isFilling() const { return m_filling; }

    // The explanation of an allocation cell in the panel under the table.
    void explainCell(int col, int row);
    // Opens the expense query window on the records behind a base cell;
    // false when the cell has none to show (a header, or no completed fill).
    bool drillDown(int col, int row);

    QTabWidget* pages;
    BaseTablePage* basePage;
    AllocationPage* allocationPage;
    // The controls of the pages, by the names the window gives them.
    StringGrid* baseGrid;
    StringGrid* allocationGrid;
    QDateEdit* periodStart;
    QDateEdit* periodEnd;
    QCheckBox* includeSubLevelsBox;
    // Above each table: the period and the sub-level choice it was filled for.
    QLabel* baseFilledLabel;
    QLabel* allocationFilledLabel;
    QPushButton* fillBaseTableButton;
    QPushButton* sendBaseTableButton;
    QPushButton* printBaseTableButton;
    QPushButton* fillAllocationTableButton;
    QPushButton* closeButton;
    QProgressBar* baseProgressBar;
    QPushButton* sendAllocationTableButton;
    QPushButton* printAllocationTableButton;
    QPushButton* allocationCloseButton;
    QProgressBar* allocationProgressBar;
    // The 合计 row and column beside each table.
    StatTotalsView* baseTotals;
    StatTotalsView* allocationTotals;
    QTabWidget* insightTabs; // under the allocation table: 单元格说明, 分摊核对
    // Between the allocation table and insightTabs; the sizes the user gives it are kept.
    QSplitter* allocationSplitter;
    CellExplanationPanel* cellExplanationPanel;
    ReconciliationView* reconciliationView;
    ChartPage* chartPage;
    QMenu* baseTableMenu;
    QMenu* allocationTableMenu;
    // Above the pages: the banner of a stored period, and room for the
    // buttons of the month-end close.
    QHBoxLayout* periodBar;
    QLabel* closedBanner;

Q_SIGNALS:
    // The base table is about to show another period, or the same anew: as
    // stored (shownStoredPeriod()) or filled from today's data.
    void periodShown();

protected:
    // Closing during a fill stops the fill first; the window closes when it has.
    void closeEvent(QCloseEvent* event) override;
    // Esc stops a running fill; otherwise it closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What a table was last filled for; its page, workbooks and printouts say so.
    struct FilledFor {
        StatPeriod period;
        bool includeSub = false;
    };

    // The popup menus of the two tables.
    void buildMenus();
    // The base table, allocation and chart pages in their tabs.
    void buildPages();
    void connectButtons();
    // The tables' menus, selection and double click.
    void connectTables();
    void loadSettings();
    void setFilling(bool filling);
    // Shows the stored base table or allocation in place of a fill.
    void showStoredBase(const FilledFor& filled);
    void showStoredAllocation();
    void showAllocationFailures(const QStringList& failures);
    // Lays grid out afresh and fills it by fill, its label saying what for;
    // when the fill completes (and the window stays open) done is called with
    // the filled table. What cannot be read is said; false then.
    bool runFill(StringGrid* grid, QProgressBar* progress, QLabel* filledLabel, const FilledFor& filled,
                 const std::function<AllocationFill(StatTable&, const FillProgress&)>& fill,
                 const std::function<void(const StatTable&)>& done = {});
    // Empties the allocation page and hides it until the next allocation.
    void clearAllocationPage();
    // The 合计 of a filled table to go with it; none for another grid, or
    // while the table has no completed fill.
    std::optional<TableTotals> totalsOf(const StringGrid* grid) const;
    void sendTable(StringGrid* grid, const QString& title, const FilledFor& filled);
    void printTable(StringGrid* grid, const QString& title, const FilledFor& filled);

    bool m_baseFilled = false; // a base fill has completed
    FilledFor m_baseFor;
    FilledFor m_allocationFor;
    // The tables of the last completed fills (empty while a fill of their page
    // runs) and what the allocation evaluated.
    StatTable m_baseTable;
    StatTable m_allocationTable;
    AllocationRecord m_allocationRecord;
    StoredPeriodLookup m_storedLookup;
    std::optional<StoredPeriod> m_stored; // of the base table's period, when it is stored
    bool m_filling = false;
    bool m_stop = false;
    bool m_closePending = false;
};

