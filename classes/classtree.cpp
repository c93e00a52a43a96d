/*
 * Shows a ClassForest in a one-column tree widget. It keeps m_byCode, which maps each code to
 * every item carrying it. loadClassTable and loadDepartmentsWithEmployees read a forest and pass
 * it to showForest, which rebuilds the items, the index and the expansion state. addNode and
 * removeNode keep the index in step with later edits. Each item holds its ClassRecord under
 * RecordRole, read back by recordOf, and caches a pinyin sort key. Expanded codes are saved to the
 * settings on each expand or collapse and restored after each rebuild, and at most one node is
 * selected.
 */
#include "classes/classtree.h"

#include "common/appearance.h"
#include "common/prompts.h"
#include "common/usersettings.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/dbengine.h"

#include <QApplication>
#include <QCollator>
#include <QCollatorSortKey>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidgetItemIterator>
#include <algorithm>

namespace {

constexpr int RecordRole = Qt::UserRole + 1;

// A node whose siblings are ordered by name as a Chinese reader expects.
class ClassItem : public QTreeWidgetItem {
public:
    ClassItem(const ClassRecord& record, bool topLevel)
        : m_key(PinyinCollator().sortKey(record.name)) {
        setText(0, record.name);
        setData(0, RecordRole, QVariant::fromValue(record));
        // An employee record (id >= 0) gets the person glyph; otherwise top-level nodes get the
        // class glyph and the rest get the dot.
        setIcon(0, record.id >= 0 ? employeeIcon() : topLevel ? classIcons().first : classIcons().second);
    }

    void setData(int column, int role, const QVariant& value) override {
        // Only column 0's display text changes the key, so a renamed item sorts by its new name.
        if (column == 0 && role == Qt::DisplayRole)
            m_key = PinyinCollator().sortKey(value.toString());
        QTreeWidgetItem::setData(column, role, value);
    }

    bool operator<(const QTreeWidgetItem& other) const override {
        // The static_cast relies on every item in the tree being a ClassItem, as showForest and
        // addNode create them.
        return m_key.compare(static_cast<const ClassItem&>(other).m_key) < 0;
    }

    static const std::pair<QIcon, QIcon>& classIcons() {
        // The icons are built on first use and shared by all items.
        static const std::pair<QIcon, QIcon> icons{GlyphIcon(QStringLiteral("类"), QColor(0x2f, 0x6f, 0xa8)),
                                                   GlyphIcon(QStringLiteral("·"), QColor(0x5b, 0x8c, 0x5a))};
        return icons;
    }

    static const QIcon& employeeIcon() {
        static const QIcon icon = GlyphIcon(QStringLiteral("人"), QColor(0xa8, 0x6a, 0x2f));
        return icon;
    }

private:
    QCollatorSortKey m_key;
};

} // namespace

ClassTree::ClassTree(QWidget* parent)
    : QTreeWidget(parent) {
    setObjectName(QStringLiteral("classTree"));
    setColumnCount(1);
    header()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true); // hot tracking
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    // A negative delay turns off expanding a node while something is dragged over it.
    setAutoExpandDelay(-1);
    // A click or double-click reports the node.
    connect(this, &QTreeWidget::itemExpanded, this, &ClassTree::saveExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &ClassTree::saveExpanded);
    connect(this, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node) { Q_EMIT nodeClicked(node); });
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* node) { Q_EMIT nodeDoubleClicked(node); });
    connect(this, &QTreeWidget::itemSelectionChanged, this,
            [this] { Q_EMIT currentNodeChanged(selectedNode()); });
    // Keep the selection visible without focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

bool ClassTree::readForest(ClassTable table, ClassForest::Linking linking, ClassForest& forest) {
    QVector<ClassRecord> rows;
    // A failed read shows the message and returns before showForest, so the view keeps what it
    // showed.
    if (!ReadClassRows(*DM, table, rows)) {
        ShowMessage(ReadFailureText(QStringLiteral("读取数据出现错误。"), *DM));
        return false;
    }
    forest.build(rows, linking);
    return true;
}

bool ClassTree::loadClassTable(ClassTable table, ClassForest::Linking linking) {
    ClassForest forest;
    if (!readForest(table, linking, forest))
        return false;
    showForest(forest);
    return true;
}

