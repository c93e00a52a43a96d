// The charts of the statistics window: the figures behind them, when they are
// drawn, saving a chart as PNG and printing it.

#include "common/helpers.h"
#include "data/datamodule.h"
#include "output/printpreviewpanel.h"
#include "output/printpreviewwindow.h"
#include "stats/chartdata.h"
#include "stats/chartpage.h"
#include "stats/statisticswindow.h"
#include "support/modalscript.h"
#include "support/testsupport.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

// The period's edges matter to the fixture: 2026-03-01 00:00:00 and 2026-03-31 23:59:59 are inside
// it, and the records a second before and after are outside.
const StatPeriod March{QDate(2026, 3, 1), QDate(2026, 3, 31)};

// Top-level categories 销售费用 (0001), 管理费用 (0002, with two levels below)
// and 财务费用 (0003, no records); departments 总部 (0001, with 销售部 and its
// employee 张三) and 分公司 (0002). The records of March add up to 132.25;
// one of them lies under no stored category or department.
void Fixture(TestDatabase& db) {
    // March's 132.25 splits as 管理费用 100 + 20.5 + 3.25 = 123.75, 销售费用 7 + 0.4 = 7.40, and 1.1 under
    // the unknown 00090001. By department, the 0.4 with no department but 张三's code counts for 总部,
    // giving 100 + 20.5 + 7 + 0.4 = 127.90. The 40 of 2025-04-01 and the 2000 of 2026-02 fall in
    // the twelve months up to March; the 4000 of 2025-03-31 does not.
    db.exec("Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values"
            "('0001','销售费用','',0),('00010001','广告费','0001',1),"
            "('0002','管理费用','',0),('00020001','办公费','0002',1),('000200010001','电费','00020001',2),"
            "('0003','财务费用','',0);"
            "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values"
            "('0001','总部','',0),('00010001','销售部','0001',1),('0002','分公司','',0);"
            "Insert into TEmployee (Code,UserName,TypeCode) Values ('000100010001','张三','00010001');"
            "Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values"
            "('2025-03-31 23:59:59','0002','0001','',4000),"
            "('2025-04-01 00:00:00','0002','0001','',40),"
            "('2026-02-28 23:59:59','0001','0001','',2000),"
            "('2026-03-01 00:00:00','0002','0001','',100),"
            "('2026-03-10 12:00:00','00020001','00010001','000100010001',20.5),"
            "('2026-03-15 08:00:00','00010001','00010001','',7),"
            "('2026-03-20 09:00:00','00090001','0009','',1.1),"
            "('2026-03-21 09:00:00','00010001','','000100010001',0.4),"
            "('2026-03-31 23:59:59','000200010001','0002','',3.25),"
            "('2026-04-01 00:00:00','0002','0001','',1000)");
}

// "name total" for every series, totals as "0.00", one per period or month.
QStringList Texts(const std::vector<ChartSeries>& series) {
    // Each series becomes one line, its name followed by its totals in order, so a whole chart
    // compares as one list.
    QStringList texts;
    for (const ChartSeries& s : series) {
        QString text = s.name;
        for (const double total : s.totals)
            text += u' ' + FormatMoney(total);
        texts << text;
    }
    return texts;
}

// The first category axis on that side gives the labels; a chart without one gives an empty list.
QStringList AxisLabels(const QChartView* view, Qt::Orientation orientation) {
    for (QAbstractAxis* axis : view->chart()->axes(orientation))
        if (auto* names = qobject_cast<QBarCategoryAxis*>(axis))
            return names->categories();
    return {};
}

// What one of poppler's tools writes on its standard output.
QString ToolOutput(const QString& tool, const QStringList& arguments) {
    // Waits at most 30 seconds and returns whatever the tool wrote by then. A tool that never
    // starts gives an empty text.
    QProcess run;
    run.start(tool, arguments);
    run.waitForFinished(30000);
    return QString::fromUtf8(run.readAllStandardOutput());
}

} // namespace

