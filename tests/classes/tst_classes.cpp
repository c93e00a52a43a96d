// Classification codes, loading a classification into a tree, the tree's keys,
// the four editing commands, the department picker and the department/employee
// picker.

#include "classes/classcodes.h"
#include "classes/classpickerdialog.h"
#include "classes/classtree.h"
#include "classes/classtreeeditor.h"
#include "classes/employeepickerdialog.h"
#include "common/openwindow.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "support/modalscript.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

namespace {

// The parent code is the code without its last four characters, and the level is the number of
// four-character groups minus one: "000100010001" gets parent "00010001" and level 2, while "0001"
// gets an empty parent and level 0.
void AddClass(TestDatabase& db, const QString& table, const QString& code, const QString& name) {
    const QString parent = code.size() > 4 ? code.left(code.size() - 4) : QString();
    // The four-argument arg fills %1 to %4 with text, and the second arg call fills the one marker
    // left, %5, with the level number.
    db.exec(QStringLiteral("Insert into %1 (TypeCode,TypeName,ParTypeCode,nLeveal) Values('%2','%3','%4',%5)")
                .arg(table, code, name, parent)
                .arg(code.size() / 4 - 1));
}

// The tree as indented lines "name" with two blanks per level, in display order.
QStringList Outline(const QTreeWidget& tree) {
    QStringList lines;
    // The walk is a std::function rather than a plain lambda so that it can call itself through
    // the captured reference.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* node, int depth) {
        lines.append(QString(depth * 2, u' ') + node->text(0));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i), 0);
    return lines;
}

// 总部 > 销售部 > 华东区, 分公司 (shown first by pinyin), IT部 below 分公司.
void Departments(TestDatabase& db) {
    AddClass(db, "TEmpClass", "0001", "总部");
    AddClass(db, "TEmpClass", "00010001", "销售部");
    AddClass(db, "TEmpClass", "000100010001", "华东区");
    AddClass(db, "TEmpClass", "0002", "分公司");
    AddClass(db, "TEmpClass", "00020001", "IT部");
}

// Types text into widget as the keyboard does, one key event per character.
void Type(QWidget* widget, const QString& text) {
    // Each character goes out as a press and a release with key code 0 that carry only the text,
    // so the widget sees typed text rather than navigation keys. sendEvent delivers each event
    // before it returns.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

QString SelectedCode(const ClassTree& tree) {
    // With nothing selected, this passes a null node to recordOf.
    return ClassTree::recordOf(tree.selectedNode()).code;
}

// The node is selected and in sight: every ancestor open, its row in the viewport.
bool ShownSelected(ClassTree& tree, const QString& code) {
    QTreeWidgetItem* node = tree.selectedNode();
    // Returns false when nothing is selected or when the selected node carries a different code.
    if (!node || ClassTree::recordOf(node).code != code)
        return false;
    // A node inside a collapsed branch is selected but cannot be seen, so every ancestor up to the
    // top level must be open.
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) {
        if (!p->isExpanded())
            return false;
    }
    const QRect rect = tree.visualItemRect(node);
    // The row counts as in sight when the centre of its rectangle lies inside the viewport, so a
    // row cut off at the edge can still pass.
    return rect.isValid() && tree.viewport()->rect().contains(rect.center());
}

QString Count(TestDatabase& db, const QString& table) {
    // GetDataBySQL returns the count as text, so callers compare it with strings such as "3".
    return db.dm().GetDataBySQL(QStringLiteral("Select Count(*) from ") + table);
}

} // namespace

class TestClasses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nextClassCode_data();
    void nextClassCode();
    void getMaxNumReadsTheHighestChild();
    void linkedLoadingDropsOrphansAndSortsByPinyin();
    void twoLevelLoading();
    void findNodeGivesTheFirstInTreeOrder();
    void addRootAndChildWriteTheirStatements();
    void addChildStopsAtTheDepthLimit_data();
    void addChildStopsAtTheDepthLimit();
    void failedInsertTakesTheNodeOutAgain();
    void exhaustedGroupsRefuseANewChild();
    void renameAndCancelledRename();
    void deleteAsksAndRefusesParents();
    void pickerChoosesOnlyLeaves();
    void pickerWithoutChoice();
    void treeExpandsOnlyOnRightPlusOrArrow();
    void typeAheadSearchesEveryNode_data();
    void typeAheadSearchesEveryNode();
    void pickerOpensOnTheCurrentDepartment_data();
    void pickerOpensOnTheCurrentDepartment();
    void employeePickerGivesDepartmentAndEmployee();
    void employeePickerOpensOnTheCurrentEmployee();
};