bool ClassTree::loadDepartmentsWithEmployees(EmployeeScope scope) {
    ClassForest forest;
    if (!readForest(ClassTable::Departments, ClassForest::Linking::Linked, forest))
        return false;
    // Departments are sorted within the forest before employees are added, and the view is not
    // sorted afterwards. This keeps each department's employees after its sub-departments in ID
    // order instead of mixing them in by name.
    forest.sortByName();
    if (!AddEmployees(*DM, forest, scope)) {
        ShowMessage(ReadFailureText(QStringLiteral("读取数据出现错误。"), *DM));
        return false;
    }
    showForest(forest, NodeOrder::AsInForest);
    return true;
}

void ClassTree::showForest(const ClassForest& forest, NodeOrder order) {
    // Sorting is off while the items are replaced, so the inserts are not sorted one by one.
    setSortingEnabled(false);
    clear();
    m_byCode.clear();
    // Built detached from the view, then inserted at once.
    // Parents before their children, siblings in the forest's order.
    QVector<QTreeWidgetItem*> items(forest.size(), nullptr);
    QList<QTreeWidgetItem*> tops;
    // depthFirst gives each parent before its children, so items[node.parent] already exists when
    // a child is attached.
    for (int n : forest.depthFirst()) {
        const ClassForest::Node& node = forest.node(n);
        // topLevel comes from the stored level, not from the item's position in the tree.
        auto* item = new ClassItem(node.data, node.data.level == 0);
        items[n] = item;
        m_byCode[node.data.code].append(item);
        if (node.parent >= 0)
            items[node.parent]->addChild(item);
        else
            tops.append(item);
    }
    addTopLevelItems(tops);
    if (order == NodeOrder::ByName) {
        // With sorting on, the view also keeps nodes added or renamed later in name order.
        setSortingEnabled(true);
        sortItems(0, Qt::AscendingOrder);
    }
    // This runs last, once every item exists, so each saved code can find its node.
    restoreExpanded();
}

void ClassTree::saveExpanded() const {
    // setExpanded in restoreExpanded emits itemExpanded. Without this flag, each of those signals
    // would save a partial set over the stored one.
    if (m_restoringExpanded)
        return;
    QStringList codes;
    for (auto it = m_byCode.cbegin(); it != m_byCode.cend(); ++it) {
        for (const QTreeWidgetItem* node : it.value()) {
            // A code counts once when any of its nodes is expanded and has children. Sorting makes
            // the stored list independent of hash order.
            if (node->isExpanded() && node->childCount() > 0) {
                codes.append(it.key());
                break;
            }
        }
    }
    codes.sort();
    SaveSetting(SettingsKey(this, QStringLiteral("expanded")), codes);
}

void ClassTree::restoreExpanded() {
    m_restoringExpanded = true;
    const QStringList codes = LoadSetting(SettingsKey(this, QStringLiteral("expanded"))).toStringList();
    for (const QString& code : codes) {
        // findNode picks the first node of each code, so only that node is expanded. Codes that no
        // longer exist are skipped.
        if (QTreeWidgetItem* node = findNode(code))
            node->setExpanded(true);
    }
    m_restoringExpanded = false;
}

void ClassTree::index(QTreeWidgetItem* node) {
    m_byCode[recordOf(node).code].append(node);
}

void ClassTree::unindex(QTreeWidgetItem* node) {
    // Children are unindexed first, because deleting an item deletes its children too. A code
    // whose list becomes empty is removed from the map.
    for (int i = 0; i < node->childCount(); ++i)
        unindex(node->child(i));
    auto it = m_byCode.find(recordOf(node).code);
    if (it != m_byCode.end()) {
        it->removeAll(node);
        if (it->isEmpty())
            m_byCode.erase(it);
    }
}

QTreeWidgetItem* ClassTree::findNode(const QString& code) const {
    const auto it = m_byCode.constFind(code);
    if (it == m_byCode.constEnd() || it->isEmpty())
        return nullptr;
    if (it->size() == 1)
        return it->constFirst();
    // Several nodes carry the code: the first in tree order (collapsed branches included).
    auto path = [](const QTreeWidgetItem* n) {
        QVector<int> p;
        for (; n; n = n->parent())
            p.prepend(n->parent() ? n->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(n))
                                  : n->treeWidget()->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(n)));
        return p;
    };
    QTreeWidgetItem* first = it->constFirst();
    QVector<int> firstPath = path(first);
    for (qsizetype i = 1; i < it->size(); ++i) {
        const QVector<int> p = path(it->at(i));
        if (p < firstPath) {
            first = it->at(i);
            firstPath = p;
        }
    }
    return first;
}

