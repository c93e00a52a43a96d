/*
 * Places a totals row under a StringGrid and a totals column beside it, with the grand total in
 * the corner. All of them, the table grid included, sit in one grid layout. The two strips are
 * StringGrids without scroll bars that copy the grid's scroll values, and pads take up the room of
 * the grid's visible scroll bars so that cells stay in line. showTotals copies the grid's column
 * widths, alignments and row heights into the strips and fills them from TotalsTexts; clear
 * empties them.
 */
#include "stats/stattotalsview.h"

#include "widgets/stringgrid.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>

namespace {

// The width in pixels of the totals column and of the corner label; the column's single cell is
// this width less the strip's frame.
constexpr int TotalWidth = 96;

StringGrid* MakeTotalsStrip(QWidget* parent, const QString& name) {
    auto* strip = new StringGrid(parent);
    strip->setObjectName(name);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFocusPolicy(Qt::NoFocus);
    strip->setDefaultRowHeight(18);
    return strip;
}

} // namespace

StatTotalsView::StatTotalsView(StringGrid* grid, QWidget* parent)
    : QWidget(parent)
    , rowTotalsGrid(MakeTotalsStrip(this, QStringLiteral("rowTotalsGrid")))
    , columnTotalsGrid(MakeTotalsStrip(this, QStringLiteral("columnTotalsGrid")))
    , grandTotalLabel(new QLabel(this))
    , m_grid(grid) {
    grandTotalLabel->setObjectName(QStringLiteral("grandTotalLabel"));
    grandTotalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grandTotalLabel->setFrameShape(QFrame::StyledPanel);
    grandTotalLabel->setFixedWidth(TotalWidth);
    // Room for one 20-pixel row plus the strip's frame above and below.
    rowTotalsGrid->setFixedHeight(20 + 2 * rowTotalsGrid->frameWidth());
    columnTotalsGrid->setFixedWidth(TotalWidth);
    m_rowPad = new QWidget(this);
    m_colPad = new QWidget(this);
    // The pads start empty; followScrollBars sizes them once the grid shows scroll bars.
    m_rowPad->setFixedWidth(0);
    m_colPad->setFixedHeight(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(rowTotalsGrid, 1);
    row->addWidget(m_rowPad);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    col->addWidget(columnTotalsGrid, 1);
    col->addWidget(m_colPad);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The grid goes into this layout at the top left, with the column strip to its right, the row
    // strip below it and the label in the corner.
    layout->addWidget(grid, 0, 0);
    layout->addLayout(col, 0, 1);
    layout->addLayout(row, 1, 0);
    layout->addWidget(grandTotalLabel, 1, 1);
    // The row follows the grid's columns, the column its rows.
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, rowTotalsGrid->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, columnTotalsGrid->verticalScrollBar(),
            &QScrollBar::setValue);
    // A change of range can show or hide a grid scroll bar, so the pads are resized and the strips
    // realigned whenever it happens.
    connect(grid->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &StatTotalsView::followScrollBars);
    connect(grid->verticalScrollBar(), &QScrollBar::rangeChanged, this, &StatTotalsView::followScrollBars);
    clear();
}

void StatTotalsView::followScrollBars() {
    // The strips have no scroll bars of their own; where the grid shows one, the
    // strip leaves the same room so that their cells stay in line.
    m_rowPad->setFixedWidth(m_grid->verticalScrollBar()->isVisible() ? m_grid->verticalScrollBar()->width()
                                                                     : 0);
    m_colPad->setFixedHeight(
        m_grid->horizontalScrollBar()->isVisible() ? m_grid->horizontalScrollBar()->height() : 0);
    // Copying the current values lines the strips up with the grid's present scroll position,
    // which matters after showTotals has refilled them and no valueChanged has come since.
    rowTotalsGrid->horizontalScrollBar()->setValue(m_grid->horizontalScrollBar()->value());
    columnTotalsGrid->verticalScrollBar()->setValue(m_grid->verticalScrollBar()->value());
}

void StatTotalsView::clear() {
    for (StringGrid* strip : {rowTotalsGrid, columnTotalsGrid}) {
        strip->clear();
        // With zero rows and columns, the strips stay blank until the next showTotals.
        strip->setRowCount(0);
        strip->setColCount(0);
    }
    grandTotalLabel->clear();
}

void StatTotalsView::showTotals(const StatTable& table, const StatTotals& totals) {
    const TableTotals texts = TotalsTexts(table, totals);
    rowTotalsGrid->beginUpdate();
    rowTotalsGrid->clear();
    rowTotalsGrid->setColCount(table.colCount);
    rowTotalsGrid->setRowCount(1);
    rowTotalsGrid->setFixedRows(0);
    // Capping at colCount keeps the fixed columns within the strip even when the table has fewer
    // columns than header columns.
    rowTotalsGrid->setFixedCols(std::min(table.fixedCols, table.colCount));
    for (int c = 0; c < table.colCount; ++c) {
        // Widths and alignments are read from m_grid, so the grid must already be laid out for
        // this table; the strip's columns then match the grid's column for column.
        rowTotalsGrid->setColWidth(c, m_grid->colWidth(c));
        rowTotalsGrid->setColAlignment(c, m_grid->colAlignment(c));
    }
    for (int c = 0; c < table.colCount; ++c)
        if (!texts.underColumns[c].isEmpty())
            rowTotalsGrid->setCell(c, 0, texts.underColumns[c]);
    rowTotalsGrid->endUpdate();

    columnTotalsGrid->beginUpdate();
    columnTotalsGrid->clear();
    columnTotalsGrid->setColCount(1);
    columnTotalsGrid->setRowCount(table.rowCount);
    columnTotalsGrid->setFixedCols(0);
    // The same cap as for the row strip, this time on rows.
    columnTotalsGrid->setFixedRows(std::min(table.fixedRows, table.rowCount));
    // The frame is taken off on both sides so that the single cell fills the fixed strip width
    // exactly.
    columnTotalsGrid->setColWidth(0, TotalWidth - 2 * columnTotalsGrid->frameWidth());
    columnTotalsGrid->setColAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    for (int r = 0; r < table.rowCount; ++r)
        columnTotalsGrid->setRowHeight(r, m_grid->rowHeight(r));
    for (int r = 0; r < table.rowCount; ++r)
        if (!texts.besideRows[r].isEmpty())
            columnTotalsGrid->setCell(0, r, texts.besideRows[r]);
    columnTotalsGrid->endUpdate();
    // The space after the amount keeps the right-aligned text off the label's right edge.
    grandTotalLabel->setText(texts.grandTotal + u' ');
    // Called last so that the pads fit whatever scroll bars the grid shows after this fill.
    followScrollBars();
}
