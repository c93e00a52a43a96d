#include "stats/stattotalsview.h"

#include "app/helpers.h"
#include "widgets/stringgrid.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>

namespace {

const QString Caption = QStringLiteral("合计");
constexpr int TotalWidth = 96;

QString Money(qint64 cents) {
    return FormatMoney(static_cast<long double>(cents) / 100);
}

StringGrid* Strip(QWidget* parent, const QString& name) {
    auto* strip = new StringGrid(parent);
    strip->setObjectName(name);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFocusPolicy(Qt::NoFocus);
    strip->setDefaultRowHeight(18);
    return strip;
}

} // namespace

StatTotalsFrame::StatTotalsFrame(StringGrid* grid, QWidget* parent)
    : QWidget(parent)
    , RowTotals(Strip(this, QStringLiteral("RowTotals")))
    , ColTotals(Strip(this, QStringLiteral("ColTotals")))
    , lblAll(new QLabel(this))
    , m_grid(grid) {
    lblAll->setObjectName(QStringLiteral("lblAll"));
    lblAll->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblAll->setFrameShape(QFrame::StyledPanel);
    lblAll->setFixedWidth(TotalWidth);
    RowTotals->setFixedHeight(20 + 2 * RowTotals->frameWidth());
    ColTotals->setFixedWidth(TotalWidth);
    m_rowPad = new QWidget(this);
    m_colPad = new QWidget(this);
    m_rowPad->setFixedWidth(0);
    m_colPad->setFixedHeight(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(RowTotals, 1);
    row->addWidget(m_rowPad);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    col->addWidget(ColTotals, 1);
    col->addWidget(m_colPad);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(grid, 0, 0);
    layout->addLayout(col, 0, 1);
    layout->addLayout(row, 1, 0);
    layout->addWidget(lblAll, 1, 1);
    // The row follows the grid's columns, the column its rows.
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, RowTotals->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, ColTotals->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(grid->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &StatTotalsFrame::followScrollBars);
    connect(grid->verticalScrollBar(), &QScrollBar::rangeChanged, this, &StatTotalsFrame::followScrollBars);
    clear();
}

void StatTotalsFrame::followScrollBars() {
    // The strips have no scroll bars of their own; where the grid shows one, the
    // strip leaves the same room so that their cells stay in line.
    m_rowPad->setFixedWidth(m_grid->verticalScrollBar()->isVisible() ? m_grid->verticalScrollBar()->width()
                                                                     : 0);
    m_colPad->setFixedHeight(
        m_grid->horizontalScrollBar()->isVisible() ? m_grid->horizontalScrollBar()->height() : 0);
    RowTotals->horizontalScrollBar()->setValue(m_grid->horizontalScrollBar()->value());
    ColTotals->verticalScrollBar()->setValue(m_grid->verticalScrollBar()->value());
}

void StatTotalsFrame::clear() {
    for (StringGrid* strip : {RowTotals, ColTotals}) {
        strip->clear();
        strip->setRowCount(0);
        strip->setColCount(0);
    }
    lblAll->clear();
}

void StatTotalsFrame::showTotals(const StatTable& table, const StatTotals& totals) {
    RowTotals->beginUpdate();
    RowTotals->clear();
    RowTotals->setColCount(table.colCount);
    RowTotals->setRowCount(1);
    RowTotals->setFixedRows(0);
    RowTotals->setFixedCols(std::min(table.fixedCols, table.colCount));
    for (int c = 0; c < table.colCount; ++c) {
        RowTotals->setColWidth(c, m_grid->colWidth(c));
        RowTotals->setColAlignment(c, m_grid->colAlignment(c));
    }
    if (table.colCount > 1)
        RowTotals->setCell(1, 0, Caption);
    for (int c = 0; c < table.dataCols(); ++c)
        RowTotals->setCell(table.fixedCols + c, 0, Money(totals.cols[size_t(c)]));
    RowTotals->endUpdate();

    ColTotals->beginUpdate();
    ColTotals->clear();
    ColTotals->setColCount(1);
    ColTotals->setRowCount(table.rowCount);
    ColTotals->setFixedCols(0);
    ColTotals->setFixedRows(std::min(table.fixedRows, table.rowCount));
    ColTotals->setColWidth(0, TotalWidth - 2 * ColTotals->frameWidth());
    ColTotals->setColAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    for (int r = 0; r < table.rowCount; ++r)
        ColTotals->setRowHeight(r, m_grid->rowHeight(r));
    if (table.rowCount > 1)
        ColTotals->setCell(0, 1, Caption);
    for (int r = 0; r < table.dataRows(); ++r)
        ColTotals->setCell(0, table.fixedRows + r, Money(totals.rows[size_t(r)]));
    ColTotals->endUpdate();
    lblAll->setText(Money(totals.all) + u' ');
    followScrollBars();
}
