#pragma once
// The print preview window: a maximised modal dialog holding only the preview
// control, loaded from a data grid or a string grid.

#include "output/tabletotals.h"

#include <QDialog>

class DataGrid;
class QImage;
class StringGrid;
class TDataSet;
class TPagedQuery;
class PrintPreviewPanel;

class PrintPreviewWindow final : public QDialog {
    Q_OBJECT
public:
    PrintPreviewWindow();

    // Loads a data grid and its open dataset (the cursor ends past the last
    // record, and the grid shows the last record as current).
    void loadDataGrid(const QString& title, DataGrid* grid, TDataSet* dataSet);
    // Loads a string grid: row 0 gives the header lines, the rows below the data
    // rows; with totals, the 合计 column and row after them.
    void loadStringGrid(const QString& title, StringGrid* grid, const TableTotals* totals = nullptr);
    // The number of header lines of a caption: its "|" plus one.
    static int headerLineCount(const QString& caption);

    PrintPreviewPanel* previewPanel;

protected:
    void showEvent(QShowEvent* event) override;
};

// Previews a string grid, with its totals when given, until the user returns;
// note is printed under the title (the period of a statistics table) and
// pdfFileName, when given, is the name proposed for a PDF of it.
void PreviewStringGrid(const QString& title, StringGrid* grid, const QString& note = QString(),
                       const QString& pdfFileName = QString(), const TableTotals* totals = nullptr);
// Previews a data grid's records; "无查询结果！" when its dataset is not open.
void PreviewDataGrid(const QString& title, DataGrid* grid, TDataSet* dataSet);
// The same for every row of a paged list.
void PreviewDataGrid(const QString& title, DataGrid* grid, TPagedQuery* list);
// Previews a picture (a chart) on one page under a title and a note until
// the user returns.
void PreviewPicture(const QString& title, const QImage& picture, const QString& note = QString());