QTreeWidgetItem* ClassTree::findCodeOrName(const QString& text) const {
    if (text.isEmpty())
        return nullptr;
    if (QTreeWidgetItem* node = findNode(text))
        return node;
    // If no code matches, every item is walked in preorder, collapsed ones included, and the first
    // exact name wins.
    for (QTreeWidgetItemIterator it(const_cast<ClassTree*>(this)); *it; ++it) {
        if ((*it)->text(0) == text)
            return *it;
    }
    return nullptr;
}

QTreeWidgetItem* ClassTree::addNode(QTreeWidgetItem* parent, const ClassRecord& record) {
    auto* item = new ClassItem(record, parent == nullptr);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    index(item);
    return item;
}

void ClassTree::removeNode(QTreeWidgetItem* node) {
    // Unindexing must come before delete, because it reads each item's record.
    unindex(node);
    delete node;
    // The node that took the removed one's place as the current node is selected.
    if (!selectedNode() && currentItem())
        currentItem()->setSelected(true);
}

void ClassTree::focusInEvent(QFocusEvent* event) {
    // Focus alone marks no node: the first arrow key then selects the first node.
    const bool hadCurrent = currentIndex().isValid();
    QTreeWidget::focusInEvent(event);
    if (!hadCurrent && !selectedNode())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void ClassTree::keyPressEvent(QKeyEvent* event) {
    // nodeEntered is emitted first, and the base class still receives the key.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && selectedNode())
        Q_EMIT nodeEntered(selectedNode());
    QTreeWidget::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags ClassTree::selectionCommand(const QModelIndex& index,
                                                                const QEvent* event) const {
    // Empty space selects nothing and a Ctrl+click or Ctrl+Space never deselects:
    // the selected node changes only to another node.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    // A mouse release changes nothing, so only the press selects.
    if (event && event->type() == QEvent::MouseButtonRelease)
        return QItemSelectionModel::NoUpdate;
    // Modifiers are ignored. Any other event, including setCurrentItem's null event, clears the
    // selection and selects the one row, which is how selectNode and selectFirst select.
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

ClassRecord ClassTree::recordOf(const QTreeWidgetItem* node) {
    // A null node gives the default record: id -1, empty code and name, level 0.
    return node ? node->data(0, RecordRole).value<ClassRecord>() : ClassRecord{};
}

QTreeWidgetItem* ClassTree::selectedNode() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // Single selection allows at most one item, so the first is the selected node.
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

void ClassTree::selectFirst() {
    if (topLevelItemCount() > 0)
        setCurrentItem(topLevelItem(0));
}

void ClassTree::selectNode(QTreeWidgetItem* node) {
    if (!node) {
        selectFirst();
        return;
    }
    // Ancestors are expanded so the node is visible before it becomes current and is scrolled to.
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        p->setExpanded(true);
    setCurrentItem(node);
    scrollToItem(node);
}

void ClassTree::keyboardSearch(const QString& search) {
    if (search.isEmpty())
        return;
    // A key typed after a pause starts a new search, from the node after the
    // selected one (so that the same letter steps through its matches); a
    // key that lengthens the text searches from the selected node on.
    const bool fresh =
        !m_sinceTyped.isValid() || m_sinceTyped.elapsed() > QApplication::keyboardInputInterval();
    m_typed = fresh ? search : m_typed + search;
    m_sinceTyped.start();
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        nodes.append(*it);
    if (nodes.isEmpty())
        return;
    // With nothing selected, indexOf gives -1, clamped to 0. The search then begins at the first
    // item even when it is fresh.
    const qsizetype current = std::max<qsizetype>(0, nodes.indexOf(selectedNode()));
    // Example: typing z, pausing, then z again finds the first z match after the selected node,
    // then the next one. Typing zh quickly searches for zh from the node the z chose, which may
    // itself match.
    const qsizetype start = fresh && selectedNode() ? current + 1 : current;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        // The modulo wraps the index, so each item is tried once, the last being the one just
        // before the start.
        QTreeWidgetItem* node = nodes.at((start + i) % nodes.size());
        // A node matches when its name starts with the typed text, ignoring case, or its code
        // starts with the text exactly.
        if (node->text(0).startsWith(m_typed, Qt::CaseInsensitive) ||
            recordOf(node).code.startsWith(m_typed)) {
            selectNode(node);
            return;
        }
    }
}
