/*
 * Shows a StringGridModel in a QTableView whose frozen panes are drawn by two FixedCellsHeader
 * headers and a FixedCorner widget, all painting through PaintFixedCell. Model signals drive the
 * view: size changes go through applySection (one section) or applyLayout (all sections), and both
 * end in updateFixedExtent, which sizes the headers to the fixed block and places the corner in
 * updateGeometries. Selection and copying work on the non-fixed cells only, as a single rectangle.
 * ShowTitledRows fills a grid with a title row and lines of text in one bracketed update.
 */
#include "widgets/stringgrid.h"

#include "common/usersettings.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <algorithm>

// The grid's own view shows the non-fixed cells only: it hides the fixed rows
// and columns, and its headers, sized to the fixed block, draw the fixed cells
// instead of titles. The horizontal header draws the fixed rows above every
// column, the vertical header the fixed columns left of every row; as the
// headers follow the view's scrolling and section sizes, the frozen panes stay
// aligned with the cells without any synchronising. A corner widget draws the
// fixed rows × fixed columns block.

namespace {

// styleHint returns the colour as an int, so it is read as a QRgb; fixed cells then use the same
// line colour as the view's own grid.
QColor GridLineColor(const QWidget* widget) {
    QStyleOptionViewItem option;
    option.initFrom(widget);
    return QColor::fromRgba(
        QRgb(widget->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, widget)));
}

// One fixed cell as the model describes it, with the line under it.
void PaintFixedCell(QPainter& painter, const QWidget* widget, const QAbstractItemModel& model, int col,
                    int row, const QRect& rect) {
    // The model gives FixedColor as the background of every fixed cell, so the fallback only
    // applies when the role comes back empty.
    const QModelIndex index = model.index(row, col);
    const QVariant background = index.data(Qt::BackgroundRole);
    painter.fillRect(rect,
                     background.isValid() ? background.value<QColor>() : QColor(StringGridModel::FixedColor));
    painter.setPen(GridLineColor(widget));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    // The text keeps 3 px clear on each side and stops 1 px short of the bottom line; it is elided
    // to fit that width.
    const QRect textRect = rect.adjusted(3, 0, -3, -1);
    const QString text =
        widget->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    painter.setPen(widget->palette().color(QPalette::WindowText));
    // For fixed cells the model always gives left alignment with vertical centring, whatever the
    // column's own alignment is.
    painter.drawText(textRect, index.data(Qt::TextAlignmentRole).toInt(), text);
}

// A header of the grid's view that draws fixed cells: for a column section the
// fixed rows stacked top to bottom, for a row section the fixed columns side by
// side. Clicks, the wheel and the popup menu go to the grid.
class FixedCellsHeader final : public QHeaderView {
public:
    // The Fixed resize mode keeps the user from dragging sizes here. Sizes come only from
    // applySection, and a minimum of 0 lets it set any small size the model gives.
    FixedCellsHeader(Qt::Orientation orientation, StringGrid* grid)
        : QHeaderView(orientation, grid)
        , m_grid(grid) {
        setSectionsClickable(false);
        setSectionsMovable(false);
        setHighlightSections(false);
        setMinimumSectionSize(0);
        setSectionResizeMode(QHeaderView::Fixed);
    }

protected:
    // For a column section, logicalIndex is the column and the fixed rows are stacked from the
    // section's top. Rows of height 0 or less are skipped and take no space, as in fixedHeight.
    // For example, fixed row heights 18, -1, 20 draw at offsets 0 and 18 in a 38 px header.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        const StringGridModel& model = *m_grid->gridModel();
        if (orientation() == Qt::Horizontal) {
            int top = rect.top();
            for (int row = 0; row < model.fixedRows(); ++row) {
                const int height = model.rowHeight(row);
                if (height <= 0)
                    continue;
                PaintFixedCell(*painter, this, model, logicalIndex, row,
                               QRect(rect.left(), top, rect.width(), height));
                top += height;
            }
        } else {
            // For a row section, logicalIndex is the row and the fixed columns are laid side by
            // side, again skipping those of width 0 or less.
            int left = rect.left();
            for (int col = 0; col < model.fixedCols(); ++col) {
                const int width = model.colWidth(col);
                if (width <= 0)
                    continue;
                PaintFixedCell(*painter, this, model, col, logicalIndex,
                               QRect(left, rect.top(), width, rect.height()));
                left += width;
            }
        }
    }
    // A press only gives the grid focus; the empty overrides below swallow the other mouse events,
    // so the header never selects or resizes anything.
    void mousePressEvent(QMouseEvent*) override { m_grid->setFocus(Qt::MouseFocusReason); }
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void mouseMoveEvent(QMouseEvent*) override {}
    // Scrolling over a frozen pane scrolls the cells, because the event goes to the grid's
    // viewport.
    void wheelEvent(QWheelEvent* event) override { QApplication::sendEvent(m_grid->viewport(), event); }
    void contextMenuEvent(QContextMenuEvent* event) override { m_grid->showPopupMenu(event->globalPos()); }

