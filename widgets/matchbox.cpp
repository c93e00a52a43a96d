/*
 * MatchBox is a line edit with a frameless list window of matches under it. Typing calls m_matcher
 * through showMatches, which either takes one key at once or fills the list and m_keys; list rows
 * and m_keys line up index for index. Arrow keys move the current row. Enter, clicks and leaving
 * the box end in choose, which hides the list and emits matchChosen with the key. Esc, or text
 * that differs from the choice, ends in showChoice, which restores the last chosen text kept in
 * m_choice.
 */
#include "widgets/matchbox.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>

namespace {

constexpr int VisibleRows = 10;
constexpr int ColumnGap = 16;

} // namespace

MatchBox::MatchBox(QWidget* parent)
    : QLineEdit(parent)
    , m_list(new QTreeWidget(this)) {
    // A window that never takes the focus: the typing stays in the box.
    m_list->setObjectName(QStringLiteral("matchList"));
    // A top-level window is not clipped by the box's parents; placeList positions it in screen
    // coordinates.
    m_list->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    m_list->setAttribute(Qt::WA_ShowWithoutActivating);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderHidden(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->header()->setStretchLastSection(true);
    m_list->setFrameShape(QFrame::Box);
    m_list->setLineWidth(1);
    m_list->hide();
    // textEdited fires only on user edits, so setText in showChoice does not reopen the list.
    connect(this, &QLineEdit::textEdited, this, &MatchBox::showMatches);
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { choose(m_list->indexOfTopLevelItem(item)); });
}

void MatchBox::showChoice(const QString& text) {
    m_choice = text;
    hideList();
    setText(text);
}

bool MatchBox::isMatchListShown() const {
    return m_list->isVisible();
}

void MatchBox::showMatches(const QString& typed) {
    // Blank text, or no matcher, asks nothing and hides the list.
    const Matches matches = m_matcher && !typed.trimmed().isEmpty() ? m_matcher(typed) : Matches{};
    if (matches.takenAtOnce >= 0) {
        // A single key lets choose(0) take it without showing the list.
        m_keys = {matches.takenAtOnce};
        choose(0);
        return;
    }
    m_list->clear();
    m_keys = matches.keys;
    if (matches.rows.isEmpty()) {
        m_list->hide();
        return;
    }
    int columns = 0;
    for (const QStringList& row : matches.rows)
        columns = std::max(columns, int(row.size()));
    m_list->setColumnCount(columns);
    for (const QStringList& row : matches.rows)
        m_list->addTopLevelItem(new QTreeWidgetItem(row));
    // The first row is current, so Enter takes the top match at once.
    m_list->setCurrentItem(m_list->topLevelItem(0));
    placeList();
}

void MatchBox::placeList() {
    // At most ten rows high. E.g. 25 matches give ten rows plus room for the scroll bar added
    // below.
    const int rows = std::min(m_list->topLevelItemCount(), VisibleRows);
    const int rowHeight = m_list->sizeHintForRow(0);
    const int frame = 2 * m_list->frameWidth();
    // Every column as wide as its widest text, with room between the columns.
    int width = frame;
    for (int c = 0; c < m_list->columnCount(); ++c) {
        m_list->resizeColumnToContents(c);
        m_list->setColumnWidth(c, m_list->columnWidth(c) + ColumnGap);
        width += m_list->columnWidth(c);
    }
    if (m_list->topLevelItemCount() > VisibleRows)
        width += m_list->verticalScrollBar()->sizeHint().width();
    QPoint at = mapToGlobal(QPoint(0, height()));
    QSize size(std::max(width, this->width()), rows * rowHeight + frame);
    // Kept on the screen: above the box when there is no room below it.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        size.setWidth(std::min(size.width(), area.width()));
        // The right edge stays inside the screen. E.g. area 0..1919 and width 500 allow x up to
        // 1420.
        at.setX(std::clamp(at.x(), area.left(), area.right() + 1 - size.width()));
        if (at.y() + size.height() > area.bottom() + 1)
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
    }
    m_list->setGeometry(QRect(at, size));
    m_list->show();
    m_list->raise();
}

void MatchBox::hideList() {
    m_list->hide();
    m_list->clear();
    m_keys.clear();
}

void MatchBox::choose(int row) {
    // Also ignores -1 from a list with no current row.
    if (row < 0 || row >= m_keys.size())
        return;
    const int key = m_keys[row];
    hideList();
    // The handler shows the chosen text through showChoice.
    emit matchChosen(key);
}

bool MatchBox::event(QEvent* event) {
    // While the list is shown, Esc closes it, not the dialog.
    if (event->type() == QEvent::ShortcutOverride && isMatchListShown()) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Accepting the override makes Esc arrive as a key press, where keyPressEvent handles
            // it.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void MatchBox::keyPressEvent(QKeyEvent* event) {
    // Alt and Ctrl combinations, and keys not handled here such as Left and Right, go to the line
    // edit.
    if (isMatchListShown() && !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
        const int rows = m_list->topLevelItemCount();
        const int current = m_list->indexOfTopLevelItem(m_list->currentItem());
        int next = -1;
        switch (event->key()) {
        case Qt::Key_Down:
            // Moves stop at the ends. E.g. with 5 rows, Down from row 4 stays at 4; with 25 rows,
            // PageDown from row 3 goes to 13.
            next = std::min(current + 1, rows - 1);
            break;
        case Qt::Key_Up:
            next = std::max(current - 1, 0);
            break;
        case Qt::Key_PageDown:
            next = std::min(current + VisibleRows, rows - 1);
            break;
        case Qt::Key_PageUp:
            next = std::max(current - VisibleRows, 0);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            choose(current);
            return;
        case Qt::Key_Escape:
            // Hides the list and brings back the last chosen text.
            showChoice(m_choice);
            return;
        default:
            break;
        }
        if (next >= 0) {
            m_list->setCurrentItem(m_list->topLevelItem(next));
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void MatchBox::focusOutEvent(QFocusEvent* event) {
    // Leaving the box for another box takes the match picked in the list;
    // another window in front (a picker) leaves the typing as it is.
    const bool away =
        event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    if (!away)
        settle();
    // The list is hidden whichever way the focus left.
    m_list->hide();
    QLineEdit::focusOutEvent(event);
}

void MatchBox::settle() {
    if (isMatchListShown()) {
        choose(m_list->indexOfTopLevelItem(m_list->currentItem()));
    } else if (text().isEmpty() && !m_choice.isEmpty()) {
        m_choice.clear();
        emit choiceCleared();
    } else if (text() != m_choice) {
        showChoice(m_choice);
    }
}
