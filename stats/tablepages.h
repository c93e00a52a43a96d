#pragma once
// The two table pages of the statistics window: the base expense table of the
// period with the period's choices and the window's buttons, and the
// allocation table with the panes that explain and reconcile it. The window
// fills the tables; the pages only hold them.

#include <QWidget>

class CellExplanationPanel;
class QCheckBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class ReconciliationView;
class StatTotalsView;
class StringGrid;

class BaseTablePage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int TableTag = 1; // the tag of grid
    // tableMenu pops up over the table.
    explicit BaseTablePage(QMenu* tableMenu, QWidget* parent = nullptr);

    StringGrid* grid;
    QDateEdit* periodStart;
    QDateEdit* periodEnd;
    QCheckBox* includeSubLevelsBox;
    QLabel* filledLabel; // above the table: the period and choice it was filled for
    QPushButton* fillButton;
    QPushButton* sendButton;
    QPushButton* printButton;
    QPushButton* fillAllocationButton;
    QPushButton* closeButton;
    QProgressBar* progressBar;
    StatTotalsView* totals;

private:
    // The period's choices, then the buttons, in one row under the table.
    QHBoxLayout* buildControls();
    void layOut(QHBoxLayout* controls);
};

class AllocationPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int TableTag = 2; // the tag of grid
    explicit AllocationPage(QMenu* tableMenu, QWidget* parent = nullptr);

    StringGrid* grid;
    QLabel* filledLabel;
    QPushButton* sendButton;
    QPushButton* printButton;
    QPushButton* closeButton;
    QProgressBar* progressBar;
    QTabWidget* insightTabs; // under the table: 单元格说明, 分摊核对
    CellExplanationPanel* cellExplanationPanel;
    ReconciliationView* reconciliationView;
    // Between the table and insightTabs; the sizes the user gives it are kept.
    QSplitter* splitter;
    StatTotalsView* totals;

protected:
    // The first time the page is laid out, the splitter takes the user's
    // sizes or gives the panes under the table their share.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHBoxLayout* buildButtons();
    void buildInsightTabs();
    void buildSplitter();
    void layOut(QHBoxLayout* buttons);

    bool m_splitPlaced = false;
};