// Each slot builds its own fixture database. The save and print dialogs are answered through
// PromptScript or ModalScript.
class TestCharts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twelveMonths_data();
    void twelveMonths();
    void periodFiguresByTopLevel();
    void monthlyFiguresEndAtThePeriodsMonth();
    void drawnWhenThePageIsShown();
    void barsSayWhatTheyStandFor();
    void savesTheChartInViewAsPng();
    void printsThroughThePreview();
};

void TestCharts::twelveMonths_data() {
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QDate>("first");
    // The window counts back eleven months from the month of the last day, whatever day that is,
    // so 2026-03-15 starts on 2025-04-01.
    QTest::newRow("mid-year") << QDate(2026, 3, 15) << QDate(2025, 4, 1);
    QTest::newRow("January") << QDate(2026, 1, 31) << QDate(2025, 2, 1);
    // A last day on the first of December still takes December whole, so the year runs from
    // January to December.
    QTest::newRow("December") << QDate(2026, 12, 1) << QDate(2026, 1, 1);
    // 29 February stays in February, so the window opens on 1 March of the year before.
    QTest::newRow("leap day") << QDate(2024, 2, 29) << QDate(2023, 3, 1);
}

void TestCharts::twelveMonths() {
    QFETCH(QDate, last);
    QFETCH(QDate, first);
    // TwelveMonths gives the first day of each month, oldest first.
    const std::vector<QDate> months = TwelveMonths(last);
    QCOMPARE(months.size(), size_t(12));
    QCOMPARE(months.front(), first);
    QCOMPARE(months.back(), QDate(last.year(), last.month(), 1));
    // Each month follows the one before by exactly one month, so no month is skipped or repeated
    // at a year's end.
    for (size_t m = 1; m < months.size(); ++m)
        QCOMPARE(months[m], months[m - 1].addMonths(1));
}

void TestCharts::periodFiguresByTopLevel() {
    TestDatabase db;
    Fixture(db);
    ChartFigures figures;
    // The figures are read straight from the data module, without any window.
    QVERIFY(ReadChartFigures(*DM, March, figures));
    // Each top-level node takes its own records and those below it, in the
    // tables' order (by name); the record of no stored node is not lost.
    QCOMPARE(Texts(figures.categories),
             QStringList({"财务费用 0.00", "管理费用 123.75", "销售费用 7.40", "未分类 1.10"}));
    QCOMPARE(Texts(figures.departments), QStringList({"分公司 3.25", "总部 127.90", "未分类 1.10"}));
    // 财务费用 heads the list although it has no records, since every stored top-level node gets a
    // series.
    QCOMPARE(figures.categories.front().code, QStringLiteral("0003"));
    // The 未分类 series carries no code, since its records belong to no stored node.
    QVERIFY(figures.categories.back().code.isEmpty());
    // Both breakdowns add up to the same March total, so neither counts a record twice or drops
    // one.
    QCOMPARE(FormatMoney(SeriesSum(figures.categories)), QStringLiteral("132.25"));
    QCOMPARE(FormatMoney(SeriesSum(figures.departments)), QStringLiteral("132.25"));

    // A period without records still names every top-level node, at 0.00.
    QVERIFY(ReadChartFigures(*DM, {QDate(2026, 6, 1), QDate(2026, 6, 30)}, figures));
    // With no unclassified records in June there is no 未分类 series at all, unlike the stored nodes.
    QCOMPARE(Texts(figures.categories), QStringList({"财务费用 0.00", "管理费用 0.00", "销售费用 0.00"}));
    QCOMPARE(Texts(figures.departments), QStringList({"分公司 0.00", "总部 0.00"}));
}

void TestCharts::monthlyFiguresEndAtThePeriodsMonth() {
    TestDatabase db;
    Fixture(db);
    ChartFigures figures;
    // A period ending mid-March: the months are whole, April 2025 to March 2026.
    QVERIFY(ReadChartFigures(*DM, {QDate(2026, 3, 1), QDate(2026, 3, 15)}, figures));
    QCOMPARE(figures.months.front(), QDate(2025, 4, 1));
    QCOMPARE(figures.months.back(), QDate(2026, 3, 1));
    // These are ten zero totals, May 2025 to February 2026, between the first month and the last.
    const QString none = QStringLiteral(" 0.00").repeated(10);
    // 管理费用 opens with the 40 of 2025-04-01. 销售费用 has nine zeros, then February's 2000 and March's
    // 7.40.
    QCOMPARE(
        Texts(figures.monthlyCategories),
        QStringList({"财务费用 0.00" + none + " 0.00", "管理费用 40.00" + none + " 123.75",
                     "销售费用 0.00" + none.left(9 * 5) + " 2000.00 7.40", "未分类 0.00" + none + " 1.10"}));
}

