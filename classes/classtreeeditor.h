#pragma once
// The four editing commands of a classification tree: add a top-level node,
// add a child, rename, delete. Each asks through the prompts, writes its one
// statement and changes the tree only as far as the database did.

#include "classes/classforest.h"

struct BoundSql;
class ClassTree;
class QTreeWidgetItem;

class ClassTreeEditor {
public:
    ClassTreeEditor(ClassTree* tree, ClassTable table);

    void addRoot();
    void addChild();
    void renameSelected();
    void deleteSelected();

    // Names are kept to this many GBK bytes.
    static constexpr int NameBytes = 30;

private:
    QString askName(const QString& prompt, const QString& current) const;
    // Writes record with the next code under its parent and shows it under
    // parent (null: the top level); false, after saying so, when it failed.
    bool insertNode(QTreeWidgetItem* parent, ClassRecord& record) const;
    // Runs the statement; false, after saying so, when it failed.
    bool execute(const BoundSql& statement) const;

    ClassTree* m_tree;
    ClassTable m_table;
};
