#pragma once
// The statistics window: the base expense table of a period, on the second
// page the allocation table, and on the third the charts of the period.

#include "stats/allocinsight.h"
#include "stats/statfill.h"
#include "stats/statperiod.h"

#include <QWidget>

class ChartPage;
class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class StringGrid;
class AllocExplainPanel;
class ReconcileView;
class StatTotalsFrame;

class TfrmCustCount final : public QWidget {
    Q_OBJECT
public:
    TfrmCustCount();

    // Lays the grid out from the database and fills it: the base fill for
    // Grid, the allocation for GridCalc.
    bool ReadyfixCount(StringGrid* grid);
    void Button1Click();
    void cmdRegClick();
    void cmdCloseClick();
    // Send a table to a spreadsheet, or preview and print it.
    void Excel1Click();    // the base table
    void MenuItem1Click(); // the allocation table
    void Button6Click();
    void N2Click(); // the base table
    void Button5Click();
    void N1Click(); // the allocation table

    bool Filling() const { return m_filling; }

    // The explanation of an allocation cell in the panel under the table.
    void ExplainCell(int col, int row);
    // Opens the expense query window on the records behind a base cell;
    // false when the cell has none to show (a header, or no completed fill).
    bool DrillDown(int col, int row);

    QTabWidget* PageControl1;
    StringGrid* Grid;
    StringGrid* GridCalc;
    QDateEdit* dtStart;
    QDateEdit* dtend;
    QCheckBox* chkIncludeSub;
    QPushButton* Button1;
    QPushButton* Button4;
    QPushButton* Button6;
    QPushButton* cmdReg;
    QPushButton* cmdClose;
    QProgressBar* ProgressBar1;
    QPushButton* Button2;
    QPushButton* Button5;
    QPushButton* Button3;
    QProgressBar* ProgressBar2;
    // The 合计 row and column beside each table.
    StatTotalsFrame* BaseTotals;
    StatTotalsFrame* CalcTotals;
    QTabWidget* tabInsight; // under the allocation table: 单元格说明, 分摊核对
    AllocExplainPanel* ExplainPanel;
    ReconcileView* Reconcile;
    ChartPage* Charts;
    QMenu* PopupMenu1;
    QMenu* PopupMenu2;

protected:
    // Closing during a fill stops the fill first; the window closes when it has.
    void closeEvent(QCloseEvent* event) override;
    // Esc stops a running fill; otherwise it closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void SetFilling(bool filling);
    // Lays grid out afresh and fills it by fill; when the fill completes (and
    // the window stays open) done is called with the filled table.
    bool RunFill(StringGrid* grid, QProgressBar* progress,
                 const std::function<bool(StatTable&, const FillProgress&)>& fill,
                 const std::function<void(const StatTable&)>& done = {});

    // What a table was last filled for; its workbooks and printouts say so.
    struct FilledFor {
        StatPeriod period;
        bool includeSub = false;
    };
    void SendTable(StringGrid* grid, const QString& title, const FilledFor& filled);
    void PrintTable(StringGrid* grid, const QString& title, const FilledFor& filled);

    bool m_baseFilled = false; // a base fill has completed
    FilledFor m_baseFor;
    FilledFor m_calcFor;
    // The tables of the last completed fills (empty while a fill of their page
    // runs) and what the allocation evaluated.
    StatTable m_baseTable;
    StatTable m_calcTable;
    AllocationRecord m_calcRecord;
    bool m_filling = false;
    bool m_stop = false;
    bool m_closePending = false;
};

// Opens a new statistics window with the base table of the previous month.
bool ShowCustCount();
