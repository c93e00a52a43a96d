#pragma once
// A statistics grid with its 合计 row under it and its 合计 column to its
// right, both frozen beside the table: the row scrolls with the grid's
// columns, the column with its rows; the table itself keeps its layout, and
// its workbooks and printouts take the totals from TotalsTexts.

#include "stats/stattotals.h"

#include <QWidget>

class QLabel;
class StringGrid;

class StatTotalsView final : public QWidget {
    Q_OBJECT
public:
    // Takes grid into the frame.
    explicit StatTotalsView(StringGrid* grid, QWidget* parent = nullptr);

    // The totals of the table the grid shows; clear() empties them.
    void showTotals(const StatTable& table, const StatTotals& totals);
    void clear();

    StringGrid* rowTotalsGrid;    // under the grid
    StringGrid* columnTotalsGrid; // to its right
    QLabel* grandTotalLabel;      // where they meet: the total of all

private:
    void followScrollBars();

    StringGrid* m_grid;
    QWidget* m_rowPad; // beside the row, as wide as the grid's vertical scroll bar
    QWidget* m_colPad; // under the column, as high as the horizontal one
};
