/*
 * Resizes a table's flat row-major block of cells and reads a data row's or column's name out of
 * its header cells.
 */
#include "stats/stattable.h"

void StatTable::resize(int rows, int cols) {
    // Texts within both the old and new bounds move to their new place; for example, growing 2x3
    // to 3x4 moves cell (r, c) from index r*3+c to r*4+c, and new cells start empty.
    std::vector<QString> resized(size_t(rows) * size_t(cols));
    for (int r = 0; r < std::min(rows, rowCount); ++r)
        for (int c = 0; c < std::min(cols, colCount); ++c)
            resized[size_t(r) * size_t(cols) + size_t(c)] =
                std::move(cells[size_t(r) * size_t(colCount) + size_t(c)]);
    cells = std::move(resized);
    rowCount = rows;
    colCount = cols;
}

namespace {

// The first name cell among the header cells, less its two-character marker.
template <class Cell> QString NameAmong(int from, int to, Cell&& cell) {
    for (int i = from; i < to; ++i)
        if (!cell(i).isEmpty())
            return cell(i).mid(2);
    return QString();
}

} // namespace

QString StatTable::rowName(int row) const {
    return NameAmong(1, fixedCols, [&](int col) -> const QString& { return cell(col, row); });
}

QString StatTable::colName(int col) const {
    return NameAmong(1, fixedRows, [&](int row) -> const QString& { return cell(col, row); });
}
