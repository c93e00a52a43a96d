#pragma once
// Lays a preview table out on pages and paints them: the title at the top of
// every page with the sub-caption under it, the header lines and the fixed
// rows under them on every page, then as many rows as fit, the summary rows
// after the last data row, and the page number at the foot. Lengths are the
// table's (the grid's pixels, 96 to the inch).
//
// A fixed row or column continued on a later page keeps saying what it stands
// under: where the first column of a continued slice has an empty fixed-row
// cell above its own name, the cell shows the nearest name to its left (the
// parent department); likewise an empty fixed-column cell left of the name of
// a page's first row shows the nearest name above it (the parent category).
//
// A table wider than the page is first scaled down, to no less than
// MinPreviewScale; a table still too wide is cut into slices of whole columns
// that follow one another (all pages of the first slice, then the next), each
// slice led by the table's fixed columns. Columns of width 0 are left out.

#include <QSizeF>
#include <QVector>

class PreviewTable;
class QFont;
class QPageLayout;
class QPagedPaintDevice;
class QPainter;
class QString;

constexpr double MinPreviewScale = 0.75;

struct PreviewPages {
    double scale = 1;             // the table's lengths on paper are multiplied by this
    QSizeF page;                  // the page's paint area in table lengths (after scaling)
    QVector<QVector<int>> slices; // the columns printed on the pages of each slice, in order
    QVector<int> rowStarts;       // the first body row of the pages of a slice
    int rowsPerPage = 1;
    int fixedRows = 0; // the leading data rows repeated on every page
    int bodyRows = 0;  // data rows, then summary rows (the fixed rows included)

    int pageCount() const { return int(slices.size() * rowStarts.size()); }
    int sliceOf(int page) const { return page / int(rowStarts.size()); }
    // The body rows of a page: first and one past the last.
    int firstRow(int page) const { return rowStarts[page % rowStarts.size()]; }
    int endRow(int page) const;
};

// The layout of a table on pages whose paint area is `paper` in the table's
// lengths at scale 1 (a page of A4 without margins is about 794 × 1123).
PreviewPages LayoutPreviewPages(const PreviewTable& table, const QSizeF& paper);

// The total width of the columns shown.
int PreviewTableWidth(const PreviewTable& table);

// Paints one page (from 0) with the painter's origin at the paint area's top
// left and one table length per unit.
void PaintPreviewPage(QPainter& painter, const PreviewTable& table, const PreviewPages& pages, int page);

// The font of the pages (Noto Sans CJK SC), its size in the table's lengths.
QFont PreviewFont(int pixelSize, bool bold);

// The text a cell shows on a page: its own, or the name it stands under when
// it is a fixed cell continued from an earlier slice or page (see above).
QString PreviewPageCell(const PreviewTable& table, const PreviewPages& pages, int page, int col, int row);

// Prints every page on a printer or PDF writer; false when it cannot be
// painted on. pageCount, when given, receives the number of pages printed.
bool PrintPreviewTable(const PreviewTable& table, QPagedPaintDevice& device, int* pageCount = nullptr);

// Prints every page into a PDF file on paper of the given layout, with a text
// map that reads back as the characters drawn (see pdftextmap.h); false when
// the file cannot be written.
bool PrintPreviewPdf(const PreviewTable& table, const QString& file, const QPageLayout& layout,
                     int* pageCount = nullptr);

// Puts the text map of a PDF printed from a preview table right (see
// pdftextmap.h); false when the file cannot be read or written.
bool RepairPreviewPdf(const QString& file);