void TestClasses::nextClassCode_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("maxChild");
    QTest::addColumn<QString>("expected");
    // Rows give the parent code, the highest existing child code, and the code expected next. An
    // empty result stands for "no code can be given".
    QTest::newRow("first top-level") << ""
                                     << ""
                                     << "0001";
    QTest::newRow("first child") << "0001"
                                 << ""
                                 << "00010001";
    // The next code comes after the highest child, so the free codes 0001 to 0004 are not filled
    // in: 0005 gives 0006.
    QTest::newRow("after a gap") << ""
                                 << "0005"
                                 << "0006";
    QTest::newRow("number behind the parent") << "00010002"
                                              << "000100020003"
                                              << "000100020004";
    // A child group of 9999 is the last one, so no further child code exists.
    QTest::newRow("groups used up") << "0001"
                                    << "00019999"
                                    << "";
    // A highest child whose last group is not a number gives no code at all.
    QTest::newRow("unreadable") << "0001"
                                << "0001abcd"
                                << "";
}

void TestClasses::nextClassCode() {
    QFETCH(QString, parent);
    QFETCH(QString, maxChild);
    QFETCH(QString, expected);
    QCOMPARE(NextClassCode(parent, maxChild), expected);
}

void TestClasses::getMaxNumReadsTheHighestChild() {
    TestDatabase db;
    QString code;
    // An empty table gives the first top-level code.
    QCOMPARE(ReadNextChildCode(*DM, ClassTable::Departments, QString(), code), NextCodeResult::Ok);
    QCOMPARE(code, QStringLiteral("0001"));
    for (const char* c : {"0001", "0002", "0005", "00050001"})
        AddClass(db, "TEmpClass", c, "部门");
    // The highest top-level code is 0005, so 0006 comes next. 00050001 is a child and does not
    // count at the top level.
    QCOMPARE(ReadNextChildCode(*DM, ClassTable::Departments, QString(), code), NextCodeResult::Ok);
    QCOMPARE(code, QStringLiteral("0006"));
    // Under 0005 the only child is 00050001, so the next child is 00050002.
    QCOMPARE(ReadNextChildCode(*DM, ClassTable::Departments, QStringLiteral("0005"), code),
             NextCodeResult::Ok);
    QCOMPARE(code, QStringLiteral("00050002"));
    // The categories are a table of their own.
    QCOMPARE(ReadNextChildCode(*DM, ClassTable::Categories, QString(), code), NextCodeResult::Ok);
    QCOMPARE(code, QStringLiteral("0001"));
    // Once the connection is closed, the query fails and the output code is cleared rather than
    // left at 0001.
    db.dm().close();
    QCOMPARE(ReadNextChildCode(*DM, ClassTable::Departments, QString(), code), NextCodeResult::QueryFailed);
    QCOMPARE(code, QString());
}

void TestClasses::linkedLoadingDropsOrphansAndSortsByPinyin() {
    TestDatabase db;
    AddClass(db, "TEmpClass", "0001", "总部");
    AddClass(db, "TEmpClass", "00010001", "销售部");
    AddClass(db, "TEmpClass", "00010002", "财务部");
    AddClass(db, "TEmpClass", "000100010001", "华东区");
    AddClass(db, "TEmpClass", "0002", "北京分公司");
    // The parent code 0009 belongs to no row, so this row and its own child below are both
    // orphans.
    db.exec(
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('00090001','孤儿','0009',1)");
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) "
            "Values('000900010001','孤孙','00090001',2)");
    ClassTree tree;
    QVERIFY(tree.loadClassTable(ClassTable::Departments, ClassForest::Linking::Linked));
    // Siblings appear sorted by name, not by code or insertion order: 北京分公司 (0002) comes before 总部
    // (0001), and 财务部 comes before 销售部. Both orphans are missing.
    QCOMPARE(Outline(tree), (QStringList{"北京分公司", "总部", "  财务部", "  销售部", "    华东区"}));
    QCOMPARE(ClassTree::recordOf(tree.findNode("000100010001")).parentCode, QStringLiteral("00010001"));
    // A dropped orphan cannot be found by its code either.
    QVERIFY(!tree.findNode("00090001"));
}

