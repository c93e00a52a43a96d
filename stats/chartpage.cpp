#include "stats/chartpage.h"

#include "app/helpers.h"
#include "app/prompts.h"
#include "output/printpreviewwindow.h"
#include "output/sheetexport.h"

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

constexpr QSize PictureSize(1000, 625);
constexpr qreal PictureScale = 2;

QString MonthText(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM"));
}

// What each chart shows; its title and its file name begin with it.
QString ChartName(ChartPage::Chart chart) {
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
    font.setPointSizeF(std::max(font.pointSizeF(), 9.0) * 1.3);
    font.setBold(true);
    chart->setTitleFont(font);
    chart->setTitle(title);
}

// A value axis over low … high that always holds zero, with round steps.
QValueAxis* AmountAxis(double low, double high) {
    auto* axis = new QValueAxis;
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    if (low == high)
        high = 1;
    axis->setRange(low, high);
    axis->applyNiceNumbers();
    axis->setLabelFormat(axis->max() - axis->min() >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
    return axis;
}

// A bar under the mouse says what it stands for and its amount.
void ShowBarTips(QAbstractBarSeries* bars, std::function<QString(int index, QBarSet* set)> text) {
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
    for (auto s = series.rbegin(); s != series.rend(); ++s) {
        const double total = s->totals.front();
        QString label = s->name + QStringLiteral("  ") + FormatMoney(total);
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

QChartView* ChartView(QWidget* parent, const QString& name) {
    auto* view = new QChartView(parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

ChartPage::ChartPage(std::function<StatPeriod()> period, QWidget* parent)
    : QWidget(parent)
    , ChartTabs(new QTabWidget(this))
    , CategoryView(ChartView(this, QStringLiteral("CategoryView")))
    , DepartmentView(ChartView(this, QStringLiteral("DepartmentView")))
    , MonthlyView(ChartView(this, QStringLiteral("MonthlyView")))
    , PeriodLabel(new QLabel(this))
    , cmdDraw(Button(this, QStringLiteral("cmdDraw"), QStringLiteral("生成图表")))
    , cmdSavePng(Button(this, QStringLiteral("cmdSavePng"), QStringLiteral("保存为PNG")))
    , cmdPrint(Button(this, QStringLiteral("cmdPrint"), QStringLiteral("打印(&P)")))
    , cmdClose(Button(this, QStringLiteral("cmdClose"), QStringLiteral("退出(&X)")))
    , m_period(std::move(period)) {
    setObjectName(QStringLiteral("Charts"));
    ChartTabs->setObjectName(QStringLiteral("ChartTabs"));
    ChartTabs->addTab(CategoryView, QStringLiteral("按一级费用类别"));
    ChartTabs->addTab(DepartmentView, QStringLiteral("按一级部门"));
    ChartTabs->addTab(MonthlyView, QStringLiteral("近十二个月"));
    PeriodLabel->setObjectName(QStringLiteral("PeriodLabel"));
    cmdSavePng->setEnabled(false);
    cmdPrint->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PeriodLabel);
    buttons->addStretch();
    for (QWidget* w : {cmdDraw, cmdSavePng, cmdPrint, cmdClose})
        buttons->addWidget(w);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ChartTabs, 1);
    layout->addLayout(buttons);

    connect(cmdDraw, &QPushButton::clicked, this, &ChartPage::DrawCharts);
    connect(cmdSavePng, &QPushButton::clicked, this, &ChartPage::SavePngClick);
    connect(cmdPrint, &QPushButton::clicked, this, &ChartPage::PrintClick);
    connect(cmdClose, &QPushButton::clicked, this, &ChartPage::closeRequested);
}

void ChartPage::ShowPeriod() {
    PeriodLabel->setText(QStringLiteral("统计期间：") + PeriodText(m_period().first, m_period().last));
}

void ChartPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ShowPeriod();
    const StatPeriod period = m_period();
    if (m_drawn && m_figures.period.first == period.first && m_figures.period.last == period.last)
        return;
    // Drawn once the page is on screen, so that a message has a page to stand on.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            DrawCharts();
    });
}

