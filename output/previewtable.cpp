/*
 * Keeps a preview table's widths, alignments, header lines and cells in per-column vectors that
 * grow on write and read back with fallbacks, so anything unset reads as 0 or empty. It also fills
 * a table from a data grid's dataset or paged list, from a string grid with optional totals, or
 * from a picture. Both list loaders share one template that uses the same member names on either
 * list. The string-grid loader moves every row up by one, since grid row 0 holds the captions.
 */
#include "output/previewtable.h"

#include "common/helpers.h"
#include "data/dataset.h"
#include "data/pagedquery.h"
#include "widgets/datagridcolumn.h"
#include "widgets/stringgridmodel.h"

#include <algorithm>

namespace {

// Resizes the list so that index is valid, padding with fill, and returns that element. The index
// must not be negative, because it is cast to size_t, and every caller checks this first. Padded
// widths are 0, so a column never given a width is hidden.
template <class T> T& Grow(std::vector<T>& list, int index, const T& fill = T()) {
    if (size_t(index) >= list.size())
        list.resize(size_t(index) + 1, fill);
    return list[size_t(index)];
}

// Reads without growing: a negative or too large index gives fallback.
template <class T> T At(const std::vector<T>& list, int index, const T& fallback = T()) {
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : fallback;
}

// 0 left, 1 centred, 2 right: the preview's alignment of a data-grid column.
int AlignCode(Qt::Alignment alignment) {
    // Centring is tested first, so a value holding both centre and right flags counts as centred;
    // left, justify and no flag all give 0.
    if (alignment & Qt::AlignHCenter)
        return 1;
    if (alignment & (Qt::AlignRight | Qt::AlignTrailing))
        return 2;
    return 0;
}

} // namespace

void PreviewTable::setColumnWidth(int col, int width) {
    if (col >= 0 && col < columnCount)
        Grow(m_widths, col) = width;
}

void PreviewTable::setColumnAlignment(int col, int align) {
    if (col >= 0 && col < columnCount)
        Grow(m_aligns, col) = align;
}

void PreviewTable::setTitle(int col, int line, const QString& text) {
    if (col >= 0 && col < columnCount && line >= 0)
        Grow(Grow(m_titles, col), line) = text;
}

void PreviewTable::setCell(int col, int row, const QString& text) {
    if (col >= 0 && col < columnCount && row >= 0)
        Grow(Grow(m_cells, col), row) = text;
}

int PreviewTable::colWidth(int col) const {
    // A column at or past columnCount reads as width 0 even when a width is still stored for it,
    // and a negative stored width also reads as 0.
    return col < columnCount ? std::max(0, At(m_widths, col)) : 0;
}

int PreviewTable::colAlign(int col) const {
    return At(m_aligns, col);
}

QString PreviewTable::title(int col, int line) const {
    return col < columnCount && col >= 0 ? At(At(m_titles, col), line) : QString();
}

QString PreviewTable::cell(int col, int row) const {
    return col < columnCount && col >= 0 ? At(At(m_cells, col), row) : QString();
}

int PreviewTable::summaryRowCount() const {
    int written = 0; // rows after the data rows up to the last one holding text
    const int columns = std::min(columnCount, int(m_cells.size()));
    for (int c = 0; c < columns; ++c) {
        const std::vector<QString>& cells = m_cells[size_t(c)];
        // The lower bound rises with written, so later columns only look at rows past those
        // already counted. Example: with 10 data rows, a column whose last text is in row 11 sets
        // written to 2, and the next column then scans only down to row 12.
        for (int r = int(cells.size()) - 1; r >= std::max(0, dataRowCount) + written; --r) {
            if (!cells[size_t(r)].isEmpty()) {
                written = r - std::max(0, dataRowCount) + 1;
                break;
            }
        }
    }
    // Rows asked for through shownSummaryRowCount count only while showSummaryRows is set, and a
    // negative count counts as none.
    return std::max(written, showSummaryRows ? std::max(0, shownSummaryRowCount) : 0);
}

void PreviewTable::clearTable() {
    *this = PreviewTable();
}

int HeaderLineCount(const QString& caption) {
    return SubStrCount(QStringLiteral("|"), caption) + 1;
}

QString HeaderLine(const QString& caption, int line) {
    QString rest = caption;
    QString text;
    for (int i = 0; i <= line; ++i) {
        const qsizetype bar = rest.indexOf(u'|');
        if (bar < 0)
            return rest;
        text = rest.left(bar);
        rest.remove(0, bar + 1);
    }
    return text;
}

QString PreviewCellText(const DataGridColumn& column, const QVariant& value) {
    if (!column.keyList.isEmpty()) {
        const int index = column.keyIndex(PlainText(value));
        if (index >= 0)
            return column.pickList[index];
    }
    return FormatValue(value, column.displayFormat);
}