void TestClasses::twoLevelLoading() {
    TestDatabase db;
    // This row's parent 0000 is not a row, and its code sorts before every top-level code.
    db.exec(
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('00000001','无上级','0000',1)");
    AddClass(db, "TEmpClass", "0001", "总部");
    AddClass(db, "TEmpClass", "00010001", "销售部");
    AddClass(db, "TEmpClass", "000100010001", "华东区");
    AddClass(db, "TEmpClass", "0002", "分公司");
    ClassTree tree;
    QVERIFY(tree.loadClassTable(ClassTable::Departments, ClassForest::Linking::TwoLevel));
    // Every lower level under its top-level ancestor; a row before any top-level row stays on top.
    QCOMPARE(Outline(tree), (QStringList{"分公司", "无上级", "总部", "  华东区", "  销售部"}));
}

void TestClasses::findNodeGivesTheFirstInTreeOrder() {
    // An employee node can carry the code of a department (trees that hold both).
    ClassForest forest;
    // Each record gives a number, code, parent code, name and level, in that order. The nodes are
    // addressed by index, and 销售部 is the second record.
    forest.build(
        {{-1, "0001", "", "总部", 0}, {-1, "00010001", "0001", "销售部", 1}, {-1, "0002", "", "分部", 0}},
        ClassForest::Linking::Linked);
    // addNode returns the new node's index. Its code is deliberately the same as the code of the
    // department 销售部.
    const int employee = forest.addNode(forest.findNode("0002"), {7, "00010001", "0002", "张三", 1});
    // Before sorting, the department with index 1 is met first in tree order.
    QCOMPARE(forest.findNode("00010001"), 1);
    forest.sortByName(); // 分部 now comes first, so its employee is first in tree order
    QCOMPARE(forest.findNode("00010001"), employee);
    // An unknown code gives -1, not an index.
    QCOMPARE(forest.findNode("0003"), -1);
    QVector<QString> names;
    // depthFirst yields indices in display order, each node before its children.
    for (int n : forest.depthFirst())
        names.append(forest.node(n).data.name);
    QCOMPARE(names, (QVector<QString>{"分部", "张三", "总部", "销售部"}));
}

void TestClasses::addRootAndChildWriteTheirStatements() {
    TestDatabase db;
    AddClass(db, "TEmpClass", "0001", "总部");
    AddClass(db, "TEmpClass", "0002", "分部");
    ClassTree tree;
    QVERIFY(tree.loadClassTable(ClassTable::Departments, ClassForest::Linking::Linked));
    ClassTreeEditor editor(&tree, ClassTable::Departments);
    {
        // The script answers each prompt in turn and checks its caption. The third field of
        // expectInput says whether the dialog was accepted.
        PromptScript prompts;
        prompts.expectInput("输入部门主分类名称", "销售部")
            .expectInput("输入部门主分类名称", "", true) // an empty answer stops
            .expectInput("输入部门主分类名称", "ignored", false);
        editor.addRoot();
        editor.addRoot();
        editor.addRoot();
        QCOMPARE(prompts.seen().constFirst().caption, QStringLiteral("输入部门主分类名称"));
    }
    // The new top-level row gets 0003 after 0001 and 0002, with an empty parent and level 0, which
    // is why two bars appear side by side.
    QCOMPARE(db.dm().GetDataBySQL(
                 "Select TypeName||'|'||ParTypeCode||'|'||nLeveal from TEmpClass where TypeCode='0003'"),
             QStringLiteral("销售部||0"));
    QCOMPARE(Count(db, "TEmpClass"), QStringLiteral("3"));

    tree.setCurrentItem(tree.findNode("0003"));
    // The typed text is longName plus "c", but the stored name below equals longName: the
    // character past the limit is dropped instead of the entry being refused.
    const QString longName = QString(14, u'长') + QStringLiteral("ab"); // 30 bytes fit, the 31st does not
    {
        PromptScript prompts;
        // A name with an apostrophe must reach the table intact.
        prompts.expectInput("输入下级部门分类名称", "O'Neil 华东区")
            .expectInput("输入下级部门分类名称", longName + "c");
        editor.addChild();
        editor.addChild();
    }
    QCOMPARE(db.dm().GetDataBySQL("Select TypeName from TEmpClass where TypeCode='00030001'"),
             QStringLiteral("O'Neil 华东区"));
    QCOMPARE(db.dm().GetDataBySQL("Select TypeName from TEmpClass where TypeCode='00030002'"), longName);
    // A child of a top-level row is stored with level 1.
    QCOMPARE(db.dm().GetDataBySQL("Select nLeveal from TEmpClass where TypeCode='00030002'"),
             QStringLiteral("1"));
    QCOMPARE(tree.selectedNode(), tree.findNode("0003")); // the selection stays on the parent
    // The parent is opened so that its new children are visible.
    QVERIFY(tree.findNode("0003")->isExpanded());
    QCOMPARE(tree.findNode("00030001")->parent(), tree.findNode("0003"));
}

void TestClasses::addChildStopsAtTheDepthLimit_data() {
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("deepest");
    QTest::addColumn<QString>("message");
    // The deepest code has five four-character groups for departments and four for categories,
    // which is each table's limit.
    QTest::newRow("departments: five levels") << int(ClassTable::Departments) << "00010001000100010001"
                                              << "最多支持5级分类！";
    QTest::newRow("categories: four levels") << int(ClassTable::Categories) << "0001000100010001"
                                             << "最多支持四级分类！";
}

void TestClasses::addChildStopsAtTheDepthLimit() {
    QFETCH(int, table);
    QFETCH(QString, deepest);
    QFETCH(QString, message);
    TestDatabase db;
    const auto kind = ClassTable(table);
    // Adds every prefix of the deepest code, one per level. For "0001000100010001" these are 0001,
    // 00010001, 000100010001 and the full code, named 级1 to 级4.
    for (int length = 4; length <= deepest.size(); length += 4)
        AddClass(db, InfoOf(kind).table, deepest.left(length), QStringLiteral("级%1").arg(length / 4));
    ClassTree tree;
    QVERIFY(tree.loadClassTable(kind, ClassForest::Linking::Linked));
    ClassTreeEditor editor(&tree, kind);
    PromptScript prompts;
    tree.setCurrentItem(tree.findNode(deepest.left(deepest.size() - 4))); // one above the deepest: allowed
    prompts.expectInput(InfoOf(kind).childPrompt, "新");
    editor.addChild();
    tree.setCurrentItem(tree.findNode(deepest));
    // At the deepest level no name is asked for; only the limit message appears.
    prompts.expectMessage(message);
    editor.addChild();
}

void TestClasses::failedInsertTakesTheNodeOutAgain() {
    TestDatabase db;
    // A stray row holds the code 0001 without being a top-level row: the insert is refused.
    db.exec("Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','错行','9999',1)");
    ClassTree tree;
    QVERIFY(tree.loadClassTable(ClassTable::Categories, ClassForest::Linking::Linked));
    ClassTreeEditor editor(&tree, ClassTable::Categories);
    PromptScript prompts;
    // The insert fails after the name is typed. The error message follows, and the node that was
    // added for the name must go again.
    prompts.expectInput("输入费用主分类名称", "管理费用").expectMessage("读取数据出现错误。");
    editor.addRoot();
    QCOMPARE(tree.topLevelItemCount(), 0);
    QVERIFY(!tree.findNode("0001"));
}

void TestClasses::exhaustedGroupsRefuseANewChild() {
    TestDatabase db;
    AddClass(db, "TCustClass", "0001", "管理费用");
    // 9999 is the last child group, so under 0001 no next code exists.
    AddClass(db, "TCustClass", "00019999", "杂项");
    ClassTree tree;
    QVERIFY(tree.loadClassTable(ClassTable::Categories, ClassForest::Linking::Linked));
    tree.setCurrentItem(tree.findNode("0001"));
    ClassTreeEditor editor(&tree, ClassTable::Categories);
    PromptScript prompts;
    // After the name, an information message is expected instead of an insert.
    prompts.expectInput("输入费用二级分类名称", "新类别").expect(PromptKind::Information, QString());
    editor.addChild();
    // Neither a row nor a node is added: 0001 still has only its child 杂项.
    QCOMPARE(Count(db, "TCustClass"), QStringLiteral("2"));
    QCOMPARE(tree.findNode("0001")->childCount(), 1);
}

void TestClasses::renameAndCancelledRename() {
    TestDatabase db;
    AddClass(db, "TCustClass", "0001", "办公费");
    AddClass(db, "TCustClass", "0002", "差旅费");
    ClassTree tree;
    QVERIFY(tree.loadClassTable(ClassTable::Categories, ClassForest::Linking::Linked));
    ClassTreeEditor editor(&tree, ClassTable::Categories);
    tree.setCurrentItem(tree.findNode("0001"));
    PromptScript prompts;
    // The second prompt is rejected, and the rename below must then keep the current name.
    prompts.expectInput("输入新的费用分类名称", "邮电费").expectInput("输入新的费用分类名称", "不写", false);
    editor.renameSelected();
    QCOMPARE(db.dm().GetDataBySQL("Select TypeName from TCustClass where TypeCode='0001'"),
             QStringLiteral("邮电费"));
    // After the rename, the siblings are sorted again, so 差旅费 moves ahead of 邮电费.
    QCOMPARE(Outline(tree), (QStringList{"差旅费", "邮电费"})); // siblings in order again
    editor.renameSelected(); // cancelled: the current name is written unchanged
    // The prompt opens with the current name as its default text.
    QCOMPARE(prompts.seen().last().defaultText, QStringLiteral("邮电费"));
    QCOMPARE(db.dm().GetDataBySQL("Select TypeName from TCustClass where TypeCode='0001'"),
             QStringLiteral("邮电费"));
    // A stored name over the 30 bytes a typed one may have stays whole when
    // the rename is cancelled.
    const QString longName(20, u'费');
    db.exec("Update TCustClass Set TypeName='" + longName + "' where TypeCode='0002'");
    // The tree is reloaded so that its node carries the long name written straight to the table.
    QVERIFY(tree.loadClassTable(ClassTable::Categories, ClassForest::Linking::Linked));
    tree.setCurrentItem(tree.findNode("0002"));
    // Rejected with empty text: the name stays as it was, even though it is longer than a typed
    // one could be.
    prompts.expectInput("输入新的费用分类名称", QString(), false);
    editor.renameSelected();
    QCOMPARE(db.dm().GetDataBySQL("Select TypeName from TCustClass where TypeCode='0002'"), longName);
    QCOMPARE(tree.findNode("0002")->text(0), longName);
    // A node another program deleted meanwhile is not renamed as if it were there.
    db.exec("Delete from TCustClass where TypeCode='0002'");
    prompts.expectInput("输入新的费用分类名称", "差旅费").expectMessage(ERecordChanged(true).message());
    editor.renameSelected();
    // The refused rename leaves the node's text unchanged.
    QCOMPARE(tree.findNode("0002")->text(0), longName);
}

void TestClasses::deleteAsksAndRefusesParents() {
    TestDatabase db;
    AddClass(db, "TEmpClass", "0001", "总部");
    AddClass(db, "TEmpClass", "00010001", "销售部");
    db.exec("Insert into TEmployee (Code,UserName,TypeCode) Values('000100010001','张三','00010001')");
    ClassTree tree;
    QVERIFY(tree.loadClassTable(ClassTable::Departments, ClassForest::Linking::Linked));
    ClassTreeEditor editor(&tree, ClassTable::Departments);
    PromptScript prompts;
    // With no node selected, no prompt appears. Any prompt here would not match the script.
    editor.deleteSelected(); // nothing selected: nothing happens
    tree.setCurrentItem(tree.findNode("0001"));
    // A node with children is refused with this message before any question is asked.
    prompts.expectMessage("指定分类下有子分类，不能直接删除！请先删除子分类！");
    editor.deleteSelected();
    tree.setCurrentItem(tree.findNode("00010001"));
    // The question names the node and answers No to a plain Enter.
    const QString question = QStringLiteral("您确认删除吗？\n部门：总部\\销售部");
    // The first deletion is answered No and deletes nothing. The second is answered Yes.
    prompts.expectQuestion(question, false).expectQuestion(question, true);
    editor.deleteSelected();
    QVERIFY(prompts.seen().constLast().defaultNo);
    QCOMPARE(Count(db, "TEmpClass"), QStringLiteral("2"));
    editor.deleteSelected();
    QCOMPARE(Count(db, "TEmpClass"), QStringLiteral("1"));
    QVERIFY(!tree.findNode("00010001"));
    // The employee row that names the deleted department stays.
    QCOMPARE(Count(db, "TEmployee"), QStringLiteral("1")); // nothing else is touched
    // Delete the last one with the next code handed out again.
    QString code;
    // With its only child gone, 0001 hands out its first child code again.
    ReadNextChildCode(*DM, ClassTable::Departments, "0001", code);
    QCOMPARE(code, QStringLiteral("00010001"));
}

void TestClasses::pickerChoosesOnlyLeaves() {
    TestDatabase db;
    AddClass(db, "TEmpClass", "0001", "总部");
    AddClass(db, "TEmpClass", "00010001", "销售部");
    AddClass(db, "TEmpClass", "000100010001", "华东区");
    AddClass(db, "TEmpClass", "0002", "分公司");
    ClassChoice choice;
    // The handler stands in for the dialog's modal run. It drives the picker and returns its
    // result, and it is removed again after the call.
    SetModalHandler([](QDialog& dialog) {
        auto& picker = static_cast<ClassPickerDialog&>(dialog);
        PromptScript prompts;
        picker.departmentTree->setCurrentItem(picker.departmentTree->findNode("0001"));
        // 0001 has children, so choosing it only brings up the message.
        prompts.expectMessage("请选择下级分类！");
        picker.chooseButton->click();
        // Confirms that the message was shown before the script goes on.
        prompts.verifyDone();
        // A level-2 department shown beside its parent has no children here.
        picker.departmentTree->setCurrentItem(picker.departmentTree->findNode("000100010001"));
        // Return on a leaf chooses it and closes the dialog.
        QTest::keyClick(picker.departmentTree, Qt::Key_Return);
        return picker.result();
    });
    choice = ShowClassPicker();
    SetModalHandler(nullptr);
    QVERIFY(choice.chosen);
    QCOMPARE(choice.code, QStringLiteral("000100010001"));
    QCOMPARE(choice.name, QStringLiteral("华东区"));
}

void TestClasses::pickerWithoutChoice() {
    TestDatabase db;
    SetModalHandler([](QDialog& dialog) {
        auto& picker = static_cast<ClassPickerDialog&>(dialog);
        // With an empty tree, the choose button produces no choice, and the dialog is then closed.
        picker.chooseButton->click(); // empty tree: nothing
        picker.closeButton->click();
        return picker.result();
    });
    const ClassChoice empty = ShowClassPicker();
    QVERIFY(!empty.chosen);
    AddClass(db, "TEmpClass", "0001", "总部");
    SetModalHandler([](QDialog& dialog) {
        auto& picker = static_cast<ClassPickerDialog&>(dialog);
        picker.departmentTree->setCurrentItem(picker.departmentTree->findNode("0001"));
        // Escape rejects the dialog, even though a node is selected.
        QTest::keyClick(&picker, Qt::Key_Escape);
        return picker.result();
    });
    const ClassChoice escaped = ShowClassPicker();
    SetModalHandler(nullptr);
    QVERIFY(!escaped.chosen);
    QVERIFY(escaped.code.isEmpty() && escaped.name.isEmpty());

    // With the connection closed, loading the tree fails: the error message appears and no choice
    // is made.
    db.dm().close();
    PromptScript prompts;
    prompts.expectMessage("读取数据出现错误。");
    QVERIFY(!ShowClassPicker().chosen);
}

void TestClasses::treeExpandsOnlyOnRightPlusOrArrow() {
    // Starts each tree test without stored user settings.
    ClearUserSettings();
    TestDatabase db;
    Departments(db);
    ClassTree tree;
    QVERIFY(tree.loadClassTable(ClassTable::Departments, ClassForest::Linking::Linked));
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    tree.setFocus();
    // The first row is 分公司 (0002). One Down reaches 总部 (0001), the last top-level row, and a
    // second Down stays there because 总部 is still closed.
    tree.selectFirst();
    // Down moves over the top level whatever was selected on the way: selecting opens nothing.
    QTest::keyClick(&tree, Qt::Key_Down);
    QCOMPARE(SelectedCode(tree), QStringLiteral("0001"));
    QVERIFY(!tree.findNode("0002")->isExpanded() && !tree.findNode("0001")->isExpanded());
    QTest::keyClick(&tree, Qt::Key_Down);
    QCOMPARE(SelectedCode(tree), QStringLiteral("0001"));
    // Right opens the branch and stays on its node; + opens the next.
    QTest::keyClick(&tree, Qt::Key_Right);
    QVERIFY(tree.findNode("0001")->isExpanded());
    QCOMPARE(SelectedCode(tree), QStringLiteral("0001"));
    QTest::keyClick(&tree, Qt::Key_Down);
    QCOMPARE(SelectedCode(tree), QStringLiteral("00010001"));
    QVERIFY(!tree.findNode("00010001")->isExpanded());
    QTest::keyClick(&tree, Qt::Key_Plus);
    QVERIFY(tree.findNode("00010001")->isExpanded());
    // A click on a node selects it without opening it.
    QTreeWidgetItem* branch = tree.findNode("0002");
    // A click at the centre of the row selects it.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(branch).center());
    QCOMPARE(tree.selectedNode(), branch);
    QVERIFY(!branch->isExpanded());
}

void TestClasses::typeAheadSearchesEveryNode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // 华东区 lies inside two closed branches and must be opened into view.
    QTest::newRow("name in a closed branch two levels down") << "华东"
                                                             << "000100010001";
    // Lowercase "it" finds IT部, so the match ignores case.
    QTest::newRow("name in any case") << "it"
                                      << "00020001";
    // Typed digits are matched against codes as well as names.
    QTest::newRow("code") << "00010001"
                          << "00010001";
    // Nothing matches, so the first row, 0002, stays selected.
    QTest::newRow("no match: the selection stays") << "无"
                                                   << "0002";
}

