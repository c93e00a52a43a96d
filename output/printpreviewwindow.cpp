/*
 * Builds the maximised modal dialog whose whole area is one PrintPreviewPanel, plus the free
 * functions that fill it from a string grid, a data grid over a dataset or paged list, or a
 * picture. Each free function creates a window and gives RunModal a loader lambda that fills the
 * panel, or returns false after a message. Pages are laid out by refresh() in the loader or, when
 * the loader did not call it, by setActive(true) in showEvent. The panel's 返回 command rejects the
 * dialog.
 */
#include "output/printpreviewwindow.h"

#include "common/openwindow.h"
#include "common/prompts.h"
#include "data/dataset.h"
#include "data/pagedquery.h"
#include "output/previewlayout.h"
#include "output/printpreviewpanel.h"
#include "widgets/datagrid.h"
#include "widgets/stringgrid.h"

#include <QScreen>
#include <QVBoxLayout>

PrintPreviewWindow::PrintPreviewWindow()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
    , previewPanel(new PrintPreviewPanel(this)) {
    setObjectName(QStringLiteral("printPreviewWindow"));
    setWindowTitle(QStringLiteral("打印预览窗口"));
    // Shown maximised; at that size from the start, so that the preview does
    // not first lay its pages out in a small window.
    if (const QScreen* shown = screen())
        resize(shown->availableGeometry().size());
    setWindowState(Qt::WindowMaximized);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(previewPanel);
    // Returning from the preview closes the dialog through reject, so it ends with the rejected
    // result.
    connect(previewPanel, &PrintPreviewPanel::returnRequested, this, &QDialog::reject);
}

void PrintPreviewWindow::loadDataGrid(const QString& title, DataGrid* grid, TDataSet* dataSet) {
    // The preview is loaded by walking the dataset, which leaves its cursor past the last record;
    // followRecNo then makes the grid show that position.
    LoadDataGridPreview(*previewPanel, title, grid->columns(), *dataSet, grid->footerVisible());
    grid->followRecNo();
}

void PrintPreviewWindow::loadStringGrid(const QString& title, StringGrid* grid, const TableTotals* totals) {
    LoadStringGridPreview(*previewPanel, title, *grid->gridModel(), totals);
}

// The count is the caption's "|" separators plus one, so "a|b" gives 2.
int PrintPreviewWindow::headerLineCount(const QString& caption) {
    return HeaderLineCount(caption);
}

void PrintPreviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The panel shows nothing before setActive(true). This call comes after the base showEvent, so
    // the data grid paths, which never call refresh, lay out their pages at the window's shown
    // size.
    previewPanel->setActive(true);
}

void PreviewStringGrid(const QString& title, StringGrid* grid, const QString& note,
                       const QString& pdfFileName, const TableTotals* totals) {
    RunModal<PrintPreviewWindow>(std::make_unique<PrintPreviewWindow>(), [&](PrintPreviewWindow& window) {
        window.loadStringGrid(title, grid, totals);
        window.previewPanel->subtitle = note;
        window.previewPanel->pdfFileName = pdfFileName;
        // refresh comes after subtitle and pdfFileName are set, so the note is part of the
        // laid-out pages.
        window.previewPanel->refresh();
        return true;
    });
}

void PreviewDataGrid(const QString& title, DataGrid* grid, TDataSet* dataSet) {
    RunModal<PrintPreviewWindow>(std::make_unique<PrintPreviewWindow>(), [&](PrintPreviewWindow& window) {
        // A missing dataset and a closed one get the same message.
        if (!dataSet || !dataSet->active()) {
            ShowMessage(QStringLiteral("无查询结果！"));
            return false;
        }
        window.loadDataGrid(title, grid, dataSet);
        return true;
    });
}

namespace {
// More pages than this are asked about before the preview opens.
constexpr int ManyPages = 300;
// A page of A4 without margins in the table's lengths.
const QSizeF A4Paper(794, 1123);
} // namespace

void PreviewDataGrid(const QString& title, DataGrid* grid, TPagedQuery* list) {
    RunModal<PrintPreviewWindow>(std::make_unique<PrintPreviewWindow>(), [&](PrintPreviewWindow& window) {
        if (!list || !list->active()) {
            ShowMessage(QStringLiteral("无查询结果！"));
            return false;
        }
        LoadDataGridPreview(*window.previewPanel, title, grid->columns(), *list, grid->footerVisible());
        grid->followRecNo();
        // A long list is a stack of paper: the clerk says yes first.
        const int pages = LayoutPreviewPages(*window.previewPanel, A4Paper).pageCount();
        // Exactly 300 pages opens without a question; 301 asks, and the loader's result is the
        // user's answer.
        return pages <= ManyPages ||
               AskYesNo(QStringLiteral("这个列表打印出来共有 %1 页，确定要继续吗？").arg(pages));
    });
}

void PreviewPicture(const QString& title, const QImage& picture, const QString& note) {
    RunModal<PrintPreviewWindow>(std::make_unique<PrintPreviewWindow>(), [&](PrintPreviewWindow& window) {
        LoadPicturePreview(*window.previewPanel, title, picture);
        window.previewPanel->subtitle = note;
        // As with string grids, the note is set before the layout so it is printed under the
        // title.
        window.previewPanel->refresh();
        return true;
    });
}