namespace {

// The preview of a dataset or of a paged list (read page by page).
template <class List>
void LoadListPreview(PreviewTable& table, const QString& title, const QVector<DataGridColumn>& columns,
                     List& dataSet, bool footerRow) {
    const int count = int(columns.size());
    // Fields not set here, such as subtitle and the fixed column and row counts, keep what the
    // table held before.
    table.printKind = 1;
    table.rowHeight = 16;
    table.tableTitle = title;
    table.columnCount = count;
    table.headerLineCount = 1;
    table.dataRowCount = dataSet.recordCount();
    table.shownSummaryRowCount = 0;
    int lines = 1;
    for (int c = 0; c < count; ++c) {
        table.setColumnWidth(c, columns[c].width);
        table.setTitle(c, 0, columns[c].title);
        lines = std::max(lines, HeaderLineCount(columns[c].title));
        table.setColumnAlignment(c, AlignCode(columns[c].alignment));
        if (!columns[c].visible)
            table.setColumnWidth(c, 0);
    }
    // Every column gets as many header lines as the caption with the most parts.
    table.headerLineCount = lines;
    for (int c = 0; c < count; ++c)
        for (int line = 0; line < lines; ++line)
            table.setTitle(c, line, HeaderLine(columns[c].title, line));
    table.showSummaryRows = false;

    QVector<int> fields;
    for (const DataGridColumn& column : columns)
        fields.append(dataSet.fieldIndex(column.fieldName));
    int row = 0;
    // row ends as the number of records walked, so the footer lands in the first row after the
    // data, where summaryRowCount counts it only if some footer text is not empty.
    for (dataSet.first(); !dataSet.eof(); dataSet.next(), ++row)
        for (int c = 0; c < count; ++c)
            table.setCell(c, row,
                          PreviewCellText(columns[c], fields[c] < 0 ? QVariant() : dataSet.value(fields[c])));
    if (footerRow)
        for (int c = 0; c < count; ++c) {
            const QString footer = FooterText(columns[c], &dataSet);
            if (!footer.isEmpty())
                table.setCell(c, row, footer);
        }
}

} // namespace

void LoadDataGridPreview(PreviewTable& table, const QString& title, const QVector<DataGridColumn>& columns,
                         TDataSet& dataSet, bool footerRow) {
    LoadListPreview(table, title, columns, dataSet, footerRow);
}

void LoadDataGridPreview(PreviewTable& table, const QString& title, const QVector<DataGridColumn>& columns,
                         TPagedQuery& list, bool footerRow) {
    list.fetchCount();
    LoadListPreview(table, title, columns, list, footerRow);
}

void LoadStringGridPreview(PreviewTable& table, const QString& title, const StringGridModel& grid,
                           const TableTotals* totals) {
    const int cols = grid.colCount();
    auto width = [&grid](int c) { return std::max(0, grid.colWidth(c)); };
    table.printKind = 1;
    table.rowHeight = grid.defaultRowHeight();
    table.tableTitle = title;
    table.columnCount = cols;
    table.headerLineCount = 1;
    // A grid of n rows gives n - 1 data rows, and never fewer than 0.
    table.dataRowCount = std::max(0, grid.rowCount() - 1);
    table.shownSummaryRowCount = 0;
    int lines = 1;
    for (int c = 0; c < cols; ++c) {
        const QString caption = grid.cell(c, 0);
        table.setColumnWidth(c, width(c));
        table.setTitle(c, 0, caption);
        lines = std::max(lines, HeaderLineCount(caption));
        const Qt::Alignment alignment = grid.colAlignment(c) & Qt::AlignHorizontal_Mask;
        // Only exactly left maps to 0 and exactly centred to 1; every other horizontal value maps
        // to 2.
        table.setColumnAlignment(c, alignment == Qt::AlignLeft ? 0 : alignment == Qt::AlignHCenter ? 1 : 2);
    }
    table.headerLineCount = lines;
    for (int c = 0; c < cols; ++c)
        for (int line = 0; line < lines; ++line)
            table.setTitle(c, line, HeaderLine(grid.cell(c, 0), line));
    table.showSummaryRows = false;
    for (int c = 0; c < cols; ++c) {
        table.setColumnWidth(c, width(c));
        for (int r = 1; r < grid.rowCount(); ++r)
            table.setCell(c, r - 1, grid.cell(c, r));
        table.showSummaryRows = false;
    }
    table.fixedColumnCount = grid.fixedCols();
    // Grid row 0 is not a table row, so the count drops by one: a grid with 2 fixed rows repeats
    // table row 0 on every page.
    table.fixedRowCount = std::max(0, grid.fixedRows() - 1);
    if (!totals)
        return;
    // As wide as the 合计 column beside the grid on screen.
    const int total = cols;
    // The count is raised before the writes below, because the setters ignore columns at or past
    // columnCount. The new column's header lines are never set and read empty.
    table.columnCount = cols + 1;
    table.setColumnWidth(total, 96);
    table.setColumnAlignment(total, 2);
    // besideRows is indexed by grid row, so the total of grid row r lands in table row r - 1.
    for (int r = 1; r < grid.rowCount(); ++r)
        table.setCell(total, r - 1, totals->besideRows.value(r));
    for (int c = 0; c < cols; ++c)
        table.setCell(c, table.dataRowCount, totals->underColumns.value(c));
    table.setCell(total, table.dataRowCount, totals->grandTotal);
}

void LoadPicturePreview(PreviewTable& table, const QString& title, const QImage& picture) {
    table.clearTable();
    table.printKind = 2;
    table.tableTitle = title;
    table.picture = picture;
}