void TestCharts::drawnWhenThePageIsShown() {
    TestDatabase db;
    Fixture(db);
    StatisticsWindow window;
    window.periodStart->setDate(March.first);
    window.periodEnd->setDate(March.last);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ChartPage* page = window.chartPage;
    QCOMPARE(window.pages->tabText(window.pages->indexOf(page)), QStringLiteral("图表"));
    // A short wait lets pending events run, so a page that read its figures on the window's first
    // showing would be caught.
    QTest::qWait(20);
    QVERIFY(!page->isDrawn()); // nothing is read before the page is shown
    // Saving is offered only once a chart is drawn.
    QVERIFY(!page->savePngButton->isEnabled());

    // Making the page current is what starts the reading, and QTRY waits for the drawing to
    // finish.
    window.pages->setCurrentWidget(page);
    QTRY_VERIFY(page->isDrawn());
    QCOMPARE(page->figures().period.last, March.last);
    // The first node stands at the top, where a horizontal bar chart draws its
    // last category.
    QCOMPARE(AxisLabels(page->categoryChartView, Qt::Vertical),
             QStringList({"未分类  1.10", "销售费用  7.40", "管理费用  123.75", "财务费用  0.00"}));
    // Each label joins the node's name and its total with two spaces, and 未分类, last in the table,
    // appears at the top.
    QCOMPARE(AxisLabels(page->departmentChartView, Qt::Vertical),
             QStringList({"未分类  1.10", "总部  127.90", "分公司  3.25"}));
    // The monthly axis labels read as year-month and end with the period's month.
    QCOMPARE(AxisLabels(page->monthlyChartView, Qt::Horizontal).back(), QStringLiteral("2026-03"));
    // The title ends with the period and the sum of its figures.
    QVERIFY(page->categoryChartView->chart()->title().endsWith(
        QStringLiteral("2026-03-01 至 2026-03-31  合计 132.25")));

    // Shown again after the period changed: drawn for the new period.
    window.periodEnd->setDate(QDate(2026, 3, 10));
    // Leaving the page and coming back is what makes it read its figures again.
    window.pages->setCurrentIndex(0);
    window.pages->setCurrentWidget(page);
    QTRY_COMPARE(page->figures().period.last, QDate(2026, 3, 10));
    QVERIFY(page->categoryChartView->chart()->title().endsWith(QStringLiteral("合计 120.50")));

    // The page's close button closes the whole window, not just the page.
    page->closeButton->click();
    QTRY_VERIFY(!window.isVisible());
}

void TestCharts::barsSayWhatTheyStandFor() {
    TestDatabase db;
    Fixture(db);
    // The page takes a function for its period instead of a window's date fields, so it can stand
    // on its own.
    ChartPage page([] { return March; });
    // A fixed size gives the chart room to lay out its bars before the pointer is placed.
    page.resize(1000, 620);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_VERIFY(page.isDrawn());
    // The monthly chart is the one whose bars carry a month and a total in their tooltips.
    page.chartTabs->setCurrentIndex(ChartPage::MonthlyChart);
    QChartView* view = page.monthlyChartView;
    QTest::qWait(50);
    // The middle of March's 管理费用 (123.75 above 0 in the last month).
    QAbstractSeries* bars = view->chart()->series().constFirst();
    // In the first series' axis values, x 11 is the twelfth bar, March 2026, and y 60 lies inside
    // the 0 to 123.75 of 管理费用 there.
    const QPointF inChart = view->chart()->mapToPosition(QPointF(11, 60), bars);
    // Converts the chart position to the scene, then the scene to the viewport, which are the
    // coordinates mouseMove expects.
    const QPoint at = view->mapFromScene(view->chart()->mapToScene(inChart));
    // Coming from 30 pixels above makes the second move enter the bar, so the hover is seen.
    QTest::mouseMove(view->viewport(), at - QPoint(0, 30));
    QTest::mouseMove(view->viewport(), at);
    // The tooltip gives the node, the month and the total, separated by two spaces.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("管理费用  2026-03  123.75"));
}

