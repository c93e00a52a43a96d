/*
 * Shows the panel's own table as pages in a print preview view, painted through a private
 * high-resolution printer, with a tool bar for zoom, orientation, page moves, printing, PDF output
 * and going back. The panel is itself the table handed to the layout functions, so it is measured
 * and painted as *this. Layout is lazy: the first setActive(true), or any refresh, updates the
 * preview, which may switch once to landscape for a wide table. Printing borrows the process-wide
 * printer with the preview's orientation, while PDF output uses the preview's own page layout.
 */
#include "output/printpreviewpanel.h"

#include "common/appearance.h"
#include "common/processprinter.h"
#include "common/prompts.h"
#include "output/previewlayout.h"
#include "output/sheetexport.h"

#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The icons of the toolkit's own print preview, where it has one.
QIcon ToolkitIcon(const QString& name) {
    // The images are added at 24 and 32 pixels, so the tool bar can pick the size it shows.
    const QString base = QStringLiteral(":/qt-project.org/dialogs/qprintpreviewdialog/images/") + name;
    QIcon icon;
    icon.addFile(base + QStringLiteral("-24.png"), QSize(24, 24));
    icon.addFile(base + QStringLiteral("-32.png"), QSize(32, 32));
    return icon;
}

// A proposed name wins. Otherwise the name is made from the caption, or from a fixed default when
// the caption is blank.
QString FileNameOf(const QString& caption, const QString& proposed) {
    if (!proposed.isEmpty())
        return proposed;
    return ProposedFileName(caption.trimmed().isEmpty() ? QStringLiteral("打印预览") : caption, {}, {},
                            QStringLiteral("pdf"));
}

// Asks for the PDF file to print into, proposing proposed (a name, or a path
// whose folder is proposed too); empty when the user cancels.
QString AskPdfFile(const QString& caption, const QString& proposed) {
    // An absolute path proposes its folder and file name; a bare name is proposed in the documents
    // folder.
    const QFileInfo info(proposed);
    return AskSaveFileName(caption, info.isAbsolute() ? info.absolutePath() : DocumentsFolder(),
                           QStringLiteral("PDF文件 (*.pdf)"), info.fileName(), QStringLiteral("pdf"));
}

void TellPdfWritten(const QString& file, int pages) {
    ShowMessage(
        QStringLiteral("已输出到PDF文件“%1”，共 %2 页。").arg(QDir::toNativeSeparators(file)).arg(pages));
}

} // namespace

PrintPreviewPanel::PrintPreviewPanel(QWidget* parent)
    : QWidget(parent)
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("previewPanel"));
    // The paper of the printer chosen in the printer set-up, with margins of our own.
    m_printer->setPageLayout(ProcessPrinter().pageLayout());
    m_printer->setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    // The pages view is built before the tool bar, because the zoom actions connect to it.
    buildPagesView();
    QToolBar* bar = buildToolBar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(pagesView, 1);
}

void PrintPreviewPanel::buildPagesView() {
    pagesView = new QPrintPreviewWidget(m_printer.get(), this);
    pagesView->setObjectName(QStringLiteral("pagesView"));
    pagesView->setZoomMode(QPrintPreviewWidget::FitToWidth);
    // The view stays hidden until setActive shows it. paintRequested paints this table onto the
    // view's own printer whenever the preview is updated.
    pagesView->hide();
    connect(pagesView, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { PrintPreviewTable(*this, *printer); });
    connect(pagesView, &QPrintPreviewWidget::previewChanged, this, &PrintPreviewPanel::showPageNumber);
}

QToolBar* PrintPreviewPanel::buildToolBar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolBar"));
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addZoomActions(bar);
    addOrientationActions(bar);
    addPageActions(bar);
    addOutputActions(bar);
    return bar;
}

QAction* PrintPreviewPanel::addToolAction(QToolBar* bar, const QString& name, const QString& caption,
                                          const QIcon& icon) {
    // Actions are owned by the panel and named, so layOut can find the landscape action by its
    // name.
    auto* action = new QAction(icon, caption, this);
    action->setObjectName(name);
    bar->addAction(action);
    return action;
}

void PrintPreviewPanel::addZoomActions(QToolBar* bar) {
    connect(addToolAction(bar, QStringLiteral("fitWidthAction"), QStringLiteral("适合宽度"),
                          ToolkitIcon(QStringLiteral("zoom-fit-width"))),
            &QAction::triggered, pagesView, &QPrintPreviewWidget::fitToWidth);
    connect(addToolAction(bar, QStringLiteral("fitPageAction"), QStringLiteral("整页"),
                          ToolkitIcon(QStringLiteral("zoom-fit-page"))),
            &QAction::triggered, pagesView, &QPrintPreviewWidget::fitInView);
    // zoomIn and zoomOut are called from lambdas, so they use their default step rather than the
    // signal's checked flag.
    connect(addToolAction(bar, QStringLiteral("zoomInAction"), QStringLiteral("放大"),
                          ToolkitIcon(QStringLiteral("zoom-in"))),
            &QAction::triggered, pagesView, [this] { pagesView->zoomIn(); });
    connect(addToolAction(bar, QStringLiteral("zoomOutAction"), QStringLiteral("缩小"),
                          ToolkitIcon(QStringLiteral("zoom-out"))),
            &QAction::triggered, pagesView, [this] { pagesView->zoomOut(); });
    bar->addSeparator();
}

