/*
 * Builds and shows the three charts of the statistics window from one stored ChartFigures.
 * drawCharts reads the figures for the period the window supplies, keeps them, and gives each
 * chart view a freshly built chart. chartImage builds a separate copy of a chart off screen for
 * saving or printing, so the views and the pictures come from the same stored figures. showEvent
 * redraws by itself only when the window's period differs from the one drawn. savePng and
 * printChart do nothing until a draw has succeeded.
 */
#include "stats/chartpage.h"

#include "common/helpers.h"
#include "common/prompts.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "output/printpreviewwindow.h"
#include "output/sheetexport.h"
#include "widgets/inputcontrols.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <functional>

namespace {

// Pictures are laid out at this logical size and rendered at PictureScale times it, so a saved PNG
// is 2000 × 1250 pixels.
constexpr QSize PictureSize(1000, 625);
constexpr qreal PictureScale = 2;

QString MonthText(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM"));
}

// What each chart shows; its title and its file name begin with it.
QString ChartName(ChartPage::Chart chart) {
    // MonthlyChart breaks out to the return below the switch, and that return also names any value
    // outside the enum.
    switch (chart) {
    case ChartPage::CategoryChart:
        return QStringLiteral("本期费用（按一级费用类别）");
    case ChartPage::DepartmentChart:
        return QStringLiteral("本期费用（按一级部门）");
    case ChartPage::MonthlyChart:
        break;
    }
    return QStringLiteral("近十二个月费用（按一级费用类别）");
}

void StyleTitle(QChart* chart, const QString& title) {
    QFont font = chart->titleFont();
    // The title is 1.3 times the default size, which is first raised to at least 9 points. A
    // default of 8 points gives 11.7, and so does a font sized in pixels, whose pointSizeF is −1.
    font.setPointSizeF(std::max(font.pointSizeF(), 9.0) * 1.3);
    font.setBold(true);
    chart->setTitleFont(font);
    chart->setTitle(title);
}

// A value axis over low … high that always holds zero, with round steps.
QValueAxis* AmountAxis(double low, double high) {
    auto* axis = new QValueAxis;
    // Clamping low and high to zero keeps zero on the axis, so every bar starts from a visible
    // origin.
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    // With every total zero the range would be empty; 0 … 1 gives the axis a span.
    if (low == high)
        high = 1;
    axis->setRange(low, high);
    axis->applyNiceNumbers();
    // The labels drop decimals once the rounded range spans at least 10: a range of 0 … 8 shows
    // two decimals, while 0 … 5000 shows none.
    axis->setLabelFormat(axis->max() - axis->min() >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
    return axis;
}

// A bar under the mouse says what it stands for and its amount.
void ShowBarTips(QAbstractBarSeries* bars, std::function<QString(int index, QBarSet* set)> text) {
    // The connection's context is bars itself, so the slot goes away with the series; the text
    // function is moved into the slot.
    QObject::connect(bars, &QAbstractBarSeries::hovered, bars,
                     [text = std::move(text)](bool entered, int index, QBarSet* set) {
                         if (entered)
                             QToolTip::showText(QCursor::pos(), text(index, set));
                         else
                             QToolTip::hideText();
                     });
}

// One bar per top-level node, the first at the top, each named with its amount.
QChart* TopLevelChart(const std::vector<ChartSeries>& series) {
    auto* chart = new QChart;
    auto* set = new QBarSet(QStringLiteral("金额"));
    set->setColor(QColor(0x3a, 0x7c, 0xc4));
    QStringList labels;
    double low = 0, high = 0;
    // A horizontal bar series draws its first category at the bottom, so the series are added in
    // reverse to put the first node at the top.
    for (auto s = series.rbegin(); s != series.rend(); ++s) {
        // Each series must carry at least one total; the first one is the period's.
        const double total = s->totals.front();
        QString label = s->name + QStringLiteral("  ") + FormatMoney(total);
        // Two nodes with the same name and amount are told apart by appending the later one's
        // code. For the unclassified series that code is empty.
        if (labels.contains(label)) // the axis needs distinct labels
            label += QStringLiteral(" (%1)").arg(s->code);
        labels.append(label);
        set->append(total);
        low = std::min(low, total);
        high = std::max(high, total);
    }
    auto* bars = new QHorizontalBarSeries;
    bars->append(set);
    bars->setBarWidth(0.6);
    chart->addSeries(bars);
    auto* names = new QBarCategoryAxis;
    names->append(labels);
    // The labels are copied into the tooltip, which shows a bar's name and amount by its index.
    ShowBarTips(bars, [labels](int index, QBarSet*) { return labels.value(index); });
    chart->addAxis(names, Qt::AlignLeft);
    bars->attachAxis(names);
    QValueAxis* amounts = AmountAxis(low, high);
    chart->addAxis(amounts, Qt::AlignBottom);
    bars->attachAxis(amounts);
    chart->legend()->hide();
    return chart;
}

// The months along the bottom, a stacked bar per month of its categories.
QChart* MonthlyCategoryChart(const ChartFigures& figures) {
    auto* chart = new QChart;
    auto* bars = new QStackedBarSeries;
    // Negative and positive totals are summed apart per month, because a stacked bar stacks them
    // below and above zero separately. A month with +300 and −50 reaches from −50 to 300, and the
    // axis spans the lowest and highest of these stacks.
    std::vector<double> below(figures.months.size(), 0.0), above(figures.months.size(), 0.0);
    for (const ChartSeries& s : figures.monthlyCategories) {
        auto* set = new QBarSet(s.name);
        for (size_t m = 0; m < s.totals.size(); ++m) {
            set->append(s.totals[m]);
            (s.totals[m] < 0 ? below : above)[m] += s.totals[m];
        }
        bars->append(set);
    }
    bars->setBarWidth(0.6);
    chart->addSeries(bars);
    auto* months = new QBarCategoryAxis;
    for (const QDate& month : figures.months)
        months->append(MonthText(month));
    // Each tip names the segment's category, its month and its amount.
    ShowBarTips(bars, [months](int index, QBarSet* set) {
        return set->label() + QStringLiteral("  ") + months->at(index) + QStringLiteral("  ") +
               FormatMoney(set->at(index));
    });
    chart->addAxis(months, Qt::AlignBottom);
    bars->attachAxis(months);
    QValueAxis* amounts = AmountAxis(*std::min_element(below.begin(), below.end()),
                                     *std::max_element(above.begin(), above.end()));
    chart->addAxis(amounts, Qt::AlignLeft);
    bars->attachAxis(amounts);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QChartView* MakeChartView(QWidget* parent, const QString& name) {
    auto* view = new QChartView(parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

} // namespace

// m_period is called whenever the period is needed, so the page always follows the window's
// current choice of dates.
ChartPage::ChartPage(std::function<StatPeriod()> period, QWidget* parent)
    : QWidget(parent)
    , chartTabs(new QTabWidget(this))
    , categoryChartView(MakeChartView(this, QStringLiteral("categoryChartView")))
    , departmentChartView(MakeChartView(this, QStringLiteral("departmentChartView")))
    , monthlyChartView(MakeChartView(this, QStringLiteral("monthlyChartView")))
    , periodLabel(new QLabel(this))
    , drawButton(MakeNamedButton(this, QStringLiteral("drawButton"), QStringLiteral("生成图表")))
    , savePngButton(MakeNamedButton(this, QStringLiteral("savePngButton"), QStringLiteral("保存为PNG")))
    , printButton(MakeNamedButton(this, QStringLiteral("printButton"), QStringLiteral("打印(&P)")))
    , closeButton(MakeNamedButton(this, QStringLiteral("closeButton"), QStringLiteral("退出(&X)")))
    , m_period(std::move(period)) {
    setObjectName(QStringLiteral("chartPage"));
    chartTabs->setObjectName(QStringLiteral("chartTabs"));
    chartTabs->addTab(categoryChartView, QStringLiteral("按一级费用类别"));
    chartTabs->addTab(departmentChartView, QStringLiteral("按一级部门"));
    chartTabs->addTab(monthlyChartView, QStringLiteral("近十二个月"));
    periodLabel->setObjectName(QStringLiteral("periodLabel"));
    // Nothing is drawn yet, so saving and printing stay off until drawCharts first succeeds.
    savePngButton->setEnabled(false);
    printButton->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(periodLabel);
    buttons->addStretch();
    for (QWidget* w : {drawButton, savePngButton, printButton, closeButton})
        buttons->addWidget(w);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chartTabs, 1);
    layout->addLayout(buttons);

    connect(drawButton, &QPushButton::clicked, this, &ChartPage::drawCharts);
    connect(savePngButton, &QPushButton::clicked, this, &ChartPage::savePng);
    connect(printButton, &QPushButton::clicked, this, &ChartPage::printChart);
    connect(closeButton, &QPushButton::clicked, this, &ChartPage::closeRequested);
}

void ChartPage::showPeriod() {
    periodLabel->setText(QStringLiteral("统计期间：") + PeriodText(m_period().first, m_period().last));
}

void ChartPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showPeriod();
    const StatPeriod period = m_period();
    // The charts are left as they are when figures are already drawn for exactly the window's
    // current period.
    if (m_drawn && m_figures.period.first == period.first && m_figures.period.last == period.last)
        return;
    // Drawn once the page is on screen, so that a message has a page to stand on.
    QTimer::singleShot(0, this, [this] {
        // The page may be hidden again before the timer fires, and a hidden page does not draw.
        if (isVisible())
            drawCharts();
    });
}

bool ChartPage::drawCharts() {
    showPeriod();
    // A period that RefusePeriod rejects stops the draw before anything is read.
    if (RefusePeriod(m_period()))
        return false;
    // The figures are read into a local first, so a failed read keeps the earlier figures, charts
    // and enabled buttons.
    ChartFigures figures;
    if (!ReadChartFigures(*DM, m_period(), figures)) {
        ShowMessage(ReadFailureText(QStringLiteral("读取数据出现错误。"), *DM));
        return false;
    }
    m_figures = std::move(figures);
    m_drawn = true;
    for (const auto& [view, chart] :
         {std::pair{categoryChartView, CategoryChart}, std::pair{departmentChartView, DepartmentChart},
          std::pair{monthlyChartView, MonthlyChart}}) {
        // QChartView::setChart does not delete the chart it replaces, so the old one is deleted
        // after the view lets go of it. On the first draw it is null.
        QChart* old = view->chart();
        view->setChart(buildChart(chart));
        delete old;
    }
    savePngButton->setEnabled(true);
    printButton->setEnabled(true);
    return true;
}

QString ChartPage::chartScope(Chart chart) const {
    // The monthly scope names the first and last month. The others give the period and the sum of
    // their totals, the unclassified series included.
    if (chart == MonthlyChart)
        return MonthText(m_figures.months.front()) + QStringLiteral(" 至 ") +
               MonthText(m_figures.months.back());
    const auto& series = chart == CategoryChart ? m_figures.categories : m_figures.departments;
    return PeriodText(m_figures.period.first, m_figures.period.last) + QStringLiteral("  合计 ") +
           FormatMoney(SeriesSum(series));
}

QString ChartPage::chartTitle(Chart chart) const {
    return ChartName(chart) + QStringLiteral("  ") + chartScope(chart);
}

// Every call builds a new chart owned by the caller: the views take one each, and chartImage takes
// another.
QChart* ChartPage::buildChart(Chart chart) const {
    QChart* built = chart == MonthlyChart ? MonthlyCategoryChart(m_figures)
                                          : TopLevelChart(chart == CategoryChart ? m_figures.categories
                                                                                 : m_figures.departments);
    StyleTitle(built, chartTitle(chart));
    return built;
}

QImage ChartPage::chartImage(Chart chart, bool withTitle) const {
    // The scene takes ownership of the chart once it is added, and deletes it when the scene goes
    // out of scope at return.
    QGraphicsScene scene;
    QChart* built = buildChart(chart);
    if (!withTitle)
        built->setTitle(QString());
    scene.addItem(built);
    built->setGeometry(QRectF(QPointF(0, 0), PictureSize));
    // The chart lays its axes and bars out on posted events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(built);
    // The image is PictureScale times the logical size with a matching device pixel ratio, so the
    // scene renders in logical coordinates at double resolution.
    QImage image(PictureSize * PictureScale, QImage::Format_RGB32);
    image.setDevicePixelRatio(PictureScale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), PictureSize), QRectF(QPointF(0, 0), PictureSize));
    return image;
}