void TestClasses::typeAheadSearchesEveryNode() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    ClearUserSettings();
    TestDatabase db;
    Departments(db);
    ClassTree tree;
    tree.resize(300, 300);
    QVERIFY(tree.loadClassTable(ClassTable::Departments, ClassForest::Linking::Linked));
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    tree.setFocus();
    tree.selectFirst();
    Type(&tree, typed);
    // On failure, the message shows which code ended up selected.
    QVERIFY2(ShownSelected(tree, expected), qPrintable(SelectedCode(tree)));
}

void TestClasses::pickerOpensOnTheCurrentDepartment_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected");
    QTest::newRow("code of a department below a closed branch") << "000100010001"
                                                                << "000100010001";
    QTest::newRow("name") << "销售部"
                          << "00010001";
    // An empty current department, or one that does not exist, opens on the first row.
    QTest::newRow("none: the first") << ""
                                     << "0002";
    QTest::newRow("unknown: the first") << "9999"
                                        << "0002";
}

void TestClasses::pickerOpensOnTheCurrentDepartment() {
    QFETCH(QString, current);
    QFETCH(QString, expected);
    ClearUserSettings();
    TestDatabase db;
    Departments(db);
    // The script runs when the picker is shown modally. The close button ends it without a choice,
    // which the line below checks.
    ModalScript<ClassPickerDialog> script{[expected](ClassPickerDialog& picker) {
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QVERIFY2(ShownSelected(*picker.departmentTree, expected),
                 qPrintable(SelectedCode(*picker.departmentTree)));
        picker.closeButton->click();
    }};
    QVERIFY(!ShowClassPicker(current).chosen);
}