void PrintPreviewPanel::addOrientationActions(QToolBar* bar) {
    auto* orientation = new QActionGroup(this);
    QAction* portrait = addToolAction(bar, QStringLiteral("portraitAction"), QStringLiteral("纵向"),
                                      ToolkitIcon(QStringLiteral("layout-portrait")));
    QAction* landscape = addToolAction(bar, QStringLiteral("landscapeAction"), QStringLiteral("横向"),
                                       ToolkitIcon(QStringLiteral("layout-landscape")));
    for (QAction* action : {portrait, landscape}) {
        action->setCheckable(true);
        orientation->addAction(action);
    }
    portrait->setChecked(m_printer->pageLayout().orientation() == QPageLayout::Portrait);
    landscape->setChecked(!portrait->isChecked());
    // A hand-chosen orientation sets m_orientationChosen, so layOut no longer switches to
    // landscape on its own.
    connect(portrait, &QAction::triggered, this, [this] {
        m_orientationChosen = true;
        pagesView->setPortraitOrientation();
    });
    connect(landscape, &QAction::triggered, this, [this] {
        m_orientationChosen = true;
        pagesView->setLandscapeOrientation();
    });
    bar->addSeparator();
}

void PrintPreviewPanel::addPageActions(QToolBar* bar) {
    // Pages count from 1 in the view; after each move the spin box and the total are brought in
    // line with the page shown.
    auto go = [this](int page) {
        pagesView->setCurrentPage(page);
        showPageNumber();
    };
    connect(addToolAction(bar, QStringLiteral("firstPageAction"), QStringLiteral("首页"),
                          ToolkitIcon(QStringLiteral("go-first"))),
            &QAction::triggered, this, [go] { go(1); });
    connect(addToolAction(bar, QStringLiteral("previousPageAction"), QStringLiteral("上一页"),
                          ToolkitIcon(QStringLiteral("go-previous"))),
            &QAction::triggered, this, [this, go] { go(pagesView->currentPage() - 1); });
    m_pageNumber = new QSpinBox(this);
    m_pageNumber->setObjectName(QStringLiteral("pageNumberBox"));
    m_pageNumber->setRange(1, 1);
    // Typing a number moves to the page only once the entry is finished, not at every digit.
    m_pageNumber->setKeyboardTracking(false);
    bar->addWidget(m_pageNumber);
    m_pageTotal = new QLabel(QStringLiteral(" / 1 "), this);
    m_pageTotal->setObjectName(QStringLiteral("pageTotalLabel"));
    bar->addWidget(m_pageTotal);
    // showPageNumber blocks the box's signals while setting it, so updating the box does not move
    // the page again.
    connect(m_pageNumber, &QSpinBox::valueChanged, this, go);
    connect(addToolAction(bar, QStringLiteral("nextPageAction"), QStringLiteral("下一页"),
                          ToolkitIcon(QStringLiteral("go-next"))),
            &QAction::triggered, this, [this, go] { go(pagesView->currentPage() + 1); });
    connect(addToolAction(bar, QStringLiteral("lastPageAction"), QStringLiteral("末页"),
                          ToolkitIcon(QStringLiteral("go-last"))),
            &QAction::triggered, this, [this, go] { go(pagesView->pageCount()); });
    bar->addSeparator();
}

void PrintPreviewPanel::addOutputActions(QToolBar* bar) {
    connect(addToolAction(bar, QStringLiteral("printAction"), QStringLiteral("打印"),
                          ToolkitIcon(QStringLiteral("printer"))),
            &QAction::triggered, this, &PrintPreviewPanel::printPages);
    connect(addToolAction(bar, QStringLiteral("pdfAction"), QStringLiteral("输出PDF"),
                          GlyphIcon(QStringLiteral("P"), QColor(0xb0, 0x3a, 0x2e))),
            &QAction::triggered, this, &PrintPreviewPanel::printPagesToPdfFile);
    bar->addSeparator();
    connect(addToolAction(bar, QStringLiteral("returnAction"), QStringLiteral("返回"),
                          GlyphIcon(QStringLiteral("返"), QColor(0x2f, 0x6f, 0xa8))),
            &QAction::triggered, this, &PrintPreviewPanel::returnRequested);
}

