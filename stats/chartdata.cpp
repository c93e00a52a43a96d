/*
 * Gathers the chart figures of a statistics period. ReadChartFigures reads the top-level nodes of
 * the expense categories and departments as zeroed series. It then feeds each grouped sum of the
 * period, and of each of the twelve months, to a TopLevelTotals. That object adds the sum to the
 * series of its top-level code, or to an unclassified series appended at the end. One PeriodSums
 * object is loaded for the period and then reloaded per month, so the period's totals must be
 * taken before the monthly loads replace its groups.
 */
#include "stats/chartdata.h"

#include "classes/classcodes.h"
#include "classes/classforest.h"
#include "stats/periodsums.h"

#include <QHash>

namespace {

// Adds group totals to the series of their top-level nodes; records under no
// stored top-level node go to one more series, kept when it received any.
class TopLevelTotals {
public:
    // The index from code to position is built once here, and the unclassified series starts with
    // one zero per period. finish must be the last call, because it moves that series out.
    TopLevelTotals(std::vector<ChartSeries>& series, size_t periods)
        : m_series(series)
        , m_unclassified{QString(), UnclassifiedName(), std::vector<double>(periods, 0.0)} {
        // When two series share a code, the later one wins, since QHash::insert replaces the
        // earlier entry.
        for (size_t i = 0; i < series.size(); ++i)
            m_index.insert(series[i].code, i);
    }

    void add(const QString& code, size_t period, double total) {
        // The group's code is looked up through TopLevelCode, so a record under a nested node
        // lands on the series of its root.
        const auto found = m_index.constFind(TopLevelCode(code));
        if (found == m_index.cend()) {
            m_unclassified.totals[period] += total;
            m_anyUnclassified = true;
        } else {
            m_series[*found].totals[period] += total;
        }
    }

    // The unclassified series is appended after the stored nodes whenever add ever missed, even if
    // what it received sums to zero.
    void finish() {
        if (m_anyUnclassified)
            m_series.push_back(std::move(m_unclassified));
    }

private:
    std::vector<ChartSeries>& m_series;
    ChartSeries m_unclassified;
    QHash<QString, size_t> m_index;
    bool m_anyUnclassified = false;
};

// The top-level nodes of a classification in the tables' order, with zero totals.
bool ReadTopLevel(TDM& dm, ClassTable table, size_t periods, std::vector<ChartSeries>& series) {
    QVector<ClassRecord> rows;
    if (!ReadClassRows(dm, table, rows))
        return false;
    ClassForest forest;
    forest.build(rows, ClassForest::Linking::Linked);
    // Sorting by name gives the roots, and so the series, the order the tables use.
    forest.sortByName();
    series.clear();
    for (const int root : forest.roots()) {
        const ClassRecord& node = forest.node(root).data;
        series.push_back({node.code, node.name, std::vector<double>(periods, 0.0)});
    }
    return true;
}

// A record's department: its department code, or for a record that names only
// an employee, the employee's code (which begins with the department's).
const QString& DepartmentOf(const PeriodSums& sums, const PeriodSums::Group& group) {
    const QString& depart = sums.code(group.depart);
    return depart.isEmpty() ? sums.code(group.emp) : depart;
}

} // namespace

QString UnclassifiedName() {
    return QStringLiteral("未分类");
}

std::vector<QDate> TwelveMonths(const QDate& last) {
    // The day is set to 1 before stepping back, so every entry is a month's first day. A last date
    // anywhere in month M gives M−11 through M, oldest first.
    const QDate lastMonth(last.year(), last.month(), 1);
    std::vector<QDate> months;
    for (int back = 11; back >= 0; --back)
        months.push_back(lastMonth.addMonths(-back));
    return months;
}

double SeriesSum(const std::vector<ChartSeries>& series, size_t index) {
    // The sum is kept in long double, and series too short for index are skipped rather than read
    // out of range.
    long double sum = 0;
    for (const ChartSeries& s : series)
        if (index < s.totals.size())
            sum += s.totals[index];
    return double(sum);
}

bool ReadChartFigures(TDM& dm, const StatPeriod& period, ChartFigures& figures) {
    // The figures are reset first, so a failed read never leaves an earlier call's series mixed
    // in.
    figures = ChartFigures{};
    figures.period = period;
    figures.months = TwelveMonths(period.last);
    // The categories are read twice: once with one total for the period chart, and once with one
    // per month for the monthly chart.
    if (!ReadTopLevel(dm, ClassTable::Categories, 1, figures.categories) ||
        !ReadTopLevel(dm, ClassTable::Departments, 1, figures.departments) ||
        !ReadTopLevel(dm, ClassTable::Categories, figures.months.size(), figures.monthlyCategories))
        return false;

    PeriodSums sums;
    if (!sums.load(dm, period))
        return false;
    TopLevelTotals categories(figures.categories, 1);
    TopLevelTotals departments(figures.departments, 1);
    // One pass over the period's groups fills both period charts; a group goes to its department,
    // or to its employee when it names no department.
    for (const PeriodSums::Group& group : sums.groups()) {
        categories.add(sums.code(group.cust), 0, group.total);
        departments.add(DepartmentOf(sums, group), 0, group.total);
    }
    categories.finish();
    departments.finish();

    TopLevelTotals monthly(figures.monthlyCategories, figures.months.size());
    // Each month is loaded from its first to its last day, which replaces the period's groups in
    // sums. A failed month returns false with the figures partly filled.
    for (size_t m = 0; m < figures.months.size(); ++m) {
        const QDate first = figures.months[m];
        if (!sums.load(dm, {first, first.addMonths(1).addDays(-1)}))
            return false;
        for (const PeriodSums::Group& group : sums.groups())
            monthly.add(sums.code(group.cust), m, group.total);
    }
    monthly.finish();
    return true;
}