private:
    StringGrid* m_grid;
};

// The fixed block where the fixed rows and fixed columns meet; it never scrolls.
class FixedCorner final : public QWidget {
public:
    explicit FixedCorner(StringGrid* grid)
        : QWidget(grid)
        , m_grid(grid) {}

protected:
    // Coordinates start at 0 because updateGeometries places this widget exactly where the two
    // headers meet; hidden fixed rows and columns are skipped as the headers skip them.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const StringGridModel& model = *m_grid->gridModel();
        int top = 0;
        for (int row = 0; row < model.fixedRows(); ++row) {
            const int height = model.rowHeight(row);
            if (height <= 0)
                continue;
            int left = 0;
            for (int col = 0; col < model.fixedCols(); ++col) {
                const int width = model.colWidth(col);
                if (width <= 0)
                    continue;
                PaintFixedCell(painter, this, model, col, row, QRect(left, top, width, height));
                left += width;
            }
            top += height;
        }
    }
    void mousePressEvent(QMouseEvent*) override { m_grid->setFocus(Qt::MouseFocusReason); }
    void wheelEvent(QWheelEvent* event) override { QApplication::sendEvent(m_grid->viewport(), event); }
    void contextMenuEvent(QContextMenuEvent* event) override { m_grid->showPopupMenu(event->globalPos()); }

private:
    StringGrid* m_grid;
};

} // namespace

// The headers are installed before setModel so that they are attached to the model from the start.
StringGrid::StringGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new StringGridModel(this))
    , m_corner(new FixedCorner(this)) {
    setHorizontalHeader(new FixedCellsHeader(Qt::Horizontal, this));
    setVerticalHeader(new FixedCellsHeader(Qt::Vertical, this));
    setModel(m_model);

    // Tab key navigation is off so Tab leaves the grid; the corner button is disabled because
    // FixedCorner covers that spot.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    // A change to a fixed section's size changes the width or height of the frozen panes, so the
    // headers and corner are resized too.
    connect(m_model, &StringGridModel::sectionSizeChanged, this,
            [this](Qt::Orientation orientation, int section) {
                applySection(orientation, section);
                const bool fixed =
                    section < (orientation == Qt::Horizontal ? m_model->fixedCols() : m_model->fixedRows());
                if (fixed)
                    updateFixedExtent();
            });
    connect(m_model, &StringGridModel::layoutSizesChanged, this, &StringGrid::applyLayout);
    // New sections start shown at the header's default size. Each one is run through applySection
    // so that one inside the fixed range, or of size 0 or less, is hidden.
    connect(m_model, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int col = first; col <= last; ++col)
                    applySection(Qt::Horizontal, col);
            });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row)
                    applySection(Qt::Vertical, row);
            });
    // The fixed cells live in the headers, which repaint only what they hear of.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
        if (topLeft.row() < m_model->fixedRows() || topLeft.column() < m_model->fixedCols()) {
            horizontalHeader()->viewport()->update();
            verticalHeader()->viewport()->update();
            m_corner->update();
        }
    });
    // The view starts with the model's current sizes, hidden sections and fixed extent.
    applyLayout();
    // The widths the user gave the columns outlast every new layout of the grid.
    auto* widths =
        new ColumnWidthMemory(this, horizontalHeader(), [](int col) { return QString::number(col); });
    // Qt calls slots in the order they were connected, so applyLayout runs first and the
    // remembered widths are applied over the model's widths.
    connect(m_model, &StringGridModel::layoutSizesChanged, widths, &ColumnWidthMemory::apply);
    connect(m_model, &QAbstractItemModel::columnsInserted, widths, &ColumnWidthMemory::apply);
}

// A fixed section is hidden because a header draws it instead; a size of 0 or less hides it too.
// For example, with one fixed column, column 0 is hidden whatever its width, and column 3 at width
// -1 is hidden as well. Hidden state and size are changed only when they differ, which avoids
// needless relayouts.
void StringGrid::applySection(Qt::Orientation orientation, int section) {
    const bool horizontal = orientation == Qt::Horizontal;
    QHeaderView* header = horizontal ? horizontalHeader() : verticalHeader();
    const bool fixed = section < (horizontal ? m_model->fixedCols() : m_model->fixedRows());
    const int size = horizontal ? m_model->colWidth(section) : m_model->rowHeight(section);
    const bool hidden = fixed || size <= 0;
    if (header->isSectionHidden(section) != hidden)
        header->setSectionHidden(section, hidden);
    if (!hidden && header->sectionSize(section) != size)
        header->resizeSection(section, size);
}

// A default of 0 or less is not given to the headers. Sections that follow such a default still
// get hidden, because colWidth and rowHeight return it and applySection hides any size of 0 or
// less.
void StringGrid::applyLayout() {
    if (m_model->defaultColWidth() > 0)
        horizontalHeader()->setDefaultSectionSize(m_model->defaultColWidth());
    if (m_model->defaultRowHeight() > 0)
        verticalHeader()->setDefaultSectionSize(m_model->defaultRowHeight());
    for (int col = 0; col < m_model->colCount(); ++col)
        applySection(Qt::Horizontal, col);
    for (int row = 0; row < m_model->rowCount(); ++row)
        applySection(Qt::Vertical, row);
    updateFixedExtent();
}