void TestClasses::employeePickerGivesDepartmentAndEmployee() {
    ClearUserSettings();
    TestDatabase db;
    Departments(db);
    // 王五 left; 赵六's status was never recorded; 张三 and 赵六 share a code with a department.
    db.exec("Insert into TEmployee (Code,UserName,TypeCode,ZZStu) Values('000100010001','张三','00010001',1);"
            "Insert into TEmployee (Code,UserName,TypeCode,ZZStu) Values('000100010002','王五','00010001',0);"
            "Insert into TEmployee (Code,UserName,TypeCode) Values('00020002','赵六','0002')");
    // The three handlers serve the three PickDepartmentOrEmployee calls below, in order.
    ModalScript<EmployeePickerDialog> script{
        [](EmployeePickerDialog& picker) {
            QCOMPARE(picker.windowTitle(), QStringLiteral("选择部门/人员"));
            QVERIFY(picker.chooseButton->isDefault());
            picker.show();
            QVERIFY(QTest::qWaitForWindowActive(&picker));
            // 王五 is missing, while 赵六, whose status is empty, is shown. Each employee follows the
            // sub-departments of their department.
            QCOMPARE(Outline(*picker.tree), (QStringList{"分公司", "  IT部", "  赵六", "总部", "  销售部",
                                                         "    华东区", "    张三"}));
            // Typing finds the employee in the closed branch; Enter chooses.
            Type(picker.tree, "张");
            QTest::keyClick(picker.tree, Qt::Key_Return);
        },
        [](EmployeePickerDialog& picker) {
            picker.show();
            QVERIFY(QTest::qWaitForWindowActive(&picker));
            Type(picker.tree, "销售");
            // Enter on a department gives that department with empty employee fields.
            QTest::keyClick(picker.tree, Qt::Key_Enter); // a department alone
        },
        [](EmployeePickerDialog& picker) {
            picker.show();
            QVERIFY(QTest::qWaitForWindowActive(&picker));
            // Escape ends the picker without a choice.
            QTest::keyClick(picker.tree, Qt::Key_Escape);
        },
    };
    const EmployeeChoice employee = PickDepartmentOrEmployee();
    QVERIFY(employee.chosen);
    QCOMPARE(employee.departmentCode, QStringLiteral("00010001"));
    QCOMPARE(employee.departmentName, QStringLiteral("销售部"));
    QCOMPARE(employee.employeeCode, QStringLiteral("000100010001"));
    QCOMPARE(employee.employeeName, QStringLiteral("张三"));
    const EmployeeChoice department = PickDepartmentOrEmployee();
    QVERIFY(department.chosen);
    QCOMPARE(department.departmentCode, QStringLiteral("00010001"));
    QCOMPARE(department.departmentName, QStringLiteral("销售部"));
    QVERIFY(department.employeeCode.isEmpty() && department.employeeName.isEmpty());
    QVERIFY(!PickDepartmentOrEmployee().chosen);
}

