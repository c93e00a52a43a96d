#pragma once
// The tree view of a classification, used by every window that shows
// departments or expense categories: read-only labels, the selection visible
// without focus, nodes expanding only on Right, + or a click on their arrow (never
// on being selected, so that the same key always lands on the same node), typing
// jumping to the next node whose name or code starts with what was typed
// (collapsed branches included), hot tracking, image 0 for
// top-level nodes and image 1 below (image 2 for employee nodes, whose record
// carries an ID), every level in name order unless the forest shown comes in
// its own order. Once a node is selected the tree keeps one: a click on empty
// space or a Ctrl+click leaves the selection as it is. The selected node is
// reported whatever moved it, mouse or keyboard (currentNodeChanged).

#include "classes/classforest.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTreeWidget>

class ClassTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit ClassTree(QWidget* parent = nullptr);

    // Loads the table (linked or two-level); false when it could not be read,
    // after showing "读取数据出现错误。".
    bool loadClassTable(ClassTable table, ClassForest::Linking linking);
    // Loads the departments (linked, sorted by name) with the employees of each
    // department as its last children, after its sub-departments; the same
    // failure as loadClassTable, and the same when the employees cannot be read.
    bool loadDepartmentsWithEmployees(EmployeeScope scope = EmployeeScope::All);
    enum class NodeOrder {
        ByName,     // every level sorted by name, and kept sorted
        AsInForest, // the forest's own order, kept as it is
    };
    // Shows a built forest (the tree is emptied first).
    void showForest(const ClassForest& forest, NodeOrder order = NodeOrder::ByName);

    // The first node in tree order whose code equals code, nullptr if none.
    QTreeWidgetItem* findNode(const QString& code) const;
    // Adds a node as the last child of parent (nullptr: top level).
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const ClassRecord& record);
    void removeNode(QTreeWidgetItem* node);

    // The node whose code is text, or else the first in tree order named text;
    // nullptr if none (or text is empty).
    QTreeWidgetItem* findCodeOrName(const QString& text) const;

    static ClassRecord recordOf(const QTreeWidgetItem* node);
    QTreeWidgetItem* selectedNode() const;
    void selectFirst();
    // Selects node and makes it visible, its branch opened; the first node
    // when node is null.
    void selectNode(QTreeWidgetItem* node);

    // Type-ahead: what was typed within the keyboard input interval, matched
    // against the start of every node's name (case-insensitively) or code.
    void keyboardSearch(const QString& search) override;

Q_SIGNALS:
    // A mouse click or double-click on a node.
    void nodeClicked(QTreeWidgetItem* node);
    void nodeDoubleClicked(QTreeWidgetItem* node);
    // Enter pressed on the selected node.
    void nodeEntered(QTreeWidgetItem* node);
    // The selected node changed (nullptr: the tree has no node selected any more,
    // as when it was emptied).
    void currentNodeChanged(QTreeWidgetItem* node);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    // Reads and builds a classification; false after showing the failure.
    static bool readForest(ClassTable table, ClassForest::Linking linking, ClassForest& forest);
    void index(QTreeWidgetItem* node);
    void unindex(QTreeWidgetItem* node);
    // The expanded nodes are remembered for the user, by code, and expanded
    // again when the tree is next shown.
    void saveExpanded() const;
    void restoreExpanded();

    QHash<QString, QVector<QTreeWidgetItem*>> m_byCode;
    bool m_restoringExpanded = false;
    QString m_typed;
    QElapsedTimer m_sinceTyped;
};