// Hidden fixed columns count as 0, so widths 64, -1 and 30 give 94, the width of the vertical
// header.
int StringGrid::fixedWidth() const {
    int width = 0;
    for (int col = 0; col < m_model->fixedCols(); ++col)
        width += std::max(m_model->colWidth(col), 0);
    return width;
}

int StringGrid::fixedHeight() const {
    int height = 0;
    for (int row = 0; row < m_model->fixedRows(); ++row)
        height += std::max(m_model->rowHeight(row), 0);
    return height;
}

// The vertical header draws the fixed columns, so its width is their total; the horizontal
// header's height is the total of the fixed rows. updateGeometries then moves the viewport and the
// corner to match.
void StringGrid::updateFixedExtent() {
    verticalHeader()->setFixedWidth(fixedWidth());
    horizontalHeader()->setFixedHeight(fixedHeight());
    updateGeometries();
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
    m_corner->update();
}

void StringGrid::updateGeometries() {
    QTableView::updateGeometries();
    // The headers have just been placed around the cells; the corner goes
    // where they meet.
    const QRect top = horizontalHeader()->geometry();
    const QRect left = verticalHeader()->geometry();
    // The corner takes the vertical header's x and width and the horizontal header's y and height.
    m_corner->setGeometry(left.left(), top.top(), left.width(), top.height());
    // Raising keeps the corner above the headers, which would otherwise paint over it.
    m_corner->raise();
}

void StringGrid::setPopupMenu(QMenu* menu) {
    // The QPointer becomes null if the menu is deleted, so showPopupMenu then does nothing.
    m_popupMenu = menu;
}

QMenu* StringGrid::popupMenu() const {
    return m_popupMenu;
}

void StringGrid::showPopupMenu(const QPoint& globalPos) {
    if (m_popupMenu)
        m_popupMenu->popup(globalPos);
}

// With no menu the event is ignored and goes on to the parent widget.
void StringGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_popupMenu) {
        event->ignore();
        return;
    }
    showPopupMenu(event->globalPos());
    event->accept();
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
    // Copy is handled before the base class sees the key.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void StringGrid::copySelection() const {
    const QRect range = selectedRange();
    // A null range (no selection and no current non-fixed cell) leaves the clipboard as it was.
    if (!range.isNull())
        QGuiApplication::clipboard()->setText(m_model->rangeText(range));
}

// The selection may come as several ranges; their bounding rectangle is taken and clipped to the
// non-fixed block. For example, ranges at columns 2–3, row 4 and column 5, rows 6–7 give columns
// 2–5, rows 4–7.
QRect StringGrid::selectedRange() const {
    const QRect cells(m_model->fixedCols(), m_model->fixedRows(), m_model->colCount() - m_model->fixedCols(),
                      m_model->rowCount() - m_model->fixedRows());
    QRect range;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& part : selection)
        range |= QRect(QPoint(part.left(), part.top()), QPoint(part.right(), part.bottom()));
    range &= cells;
    if (range.isEmpty()) {
        const QModelIndex current = currentIndex();
        if (!current.isValid() || !cells.contains(current.column(), current.row()))
            return QRect();
        range = QRect(current.column(), current.row(), 1, 1);
    }
    return range;
}

void StringGrid::selectRange(const QRect& range) {
    const QRect cells(m_model->fixedCols(), m_model->fixedRows(), m_model->colCount() - m_model->fixedCols(),
                      m_model->rowCount() - m_model->fixedRows());
    const QRect clipped = range & cells;
    if (clipped.isEmpty()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex topLeft = m_model->index(clipped.top(), clipped.left());
    // NoUpdate moves the current cell without touching the selection, which ClearAndSelect then
    // replaces.
    selectionModel()->setCurrentIndex(topLeft, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(topLeft, m_model->index(clipped.bottom(), clipped.right())),
                             QItemSelectionModel::ClearAndSelect);
}

// The bracket makes the whole fill cost one dataChanged.
void ShowTitledRows(StringGrid* grid, const QStringList& titles, const std::vector<QStringList>& rows,
                    const QList<int>& widths) {
    grid->beginUpdate();
    grid->clear();
    grid->setColCount(int(titles.size()));
    grid->setRowCount(1 + int(rows.size()));
    // With no lines the title row is not fixed, so it shows as ordinary cells.
    grid->setFixedRows(rows.empty() ? 0 : 1);
    grid->setFixedCols(0);
    for (int c = 0; c < titles.size(); ++c) {
        grid->setCell(c, 0, titles[c]);
        if (!widths.isEmpty())
            grid->setColWidth(c, widths.value(c, widths.last()));
    }
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < titles.size(); ++c)
            grid->setCell(c, 1 + int(r), rows[r][c]);
    grid->endUpdate();
}