void TestClasses::employeePickerOpensOnTheCurrentEmployee() {
    ClearUserSettings();
    TestDatabase db;
    Departments(db);
    // The employee's code is also the code of a department.
    db.exec(
        "Insert into TEmployee (Code,UserName,TypeCode,ZZStu) Values('000100010001','张三','00010001',1)");
    // Builds a handler that checks which node the picker opened on, by its name and by its being
    // in sight.
    auto opensOn = [](const QString& expectedName) {
        return [expectedName](EmployeePickerDialog& picker) {
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            QTreeWidgetItem* node = picker.tree->selectedNode();
            QVERIFY(node);
            // The name tells the employee 张三 apart from 华东区, the department with the same code.
            QCOMPARE(node->text(0), expectedName);
            QVERIFY(ShownSelected(*picker.tree, ClassTree::recordOf(node).code));
            picker.closeButton->click();
        };
    };
    ModalScript<EmployeePickerDialog> script{opensOn("张三"), opensOn("销售部"), opensOn("分公司")};
    // The department and employee both given: the picker opens on 张三 rather than on 华东区.
    PickDepartmentOrEmployee("00010001", "000100010001");
    PickDepartmentOrEmployee("00010001", QString());
    // Nothing given: the picker opens on the first row, 分公司.
    PickDepartmentOrEmployee(QString(), QString());
}

QTEST_MAIN(TestClasses)
#include "tst_classes.moc"