bool ChartPage::DrawCharts() {
    ShowPeriod();
    ChartFigures figures;
    if (!ReadChartFigures(m_period(), figures)) {
        ShowMessage(QStringLiteral("读取数据出现错误。"));
        return false;
    }
    m_figures = std::move(figures);
    m_drawn = true;
    for (const auto& [view, chart] :
         {std::pair{CategoryView, CategoryChart}, std::pair{DepartmentView, DepartmentChart},
          std::pair{MonthlyView, MonthlyChart}}) {
        QChart* old = view->chart();
        view->setChart(BuildChart(chart));
        delete old;
    }
    cmdSavePng->setEnabled(true);
    cmdPrint->setEnabled(true);
    return true;
}

QString ChartPage::ChartScope(Chart chart) const {
    if (chart == MonthlyChart)
        return MonthText(m_figures.months.front()) + QStringLiteral(" 至 ") +
               MonthText(m_figures.months.back());
    const auto& series = chart == CategoryChart ? m_figures.categories : m_figures.departments;
    return PeriodText(m_figures.period.first, m_figures.period.last) + QStringLiteral("  合计 ") +
           FormatMoney(SeriesSum(series));
}

QString ChartPage::ChartTitle(Chart chart) const {
    return ChartName(chart) + QStringLiteral("  ") + ChartScope(chart);
}

QChart* ChartPage::BuildChart(Chart chart) const {
    QChart* built = chart == MonthlyChart ? MonthlyCategoryChart(m_figures)
                                          : TopLevelChart(chart == CategoryChart ? m_figures.categories
                                                                                 : m_figures.departments);
    StyleTitle(built, ChartTitle(chart));
    return built;
}

QImage ChartPage::ChartImage(Chart chart, bool withTitle) const {
    QGraphicsScene scene;
    QChart* built = BuildChart(chart);
    if (!withTitle)
        built->setTitle(QString());
    scene.addItem(built);
    built->setGeometry(QRectF(QPointF(0, 0), PictureSize));
    // The chart lays its axes and bars out on posted events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(built);
    QImage image(PictureSize * PictureScale, QImage::Format_RGB32);
    image.setDevicePixelRatio(PictureScale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), PictureSize), QRectF(QPointF(0, 0), PictureSize));
    return image;
}

void ChartPage::SavePngClick() {
    if (!m_drawn)
        return;
    const auto chart = Chart(ChartTabs->currentIndex());
    const StatPeriod shown =
        chart == MonthlyChart
            ? StatPeriod{m_figures.months.front(), m_figures.months.back().addMonths(1).addDays(-1)}
            : m_figures.period;
    const QString file =
        AskSaveFileName(QStringLiteral("保存图表"), DocumentsFolder(), QStringLiteral("PNG图片 (*.png)"),
                        ProposedFileName(ChartName(chart), shown.first, shown.last, QStringLiteral("png")),
                        QStringLiteral("png"));
    if (file.isEmpty())
        return;
    if (ChartImage(chart).save(file, "PNG"))
        ShowMessage(QStringLiteral("图表已保存到“%1”。").arg(QDir::toNativeSeparators(file)));
    else
        ShowWarningMessage(QStringLiteral("不能写入文件“%1”！").arg(QDir::toNativeSeparators(file)));
}

void ChartPage::PrintClick() {
    if (!m_drawn)
        return;
    // Printed like the tables: the name as the title, what it covers under it.
    const auto chart = Chart(ChartTabs->currentIndex());
    PreviewPicture(ChartName(chart), ChartImage(chart, false),
                   (chart == MonthlyChart ? QStringLiteral("月份：") : QStringLiteral("统计期间：")) +
                       ChartScope(chart));
}