PrintPreviewPanel::~PrintPreviewPanel() = default;

void PrintPreviewPanel::setActive(bool active) {
    // A repeated call with the same state does nothing. Only the first activation lays the table
    // out; later ones show the existing preview until refresh.
    if (active == m_active)
        return;
    m_active = active;
    if (active && !m_laidOut)
        layOut();
    pagesView->setVisible(active);
}

void PrintPreviewPanel::refresh() {
    layOut();
}

void PrintPreviewPanel::layOut() {
    // A table wider than a portrait page starts on landscape paper.
    if (!m_orientationChosen && m_printer->pageLayout().orientation() == QPageLayout::Portrait &&
        PreviewTableWidth(*this) > m_printer->pageLayout().paintRect(QPageLayout::Inch).width() * 96) {
        // Example: A4 portrait with 12 mm margins has a paint width of 186 mm, about 7.32 inches
        // or 703 table lengths, so a table 900 wide starts in landscape.
        m_printer->setPageOrientation(QPageLayout::Landscape);
        // Checking the action from code does not emit triggered, so only its check mark follows
        // the new orientation.
        if (auto* landscape = findChild<QAction*>(QStringLiteral("landscapeAction")))
            landscape->setChecked(true);
    }
    // Set after the first layout, so the automatic switch happens at most once and later refreshes
    // keep the orientation shown.
    m_orientationChosen = true;
    m_laidOut = true;
    pagesView->updatePreview();
}

int PrintPreviewPanel::pageCount() const {
    return pagesView->pageCount();
}

int PrintPreviewPanel::currentPage() const {
    return pagesView->currentPage();
}

bool PrintPreviewPanel::printToPrinter(int* pageCount) {
    QPrinter& printer = ProcessPrinter();
    // The process printer takes the preview's orientation only for this print. It gets its own
    // back afterwards, whether or not printing succeeded.
    const QPageLayout::Orientation kept = printer.pageLayout().orientation();
    printer.setPageOrientation(m_printer->pageLayout().orientation());
    printer.setDocName(tableTitle);
    bool printed = PrintPreviewTable(*this, printer, pageCount);
    printer.setPageOrientation(kept);
    // The printer set-up may print into a PDF file.
    if (printed && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        printed = RepairPreviewPdf(printer.outputFileName());
    // A PDF written through the printer set-up has its text map repaired; a failed repair makes
    // the whole print count as failed.
    return printed;
}

bool PrintPreviewPanel::printToPdf(const QString& file, int* pageCount) {
    // The margins and orientation are the preview's own, not the process printer's.
    return PrintPreviewPdf(*this, file, m_printer->pageLayout(), pageCount);
}

void PrintPreviewPanel::printPages() {
    QPrinter& printer = ProcessPrinter();
    // When the process printer writes PDF, the file is asked for at every print. The proposal is
    // the printer's last file, or else a name from the title or pdfFileName.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // Printing into a file: the user names it, every time.
        const QString file =
            AskPdfFile(QStringLiteral("打印到PDF文件"), printer.outputFileName().isEmpty()
                                                            ? FileNameOf(tableTitle, pdfFileName)
                                                            : printer.outputFileName());
        if (file.isEmpty())
            return;
        // The chosen file stays set on the process printer, so the next print proposes it again.
        printer.setOutputFileName(file);
        int pages = 0;
        if (printToPrinter(&pages))
            TellPdfWritten(file, pages);
        else
            ShowWarningMessage(QStringLiteral("不能写入文件“%1”！").arg(QDir::toNativeSeparators(file)));
        return;
    }
    int pages = 0;
    if (printToPrinter(&pages))
        ShowMessage(QStringLiteral("已发送到打印机“%1”，共 %2 页。").arg(printer.printerName()).arg(pages));
    else
        ShowWarningMessage(QStringLiteral("打印失败，请在“打印设置”中选择打印机！"));
}

void PrintPreviewPanel::printPagesToPdfFile() {
    const QString file = AskPdfFile(QStringLiteral("输出PDF"), FileNameOf(tableTitle, pdfFileName));
    if (file.isEmpty())
        return;
    int pages = 0;
    if (printToPdf(file, &pages))
        TellPdfWritten(file, pages);
    else
        ShowWarningMessage(QStringLiteral("不能写入文件“%1”！").arg(QDir::toNativeSeparators(file)));
}

void PrintPreviewPanel::showPageNumber() {
    // At least 1, so the spin box keeps a valid range while the view has no pages.
    const int pages = std::max(1, pagesView->pageCount());
    const QSignalBlocker block(m_pageNumber);
    m_pageNumber->setRange(1, pages);
    m_pageNumber->setValue(std::clamp(pagesView->currentPage(), 1, pages));
    m_pageTotal->setText(QStringLiteral(" / %1 ").arg(pages));
}
