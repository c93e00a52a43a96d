#pragma once
// The charts page of the statistics window: the period's expenses by top-level
// expense category and by top-level department, and the twelve months up to
// the period's month by top-level category. The charts are drawn when the user
// asks ("生成图表") or when the page is shown for a period other than the one
// drawn; the chart in view can be saved as a PNG file and printed.

#include "stats/chartdata.h"

#include <QWidget>
#include <functional>

class QChart;
class QChartView;
class QLabel;
class QPushButton;
class QTabWidget;

class ChartPage final : public QWidget {
    Q_OBJECT
public:
    enum Chart { CategoryChart, DepartmentChart, MonthlyChart };

    // period gives the statistics period chosen in the window.
    explicit ChartPage(std::function<StatPeriod()> period, QWidget* parent = nullptr);

    // Reads the figures of the period and draws the charts; false, after
    // saying so, when they cannot be read.
    bool drawCharts();
    // The chart in view: saved as a PNG file the user names, or previewed for
    // printing.
    void savePng();
    void printChart();

    bool isDrawn() const { return m_drawn; }
    const ChartFigures& figures() const { return m_figures; }
    // A chart of the figures drawn, as a picture of its own (1000 × 625
    // device-independent pixels at twice the resolution); without its title
    // when the page it is printed on gives one.
    QImage chartImage(Chart chart, bool withTitle = true) const;
    // What a chart of the figures drawn covers ("2026-11-01 至 2026-11-30  合计
    // 0.00", or the first and last month), and its title: its name and that.
    QString chartScope(Chart chart) const;
    QString chartTitle(Chart chart) const;

    QTabWidget* chartTabs;
    QChartView* categoryChartView;
    QChartView* departmentChartView;
    QChartView* monthlyChartView;
    QLabel* periodLabel;
    QPushButton* drawButton;
    QPushButton* savePngButton;
    QPushButton* printButton;
    QPushButton* closeButton;

Q_SIGNALS:
    // "退出(&X)": the window is to close.
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QChart* buildChart(Chart chart) const;
    void showPeriod();

    std::function<StatPeriod()> m_period;
    ChartFigures m_figures;
    bool m_drawn = false;
};
