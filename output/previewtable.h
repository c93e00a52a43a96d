#pragma once
// What the print preview shows and prints: a table with a title, header lines
// above data rows, column widths and alignments, and the texts of its cells.
// (or a title and a picture). The print preview panel (PrintPreviewPanel) is such a table;
// the loaders below fill one from a data grid and its dataset, from a string
// grid or from a picture, and previewlayout.h
// lays one out on pages.
//
// Columns, header lines and rows count from 0. Widths and the row height are
// in the grid's pixels (96 to the inch); a column of width 0 or less is not
// shown. The rows after the data rows that hold text (the footer texts of a
// data grid go into the row after the last record) are summary rows, shown
// below the data.

#include "output/tabletotals.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <QVector>
#include <vector>

class StringGridModel;
class TDataSet;
class TPagedQuery;
struct DataGridColumn;

class PreviewTable {
public:
    // The kind of print: 1 a ruled table; 2 the picture, fitted on one page
    // under the title.
    int printKind = 1;
    QImage picture;
    int rowHeight = 18;
    QString tableTitle; // the title, printed on every page
    // A line under the title on every page (the period of a statistics
    // table); none when empty.
    QString subtitle;
    int columnCount = 0;
    int headerLineCount = 1;
    int dataRowCount = 0;
    // Summary rows after the data rows that are shown even when they are
    // empty, while showSummaryRows is set.
    int shownSummaryRowCount = 0;
    bool showSummaryRows = false;
    // The leading columns printed again on every page when the table is split
    // into slices of columns (the row names of a statistics table).
    int fixedColumnCount = 0;
    // The leading data rows printed again at the top of every page, under the
    // header lines (the column names of a statistics table).
    int fixedRowCount = 0;

    // Writes to a column outside 0 … columnCount - 1, or to a negative line or
    // row, change nothing. Alignment: 0 left, 1 centred, 2 right.
    void setColumnWidth(int col, int width);
    void setColumnAlignment(int col, int align);
    void setTitle(int col, int line, const QString& text);
    void setCell(int col, int row, const QString& text);

    int colWidth(int col) const;
    int colAlign(int col) const;
    QString title(int col, int line) const;
    QString cell(int col, int row) const;
    // The rows shown after the data rows.
    int summaryRowCount() const;
    // Empties the table and resets every property.
    void clearTable();

private:
    std::vector<int> m_widths;
    std::vector<int> m_aligns;
    std::vector<std::vector<QString>> m_titles; // [col][line]
    std::vector<std::vector<QString>> m_cells;  // [col][row]
};

// The number of header lines of a caption: its "|" plus one.
int HeaderLineCount(const QString& caption);
// Header line i of a caption: its i-th part between "|"; the last part
// repeats on every further line ("A|B" gives A, B, B, …).
QString HeaderLine(const QString& caption, int line);

// The text the preview shows for a value of a data-grid column: the pick-list
// entry when the column's key list holds the value's plain text, else the
// value under the column's display format.
QString PreviewCellText(const DataGridColumn& column, const QVariant& value);

// Loads a data grid's columns (hidden ones with width 0) and the records of
// its open dataset, walked from the first and left standing past the last,
// then the footer texts into the row after the last record when the grid
// shows a footer row.
void LoadDataGridPreview(PreviewTable& table, const QString& title, const QVector<DataGridColumn>& columns,
                         TDataSet& dataSet, bool footerRow);
// The same for every row of a paged list, read by pages.
void LoadDataGridPreview(PreviewTable& table, const QString& title, const QVector<DataGridColumn>& columns,
                         TPagedQuery& list, bool footerRow);

// Loads a picture: the title and the picture, which is shown at its size in
// device-independent pixels, made smaller to fit the page.
void LoadPicturePreview(PreviewTable& table, const QString& title, const QImage& picture);

// Loads a string grid: row 0 gives the header lines, rows 1 … RowCount - 1 the
// data rows; columns of width 0 or less get width 0. The grid's fixed columns
// are repeated on every slice of a split table, and its fixed rows below row 0
// on every page. With totals, the 合计 column follows the grid's columns and
// the 合计 row, a summary row, its rows.
void LoadStringGridPreview(PreviewTable& table, const QString& title, const StringGridModel& grid,
                           const TableTotals* totals = nullptr);
