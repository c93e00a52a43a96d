#pragma once
// The figures behind the charts of the statistics window: the period's
// expenses by top-level expense category and by top-level department, and the
// twelve calendar months up to the period's last month by top-level category.
// They come from the grouped sums of the statistics (one grouped statement for
// the period and one for each month), added up by the first group of the
// codes: a top-level node takes its own records and those of every node below
// it.

#include "stats/statperiod.h"

#include <QDate>
#include <QString>
#include <vector>

class TDM;

// A top-level node and its totals, one per period or month.
struct ChartSeries {
    QString code; // empty for the records that lie under no stored top-level node
    QString name; // the node's stored name, or UnclassifiedName()
    std::vector<double> totals;
};

struct ChartFigures {
    StatPeriod period;
    // One total each, the period's; the top-level nodes in the tables' order
    // (by name), then the unclassified records if the period has any.
    std::vector<ChartSeries> categories;
    std::vector<ChartSeries> departments;
    // The first days of the twelve months, oldest first, and per top-level
    // category one total per month (the unclassified records last, if any
    // month has some).
    std::vector<QDate> months;
    std::vector<ChartSeries> monthlyCategories;
};

// The name under which records of no stored top-level node are shown.
QString UnclassifiedName();

// The first days of the twelve calendar months that end with last's month.
std::vector<QDate> TwelveMonths(const QDate& last);

// The sum of one total (by index) over every series.
double SeriesSum(const std::vector<ChartSeries>& series, size_t index = 0);

// Reads every figure of the period; false when a classification or the records
// cannot be read.
bool ReadChartFigures(TDM& dm, const StatPeriod& period, ChartFigures& figures);