void TestCharts::savesTheChartInViewAsPng() {
    TestDatabase db;
    Fixture(db);
    QTemporaryDir dir;
    ChartPage page([] { return March; });
    // drawCharts draws at once, so the page need not be shown.
    QVERIFY(page.drawCharts());
    page.chartTabs->setCurrentIndex(ChartPage::MonthlyChart);
    const QString file = dir.filePath(QStringLiteral("monthly.png"));
    {
        // The save dialog is answered with the file's path and the confirmation message is
        // expected. The block ends the script before the file is read.
        PromptScript prompts;
        prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{true, file});
        prompts.expectMessage(QStringLiteral("图表已保存到“%1”。").arg(file));
        page.savePngButton->click();
        // The suggested name is the monthly chart's title plus its twelve months, April 2025 to
        // March 2026, not the March period.
        QCOMPARE(prompts.seen().first().defaultText,
                 QStringLiteral("近十二个月费用（按一级费用类别）_20250401-20260331.png"));
        QCOMPARE(prompts.seen().first().defaultSuffix, QStringLiteral("png"));
    }
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The first eight bytes are the PNG signature.
    QCOMPARE(saved.read(8), QByteArray("\x89PNG\r\n\x1a\n"));
    const QImage image(file, "PNG");
    // The saved image is 2000 by 1250 pixels, even though the page was never shown.
    QCOMPARE(image.size(), QSize(2000, 1250));
    // Something is drawn on the white: the bars, the axes, the title.
    int marked = 0;
    // Taking every fifth pixel each way gives 400 x 250 = 100000 samples. More than 2000 that are
    // not pure white means the chart itself was painted, not just its background.
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            marked += image.pixel(x, y) != qRgb(255, 255, 255);
    QVERIFY2(marked > 2000, qPrintable(QString::number(marked)));

    // A file that cannot be written is reported, not claimed as saved.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/c.png"));
    // In this second script the dialog answers a path in a folder that does not exist, and a
    // warning naming that path is expected instead of the saved message.
    PromptScript prompts;
    prompts.expect(PromptKind::SaveFile, QString(), PromptAnswer{true, missing});
    prompts.expect(PromptKind::Warning, QStringLiteral("不能写入文件“%1”！").arg(missing));
    page.savePngButton->click();
    QVERIFY(!QFile::exists(missing));
}

void TestCharts::printsThroughThePreview() {
    // pdfinfo, used below, comes with the same tools, so this one check covers both.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    TestDatabase db;
    Fixture(db);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    ChartPage page([] { return March; });
    QVERIFY(page.drawCharts());
    // The department chart is the one the preview should print.
    page.chartTabs->setCurrentIndex(ChartPage::DepartmentChart);
    {
        // The script runs when the preview opens modally. It checks the print settings, prints to
        // the PDF and rejects the preview so that the click returns.
        ModalScript<PrintPreviewWindow> preview{[&](PrintPreviewWindow& window) {
            window.show();
            QCOMPARE(window.previewPanel->printKind, 2);
            QCOMPARE(window.previewPanel->tableTitle, QStringLiteral("本期费用（按一级部门）"));
            QCOMPARE(window.previewPanel->subtitle,
                     QStringLiteral("统计期间：2026-03-01 至 2026-03-31  合计 132.25"));
            // The chart fits on a single page.
            QCOMPARE(window.previewPanel->pageCount(), 1);
            QVERIFY(window.previewPanel->printToPdf(pdf));
            window.reject();
        }};
        // The click opens the preview, and the script above runs inside it.
        page.printButton->click();
    }
    // pdfinfo must report exactly one page.
    QVERIFY(ToolOutput(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression("Pages:\\s+1\\n")));
    // The "-" argument sends the extracted text to standard output, where ToolOutput reads it.
    const QString text = ToolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("本期费用（按一级部门）")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("合计 132.25")), qPrintable(text));
}

QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
