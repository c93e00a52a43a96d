/*
 * Carries out the editing commands on a classification tree against the database. Adding asks for
 * a name, and adding a child first checks the selected node's depth; renaming and deleting act on
 * the selected node. Each command writes to the database through the data module and, only once
 * that write succeeded, announces the changed table and changes the tree to match. Inserts go
 * through InsertClassNode, renames through RenameClassNode and deletes through a bound statement
 * run by execute. A failure is shown as a message and leaves the tree as it was.
 */
#include "classes/classtreeeditor.h"

#include "classes/classcodes.h"
#include "classes/classtree.h"
#include "common/datachanges.h"
#include "common/helpers.h"
#include "common/prompts.h"
#include "data/datamodule.h"
#include "data/dataset.h"

namespace {
const QString ReadError = QStringLiteral("读取数据出现错误。");
} // namespace

ClassTreeEditor::ClassTreeEditor(ClassTree* tree, ClassTable table)
    : m_tree(tree)
    , m_table(table) {}

QString ClassTreeEditor::askName(const QString& prompt, const QString& current) const {
    // A typed name is kept to the limit; the current name, answered unchanged
    // or by cancelling, stays whole even when it is longer.
    const QString answer = InputBox(prompt, prompt, current);
    // Example: answering the current name unchanged returns it whole, even past NameBytes; any
    // other answer is cut by GbkLeft to NameBytes (30) GBK bytes.
    return answer == current ? answer : GbkLeft(answer, NameBytes);
}

bool ClassTreeEditor::insertNode(QTreeWidgetItem* parent, ClassRecord& record) const {
    // record is non-const so the insert can set the new code on it, and addNode then shows the
    // record with that code.
    switch (InsertClassNode(*DM, m_table, record)) {
    case NextCodeResult::Ok:
        DataChanges::announce(InfoOf(m_table).table);
        m_tree->addNode(parent, record);
        return true;
    case NextCodeResult::QueryFailed:
        ShowMessage(ReadFailureText(ReadError, *DM));
        return false;
    case NextCodeResult::GroupsExhausted:
        // GroupsExhausted means no free number is left under this parent; the message gives the
        // limit as 9999.
        ShowMessage(QStringLiteral("该分类下的编号已经用完（最多9999个），不能再添加！"));
        return false;
    }
    // Reached only for a result value outside the three cases above.
    return false;
}

bool ClassTreeEditor::execute(const BoundSql& statement) const {
    TCommand command(*DM);
    command.setCommandText(statement);
    try {
        command.execute();
        return true;
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, ReadError));
        return false;
    }
}

void ClassTreeEditor::addRoot() {
    const QString name = askName(InfoOf(m_table).rootPrompt, QString());
    if (name.isEmpty())
        return;
    ClassRecord record;
    record.name = name;
    insertNode(nullptr, record);
}

void ClassTreeEditor::addChild() {
    QTreeWidgetItem* parent = m_tree->selectedNode();
    if (!parent)
        return;
    const ClassRecord parentRecord = ClassTree::recordOf(parent);
    const ClassTableInfo& info = InfoOf(m_table);
    // A parent deeper than maxParentLevel cannot take a child, so the depth message is shown
    // before any name is asked.
    if (parentRecord.level > info.maxParentLevel) {
        ShowMessage(info.depthMessage);
        return;
    }
    const QString name = askName(info.childPrompt, QString());
    if (name.isEmpty())
        return;
    ClassRecord record;
    record.parentCode = parentRecord.code;
    record.name = name;
    record.level = parentRecord.level + 1;
    // The parent is opened only after a successful insert, so that the new child is visible.
    if (insertNode(parent, record))
        parent->setExpanded(true);
}

void ClassTreeEditor::renameSelected() {
    QTreeWidgetItem* node = m_tree->selectedNode();
    if (!node)
        return;
    // Cancelling the input box answers the current name, which is written unchanged.
    const QString name = askName(InfoOf(m_table).renamePrompt, node->text(0));
    if (name.isEmpty())
        return;
    // A node another user renamed or deleted meanwhile is not renamed over it.
    try {
        // The name shown in the tree is passed along with the code as the name expected in the
        // database; on failure the tree keeps its old text.
        RenameClassNode(*DM, m_table, ClassTree::recordOf(node).code, node->text(0), name);
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, ReadError));
        return;
    }
    DataChanges::announce(InfoOf(m_table).table);
    node->setText(0, name);
}

void ClassTreeEditor::deleteSelected() {
    QTreeWidgetItem* node = m_tree->selectedNode();
    if (!node)
        return;
    // The child count is read from the tree, so only a leaf node can be deleted.
    if (node->childCount() > 0) {
        ShowMessage(QStringLiteral("指定分类下有子分类，不能直接删除！请先删除子分类！"));
        return;
    }
    if (!AskDestructive(QStringLiteral("您确认删除吗？\n") + InfoOf(m_table).nodeKind + QStringLiteral("：") +
                        NodePath(node).chopped(1)))
        return;
    if (!execute(DeleteClassStatement(m_table, ClassTree::recordOf(node).code)))
        return;
    DataChanges::announce(InfoOf(m_table).table);
    m_tree->removeNode(node);
}