void ChartPage::savePng() {
    if (!m_drawn)
        return;
    // The tab index is cast to Chart, which holds because the tabs are added in the enum's order.
    const auto chart = Chart(chartTabs->currentIndex());
    // For the monthly chart the file name covers the first day of the first month to the last day
    // of the last month, found as the last month's first day plus one month, minus one day.
    const StatPeriod shown =
        chart == MonthlyChart
            ? StatPeriod{m_figures.months.front(), m_figures.months.back().addMonths(1).addDays(-1)}
            : m_figures.period;
    const QString file =
        AskSaveFileName(QStringLiteral("保存图表"), DocumentsFolder(), QStringLiteral("PNG图片 (*.png)"),
                        ProposedFileName(ChartName(chart), shown.first, shown.last, QStringLiteral("png")),
                        QStringLiteral("png"));
    // An empty name means the user cancelled the dialog.
    if (file.isEmpty())
        return;
    if (chartImage(chart).save(file, "PNG"))
        ShowMessage(QStringLiteral("图表已保存到“%1”。").arg(QDir::toNativeSeparators(file)));
    else
        ShowWarningMessage(QStringLiteral("不能写入文件“%1”！").arg(QDir::toNativeSeparators(file)));
}

void ChartPage::printChart() {
    if (!m_drawn)
        return;
    // Printed like the tables: the name as the title, what it covers under it.
    const auto chart = Chart(chartTabs->currentIndex());
    // The picture is made without its title so the name does not appear twice. The scope line is
    // headed by 月份 for the monthly chart and by 统计期间 otherwise.
    PreviewPicture(ChartName(chart), chartImage(chart, false),
                   (chart == MonthlyChart ? QStringLiteral("月份：") : QStringLiteral("统计期间：")) +
                       chartScope(chart));
}
