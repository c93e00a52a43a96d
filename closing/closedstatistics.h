#pragma once
// The statistics window as the menus open it, with the month-end close's part
// in it: a period that is exactly a closed one shows as it was stored when it
// was closed, under a banner saying when and by whom; 月末结账 opens the
// closing dialog on the window's period; 与当前数据比较 lists the allocation
// cells whose value today's data would change, with why; 导出记账分录 writes
// the stored allocation as journal lines.

#include "closing/periodcompare.h"

#include <QObject>
#include <QWidget>

class QLabel;
class QPushButton;
class StatisticsWindow;
class StringGrid;

// Under the allocation table: the cells that differ from today's data.
class PeriodComparisonView final : public QWidget {
    Q_OBJECT
public:
    explicit PeriodComparisonView(QWidget* parent = nullptr);

    void showDifferences(const std::vector<CellDifference>& differences);
    void showHint(const QString& text);

    StringGrid* comparisonGrid; // 费用类别, 员工, 结账时, 现在, 原因
    QLabel* summaryLabel;
};

// The month-end close's buttons and view in a statistics window, which owns it.
class StatisticsClosing final : public QObject {
    Q_OBJECT
public:
    explicit StatisticsClosing(StatisticsWindow* window);

    // 月末结账, on the window's period; the tables are shown anew when a
    // period was closed or reopened.
    void openPeriodClose();
    // 与当前数据比较; false when the window shows no stored period or today's
    // allocation cannot be read (said).
    bool compareWithToday();
    // 导出记账分录; false when nothing was written.
    bool exportJournal();

    QPushButton* closePeriodButton;
    QPushButton* compareButton;
    QPushButton* journalButton;
    PeriodComparisonView* comparisonView;

private:
    // The buttons that need a stored period, at each period shown.
    void followShownPeriod();

    StatisticsWindow* m_window;
};

// Opens a new statistics window with the base table of the previous month.
bool ShowStatisticsWindow();
