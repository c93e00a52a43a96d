// The expense category window, the department and employee window with the
// employee edit dialog, the positions dialogs, and the reads and writes they
// run.

#include "classes/classtree.h"
#include "common/openwindow.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/pagedquery.h"
#include "masterdata/categorywindow.h"
#include "masterdata/departmentemployeewindow.h"
#include "masterdata/employeecode.h"
#include "masterdata/employeedialog.h"
#include "masterdata/employees.h"
#include "masterdata/positiondialog.h"
#include "masterdata/positions.h"
#include "masterdata/positionwindow.h"
#include "support/modalscript.h"
#include "support/testsupport.h"
#include "widgets/datagrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Runs a query through the data module and returns its result as text.
QString Sql(TestDatabase& db, const QString& statement) {
    return db.dm().GetDataBySQL(statement);
}

// 张三 belongs to the sub-department 00010001, not to 0001 itself. 李四 is in 0002 with the position
// code GONE, which TFunc lacks, and with ZZStu 0. Each department level adds four characters to
// its parent's code.
void Organisation(TestDatabase& db) {
    db.exec(
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','总部','',0);"
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('00010001','销售部','0001',1);"
        "Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0002','分公司','',0);"
        "Insert into TFunc (FuncCode,FuncName) Values('ZJL','总经理');"
        "Insert into TFunc (FuncCode,FuncName) Values('XSY','销售员');"
        "Insert into TEmployee (Code,UserName,Sex,TypeCode,FuncCode,ZZStu) "
        "Values('000100010005','张三',0,'00010001','XSY',1);"
        "Insert into TEmployee (Code,UserName,Sex,TypeCode,FuncCode,ZZStu) "
        "Values('00020001','李四',1,'0002','GONE',0)");
}

// A mouse click on a node, its branch opened first as a user would.
void ClickNode(ClassTree* tree, const QString& code, Qt::KeyboardModifiers modifiers = {}) {
    // Parents are expanded and the node is scrolled into view first, since a node in a closed
    // branch has no place on screen to click.
    QTreeWidgetItem* node = tree->findNode(code);
    QVERIFY2(node, qPrintable(code));
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        p->setExpanded(true);
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualItemRect(node).center());
}

void ClickEmptySpace(ClassTree* tree) {
    // The click lands 5 pixels above the bottom of the viewport at its left edge, below the few
    // nodes these tests create.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(10, tree->viewport()->height() - 5));
}

// Column 2 of the employee grid holds the name.
QStringList ListedNames(const DepartmentEmployeeWindow& window) {
    QStringList names;
    for (int row = 0; row < window.employeeGrid->model()->rowCount(); ++row)
        names << window.employeeGrid->cellText(row, 2);
    return names;
}

// 刘芳 works directly in 总部; the tree shows 分公司 first.
void WithLiuFang(TestDatabase& db) {
    // 刘芳 gives 0001 an employee of its own; otherwise it has none.
    Organisation(db);
    db.exec("Insert into TEmployee (Code,UserName,Sex,TypeCode,FuncCode,ZZStu) "
            "Values('00010002','刘芳',1,'0001','ZJL',1)");
}

QString EmployeeRow(TestDatabase& db, const QString& name) {
    // Joins every column the dialog can change into one string, so comparing the string before and
    // after a save shows whether anything changed.
    return Sql(db, "Select Code||'|'||UserName||'|'||Sex||'|'||TelePhone||'|'||MobilePhone||'|'||EMail||'|'||"
                   "Address||'|'||PostCode||'|'||Desp||'|'||TypeCode||'|'||FuncCode||'|'||ZZStu "
                   "from TEmployee where UserName='" +
                       name + "'");
}

} // namespace

class TestMasterData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nextEmployeeCode_data();
    void nextEmployeeCode();
    void getNewCodeCountsSubDepartments();
    void departmentEmployees_data();
    void departmentEmployees();
    void employeeAndPositionById();
    void categoryPicker();
    void categoryPickerOpensOnTheCurrentCategory_data();
    void categoryPickerOpensOnTheCurrentCategory();
    void categoryMaintenanceDoubleClickRenames();
    void employeeWindowListsTheFirstDepartment();
    void employeePickerChoices();
    void employeeListFollowsTheSelectedDepartment();
    void employeePickerByKeyboard();
    void employeePickerOpensOnTheCurrentEmployee();
    void employeeCommandsWithoutDepartmentOrRows();
    void longEmployeeListStandsOnTheRightEmployee();
    void deleteEmployee();
    void newEmployeeIsCodedAndChecked();
    void editedEmployeeKeepsItsCodeAndDepartment();
    void unchangedEmployeeKeepsEveryStoredValue();
    void typingIsLimited();
    void saveOfARowDeletedMeanwhileFails();
    void employeeWithoutComputableCodeIsNotSaved();
    void positionCodeIsProposedFromTheName();
    void duplicatePositionCodeThenCorrected();
    void positionDeletion();
    void unchangedPositionKeepsItsLongCode();
    void positionsInPinyinOrder();
};

// The next code is the department code, then the number after that prefix in the highest code plus
// one, written with at least four digits. For example, "00020001" gives 0001 + 1, so "00020002".
void TestMasterData::nextEmployeeCode_data() {
    QTest::addColumn<QString>("department");
    QTest::addColumn<QString>("maxCode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first") << "0002"
                           << ""
                           << "00020001";
    QTest::newRow("next") << "0002"
                          << "00020001"
                          << "00020002";
    // The highest code under 0001 belongs to an employee of a sub-department. After the prefix,
    // "00010005" reads as 10005; plus one is 10006, giving "000110006".
    QTest::newRow("employee of a sub-department") << "0001"
                                                  << "000100010005"
                                                  << "000110006";
    // A suffix that is not a number yields an empty code.
    QTest::newRow("not a number") << "0001"
                                  << "0001abc"
                                  << "";
    // 9999999999 exceeds 32 bits; plus one, it gives "000110000000000".
    QTest::newRow("beyond 32 bits") << "0001"
                                    << "00019999999999"
                                    << "000110000000000";
    // The suffix 10001000100010005 plus one is 10001000100010006.
    QTest::newRow("employee four levels below") << "0001"
                                                << "000100010001000100010005"
                                                << "000110001000100010006";
    // Twenty nines exceed the largest unsigned 64-bit value, so no code can be computed and the
    // result is empty.
    QTest::newRow("beyond 64 bits") << "0001"
                                    << "000199999999999999999999"
                                    << "";
}

void TestMasterData::nextEmployeeCode() {
    QFETCH(QString, department);
    QFETCH(QString, maxCode);
    QFETCH(QString, expected);
    QCOMPARE(NextEmployeeCode(department, maxCode), expected);
}

// GetNewCode takes the highest code starting with the department code in the database, so 张三's
// 000100010005 counts for 0001. A department with no employees, even one missing from TEmpClass,
// starts at 0001.
void TestMasterData::getNewCodeCountsSubDepartments() {
    TestDatabase db;
    Organisation(db);
    QCOMPARE(GetNewCode(*DM, "0001"), QStringLiteral("000110006"));
    QCOMPARE(GetNewCode(*DM, "0002"), QStringLiteral("00020002"));
    QCOMPARE(GetNewCode(*DM, "0003"), QStringLiteral("00030001"));
}

void TestMasterData::departmentEmployees_data() {
    QTest::addColumn<QString>("department");
    QTest::addColumn<QStringList>("listed"); // name|position

    // Only employees whose TypeCode is the department itself are listed, so 张三 of 00010001 does
    // not appear under 0001.
    QTest::newRow("own employees only") << "0001" << QStringList{"刘芳|总经理"};
    QTest::newRow("sub-department") << "00010001" << QStringList{"张三|销售员"};
    // GONE has no position name, yet 李四 is still listed, with an empty position.
    QTest::newRow("unknown position") << "0002" << QStringList{"李四|"};
    // A code containing quotes matches no department and lists no one, rather than every employee.
    QTest::newRow("quote in the code") << "0001' or ''='" << QStringList{};
}

void TestMasterData::departmentEmployees() {
    QFETCH(QString, department);
    QFETCH(QStringList, listed);
    TestDatabase db;
    WithLiuFang(db);
    TPagedQuery employees(*DM);
    OpenDepartmentEmployees(employees, department);
    QStringList rows;
    for (; !employees.eof(); employees.next())
        rows << employees.asString("UserName") + u'|' + employees.asString("FuncName");
    QCOMPARE(rows, listed);
}

void TestMasterData::employeeAndPositionById() {
    TestDatabase db;
    Organisation(db);
    // A bill line names 李四's code so the delete below can be seen to leave it alone.
    db.exec("Insert into TBillDetail (EmpID,Total) Values('00020001',5)");
    const int liSi = Sql(db, "Select ID from TEmployee where UserName='李四'").toInt();
    const int manager = Sql(db, "Select ID from TFunc where FuncCode='ZJL'").toInt();
    TDataSet row(*DM);
    OpenEmployee(row, liSi);
    QCOMPARE(row.recordCount(), 1);
    QCOMPARE(row.asString("Code"), QStringLiteral("00020001"));
    // -1 matches no row and leaves the set empty.
    OpenEmployee(row, -1);
    QVERIFY(row.isEmpty());
    OpenPosition(row, manager);
    QCOMPARE(row.recordCount(), 1);
    QCOMPARE(row.asString("FuncName"), QStringLiteral("总经理"));
    OpenPosition(row, -1);
    QVERIFY(row.isEmpty());

    // Deleting the employee leaves the bill lines that still name his code.
    DeleteEmployee(*DM, liSi);
    QCOMPARE(Sql(db, "Select UserName from TEmployee"), QStringLiteral("张三"));
    QCOMPARE(Sql(db, "Select EmpID from TBillDetail"), QStringLiteral("00020001"));
}

void TestMasterData::categoryPicker() {
    TestDatabase db;
    db.exec("Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','管理费用','',0);"
            "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) "
            "Values('00010001','办公费','0001',1)");
    // Each script handles one SelectCategory call in turn: the first one chooses, the second one
    // closes.
    ModalScript<CategoryWindow> script{
        [](CategoryWindow& w) {
            // In picker mode the maintenance buttons are hidden and only the choose button shows.
            QVERIFY(w.addRootButton->isHidden() && w.addChildButton->isHidden() &&
                    w.renameButton->isHidden() && w.deleteButton->isHidden());
            QVERIFY(!w.chooseButton->isHidden());
            // Without a current category the first is selected.
            QCOMPARE(w.categoryTree->selectedNode(), w.categoryTree->findNode("0001"));
            w.categoryTree->setCurrentItem(
                w.categoryTree->findNode("0001")); // a top-level category may be chosen too
            w.chooseOrRenameCategory();
        },
        [](CategoryWindow& w) {
            w.categoryTree->setCurrentItem(w.categoryTree->findNode("00010001"));
            w.closeButton->click(); // closed without a choice
        },
    };
    const ClassChoice chosen = SelectCategory();
    QVERIFY(chosen.chosen);
    QCOMPARE(chosen.code, QStringLiteral("0001"));
    QCOMPARE(chosen.name, QStringLiteral("管理费用"));
    // Closing without a choice returns chosen as false and an empty code.
    const ClassChoice none = SelectCategory();
    QVERIFY(!none.chosen);
    QVERIFY(none.code.isEmpty());
}

void TestMasterData::categoryPickerOpensOnTheCurrentCategory_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected");
    QTest::newRow("code two levels down") << "000100010001"
                                          << "000100010001";
    QTest::newRow("name") << "办公费"
                          << "00010001";
    QTest::newRow("none: the first") << ""
                                     << "0001";
}

void TestMasterData::categoryPickerOpensOnTheCurrentCategory() {
    QFETCH(QString, current);
    QFETCH(QString, expected);
    // The settings are cleared first so every data row starts from the same state.
    ClearUserSettings();
    TestDatabase db;
    db.exec("Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','管理费用','',0);"
            "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) "
            "Values('00010001','办公费','0001',1);"
            "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) "
            "Values('000100010001','文具','00010001',2)");
    ModalScript<CategoryWindow> script{[expected](CategoryWindow& w) {
        // The window is shown and exposed so the node's screen rectangle can be checked: the
        // chosen node's branch is open and the node lies inside the viewport.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTreeWidgetItem* node = w.categoryTree->selectedNode();
        QCOMPARE(ClassTree::recordOf(node).code, expected);
        for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
            QVERIFY(p->isExpanded());
        QVERIFY(w.categoryTree->viewport()->rect().contains(w.categoryTree->visualItemRect(node).center()));
        // Return on the tree chooses the selected node.
        QTest::keyClick(w.categoryTree, Qt::Key_Return);
    }};
    // A code two levels down, a name, or nothing each opens on the expected node. 办公费 is found by
    // name as 00010001, and nothing selects the first category.
    QCOMPARE(SelectCategory(current).code, expected);
}

void TestMasterData::categoryMaintenanceDoubleClickRenames() {
    TestDatabase db;
    db.exec("Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','管理费用','',0)");
    PromptScript prompts;
    // Outside picker mode the same command renames. The input prompt starts from the current name,
    // and the new name is written to TCustClass.
    prompts.expectInput("输入新的费用分类名称", "管理费");
    ModalScript<CategoryWindow> script{[](CategoryWindow& w) {
        QVERIFY(w.chooseButton->isHidden());
        w.categoryTree->setCurrentItem(w.categoryTree->findNode("0001"));
        w.chooseOrRenameCategory();
        QCOMPARE(w.categoryTree->findNode("0001")->text(0), QStringLiteral("管理费"));
    }};
    // ShowCategoryWindow runs the window modally, and the script above acts inside it.
    ShowCategoryWindow();
    QCOMPARE(prompts.seen().constFirst().defaultText, QStringLiteral("管理费用"));
    QCOMPARE(Sql(db, "Select TypeName from TCustClass"), QStringLiteral("管理费"));
}

void TestMasterData::employeeWindowListsTheFirstDepartment() {
    TestDatabase db;
    Organisation(db);
    DepartmentEmployeeWindow window;
    QVERIFY(window.loadDepartments());
    // 分公司 comes before 总部 by pinyin; its employee's position is missing.
    QCOMPARE(ClassTree::recordOf(window.departmentTree->selectedNode()).code, QStringLiteral("0002"));
    // 0002 is selected first and its one employee is listed.
    QCOMPARE(window.employees->recordCount(), 1);
    QCOMPARE(window.employeeGrid->cellText(0, 2), QStringLiteral("李四"));
    // Sex 1 shows as 女, the missing position as empty text and ZZStu 0 as 离职.
    QCOMPARE(window.employeeGrid->cellText(0, 3), QStringLiteral("女"));
    QCOMPARE(window.employeeGrid->cellText(0, 4), QString());
    QCOMPARE(window.employeeGrid->cellText(0, 5), QStringLiteral("离职"));
    // Only the department's own employees are listed.
    window.departmentTree->setCurrentItem(window.departmentTree->findNode("0001"));
    // Selecting 0001 lists nobody, since 张三 is in its sub-department.
    QCOMPARE(window.employees->recordCount(), 0);
}

void TestMasterData::employeePickerChoices() {
    TestDatabase db;
    Organisation(db);
    // Three scripts answer three SelectEmployee calls: choose with 00010001 selected, choose a
    // department by keyboard, then close.
    ModalScript<DepartmentEmployeeWindow> script{
        [](DepartmentEmployeeWindow& w) {
            QVERIFY(w.addEmployeeButton->isHidden() && w.addRootButton->isHidden());
            QVERIFY(!w.chooseEmployeeButton->isHidden() && !w.chooseDepartmentButton->isHidden());
            w.departmentTree->setCurrentItem(w.departmentTree->findNode("00010001"));
            // Choosing with 00010001 selected returns that department together with its one listed
            // employee, 张三.
            w.chooseOrEditEmployee();
        },
        [](DepartmentEmployeeWindow& w) {
            // 选中部门 is a push button in the tab chain, pressed by Enter.
            auto* button = w.findChild<QPushButton*>("chooseDepartmentButton");
            QVERIFY(button);
            w.show();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            w.departmentTree->setCurrentItem(w.departmentTree->findNode("0001"));
            w.departmentTree->setFocus();
            // Tab from the tree reaches the grid, and a second Tab reaches the department button.
            QTest::keyClick(w.departmentTree, Qt::Key_Tab); // on to the list and past it
            QTest::keyClick(w.employeeGrid, Qt::Key_Tab);
            QVERIFY(button->hasFocus());
            QTest::keyClick(button, Qt::Key_Return);
        },
        [](DepartmentEmployeeWindow& w) { w.closeButton->click(); },
    };
    const EmployeeChoice employee = SelectEmployee();
    QVERIFY(employee.chosen);
    QCOMPARE(employee.departmentCode, QStringLiteral("00010001"));
    QCOMPARE(employee.departmentName, QStringLiteral("销售部"));
    QCOMPARE(employee.employeeCode, QStringLiteral("000100010005"));
    QCOMPARE(employee.employeeName, QStringLiteral("张三"));
    // A department choice comes back with empty employee fields.
    const EmployeeChoice department = SelectEmployee();
    QVERIFY(department.chosen);
    QCOMPARE(department.departmentCode, QStringLiteral("0001"));
    QVERIFY(department.employeeCode.isEmpty() && department.employeeName.isEmpty());
    // Closing returns chosen as false.
    QVERIFY(!SelectEmployee().chosen);
}

void TestMasterData::employeeListFollowsTheSelectedDepartment() {
    TestDatabase db;
    WithLiuFang(db);
    DepartmentEmployeeWindow window;
    QVERIFY(window.loadDepartments());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ClickNode(window.departmentTree, "0002");
    QCOMPARE(ListedNames(window), QStringList{"李四"});
    // The arrow keys move to 总部, and the list follows.
    window.departmentTree->setFocus();
    // 0002 is first in the tree, so Down moves to 总部.
    QTest::keyClick(window.departmentTree, Qt::Key_Down);
    QCOMPARE(ClassTree::recordOf(window.departmentTree->selectedNode()).code, QStringLiteral("0001"));
    QCOMPARE(ListedNames(window), QStringList{"刘芳"});
    // A Ctrl+click or a click on empty space keeps the department and its list.
    ClickNode(window.departmentTree, "0001", Qt::ControlModifier);
    ClickEmptySpace(window.departmentTree);
    QCOMPARE(ClassTree::recordOf(window.departmentTree->selectedNode()).code, QStringLiteral("0001"));
    QCOMPARE(ListedNames(window), QStringList{"刘芳"});
    // 修改 edits the listed employee, who stays in her department.
    const QString before = EmployeeRow(db, "刘芳");
    {
        ModalScript<EmployeeDialog> script{[](EmployeeDialog& d) {
            QCOMPARE(d.nameEdit->text(), QStringLiteral("刘芳"));
            // Saving without changes leaves the stored row exactly as it was.
            d.saveButton->click();
        }};
        window.editEmployeeButton->click();
    }
    QCOMPARE(EmployeeRow(db, "刘芳"), before);
    // 增加 adds to the listed department.
    {
        ModalScript<EmployeeDialog> script{[](EmployeeDialog& d) {
            d.nameEdit->setText(QStringLiteral("周七"));
            d.positionBox->setCurrentIndex(0);
            d.saveButton->click();
        }};
        window.addEmployeeButton->click();
    }
    // The new employee is given the department that was selected, 0001.
    QCOMPARE(Sql(db, "Select TypeCode from TEmployee where UserName='周七'"), QStringLiteral("0001"));
    QCOMPARE(ListedNames(window).size(), 2);
}

void TestMasterData::employeePickerByKeyboard() {
    TestDatabase db;
    WithLiuFang(db);
    ModalScript<DepartmentEmployeeWindow> script{
        [](DepartmentEmployeeWindow& w) {
            w.show();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            ClickNode(w.departmentTree, "0002");
            QTest::keyClick(w.departmentTree, Qt::Key_Down);
            QTest::keyClick(w.departmentTree, Qt::Key_Tab); // on to the list
            QVERIFY(w.employeeGrid->hasFocus());
            // 刘芳 is the only employee in 0001, so Return on the grid chooses her.
            QTest::keyClick(w.employeeGrid, Qt::Key_Return); // chooses the listed employee
        },
        [](DepartmentEmployeeWindow& w) {
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.departmentTree->setFocus();
            QTest::keyClick(w.departmentTree, Qt::Key_Down);
            // Down then Return on the tree chooses the department, with no employee.
            QTest::keyClick(w.departmentTree, Qt::Key_Return); // chooses the department
        },
    };
    const EmployeeChoice employee = SelectEmployee();
    QVERIFY(employee.chosen);
    QCOMPARE(employee.departmentCode, QStringLiteral("0001"));
    QCOMPARE(employee.departmentName, QStringLiteral("总部"));
    QCOMPARE(employee.employeeName, QStringLiteral("刘芳"));
    QCOMPARE(employee.employeeCode, QStringLiteral("00010002"));
    const EmployeeChoice department = SelectEmployee();
    QVERIFY(department.chosen);
    QCOMPARE(department.departmentCode, QStringLiteral("0001"));
    QVERIFY(department.employeeCode.isEmpty());
}

void TestMasterData::employeePickerOpensOnTheCurrentEmployee() {
    TestDatabase db;
    WithLiuFang(db);
    // 陈明 gives 总部 two employees, so landing on him shows that the picker searched rather than took
    // the first row.
    db.exec("Insert into TEmployee (Code,UserName,Sex,TypeCode,FuncCode,ZZStu) "
            "Values('00010003','陈明',0,'0001','ZJL',1)");
    // Started by names (as the query window's boxes hold them) or by codes.
    ModalScript<DepartmentEmployeeWindow> script{
        [](DepartmentEmployeeWindow& w) {
            QCOMPARE(ClassTree::recordOf(w.departmentTree->selectedNode()).code, QStringLiteral("0001"));
            QCOMPARE(w.employees->asString(QStringLiteral("UserName")), QStringLiteral("陈明"));
            // The script may run before the window is shown, so focus is required only once the
            // window is visible.
            QVERIFY(w.employeeGrid->hasFocus() || !w.isVisible());
            w.chooseEmployeeButton->click();
        },
        [](DepartmentEmployeeWindow& w) {
            QCOMPARE(ClassTree::recordOf(w.departmentTree->selectedNode()).code, QStringLiteral("00010001"));
            QCOMPARE(w.employees->asString(QStringLiteral("UserName")), QStringLiteral("张三"));
            w.closeButton->click();
        },
    };
    // Names, as the query window holds them, find department 0001 and 陈明.
    const EmployeeChoice byName = SelectEmployee("总部", "陈明");
    QCOMPARE(byName.employeeCode, QStringLiteral("00010003"));
    // Codes find 00010001 and 张三.
    SelectEmployee("00010001", "000100010005");
}

void TestMasterData::employeeCommandsWithoutDepartmentOrRows() {
    TestDatabase db;
    DepartmentEmployeeWindow window;
    QVERIFY(window.loadDepartments());
    PromptScript prompts;
    prompts.expectMessage("请首先建立或者选择一个部门分类！")
        .expectMessage("请首先建立或者选择一个部门分类！");
    // With no department at all, add and edit give the same warning.
    window.addEmployee();
    window.editEmployee();
    prompts.verifyDone();
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values('0001','总部','',0)");
    QVERIFY(window.loadDepartments());
    // With a department but no employees, edit warns and delete does nothing.
    prompts.expectMessage("没有可修改的记录！");
    window.editEmployee();
    window.deleteEmployee(); // empty list: nothing, no question
}

// A department with more employees than a page: every one listed, by ID; the
// picker opening on one far down; 修改, 删除 and 增加 far down standing on the
// employee changed, the one after the deleted one and the one added.
void TestMasterData::longEmployeeListStandsOnTheRightEmployee() {
    TestDatabase db;
    Organisation(db);
    // Names falling as IDs rise; every tenth employee in another department.
    const int added = 2 * TPagedQuery::PageSize + 50;
    // Codes are 0002 followed by 10000 + i, so i = 1 gives 000210001, named 职员19999. Department
    // 0002 gets added − added/10 of them, after 李四, whose ID is lowest.
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO TEmployee (Code,UserName,Sex,TypeCode,FuncCode,ZZStu) "
                           "SELECT '0002' || (10000 + i), '职员' || (20000 - i), 0, "
                           "CASE WHEN i % 10 = 0 THEN '0001' ELSE '0002' END, 'XSY', 1 FROM n")
                .arg(added));
    // The expected list is in ID order: 李四, then 职员19999, 职员19998 and so on, skipping every tenth
    // i.
    QStringList expected{"李四"};
    for (int i = 1; i <= added; ++i)
        if (i % 10 != 0)
            expected << QStringLiteral("职员%1").arg(20000 - i);
    // Combines the grid's current row with the dataset's current name, so a check passes only when
    // the two agree.
    auto current = [](const DepartmentEmployeeWindow& w) {
        return QStringLiteral("%1:%2")
            .arg(w.employeeGrid->currentIndex().row())
            .arg(w.employees->asString("UserName"));
    };
    auto at = [&expected](int row) { return QStringLiteral("%1:%2").arg(row).arg(expected[row]); };

    // Opening on a name far past the first page must still land the grid on row 380.
    ModalScript<DepartmentEmployeeWindow> picker{[&](DepartmentEmployeeWindow& w) {
        QCOMPARE(current(w), at(380));
        w.closeButton->click();
    }};
    SelectEmployee("0002", expected[380]);

    DepartmentEmployeeWindow window;
    QVERIFY(window.loadDepartments());
    // 0002 sorts first, so its long list is loaded without a click.
    QCOMPARE(ClassTree::recordOf(window.departmentTree->selectedNode()).code, QStringLiteral("0002"));
    QCOMPARE(window.employees->recordCount(), int(expected.size()));
    QCOMPARE(ListedNames(window), expected);

    window.employees->setRecNo(300);
    // The grid is moved to the dataset's record 300 before editing.
    window.employeeGrid->followRecNo();
    {
        ModalScript<EmployeeDialog> script{[](EmployeeDialog& d) {
            d.nameEdit->setText(QStringLiteral("改名"));
            d.saveButton->click();
        }};
        window.editEmployeeButton->click();
    }
    expected[300] = QStringLiteral("改名");
    // After the rename the grid stays on row 300, now showing the new name.
    QCOMPARE(current(window), at(300));

    PromptScript prompts;
    // The question names the renamed employee, which proves that the record being deleted is row
    // 300.
    prompts.expectQuestion("您确认删除选定雇员资料吗？\n职员：改名", true);
    window.deleteEmployeeButton->click();
    expected.removeAt(300);
    // After the delete the current row is 300 again, now holding the employee that followed.
    QCOMPARE(current(window), at(300));
    QCOMPARE(window.employees->recordCount(), int(expected.size()));

    {
        ModalScript<EmployeeDialog> script{[](EmployeeDialog& d) {
            d.nameEdit->setText(QStringLiteral("周七"));
            d.positionBox->setCurrentIndex(0);
            d.saveButton->click();
        }};
        window.addEmployeeButton->click();
    }
    expected << QStringLiteral("周七");
    // The new employee has the highest ID, so it is listed last and becomes current.
    QCOMPARE(current(window), at(int(expected.size()) - 1));
    QCOMPARE(ListedNames(window), expected);
}

void TestMasterData::deleteEmployee() {
    TestDatabase db;
    Organisation(db);
    db.exec("Insert into TBillDetail (EmpID,Total) Values('00020001',5)");
    DepartmentEmployeeWindow window;
    QVERIFY(window.loadDepartments());
    PromptScript prompts;
    // The first question is declined and the second is accepted.
    prompts.expectQuestion("您确认删除选定雇员资料吗？\n职员：李四", false)
        .expectQuestion("您确认删除选定雇员资料吗？\n职员：李四", true);
    window.deleteEmployee();
    // The question defaults to No.
    QVERIFY(prompts.seen().constLast().defaultNo);
    QCOMPARE(window.employees->recordCount(), 1);
    window.deleteEmployee();
    QCOMPARE(window.employees->recordCount(), 0);
    QCOMPARE(Sql(db, "Select Count(*) from TEmployee"), QStringLiteral("1"));
    QCOMPARE(Sql(db, "Select EmpID from TBillDetail"), QStringLiteral("00020001")); // nothing else touched
}

void TestMasterData::newEmployeeIsCodedAndChecked() {
    TestDatabase db;
    Organisation(db);
    EmployeeDialog dialog("0001");
    QVERIFY(dialog.loadEmployee(-1));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("新增职员纪录"));
    QCOMPARE(dialog.sexBox->currentText(), QStringLiteral("男"));
    // No employment status is preselected.
    QCOMPARE(dialog.employmentStatusBox->currentIndex(), -1);
    QCOMPARE(dialog.positionBox->count(), 2); // positions by name
    PromptScript prompts;
    // Name and position are checked in that order, and each stops the save with its own message.
    prompts.expectMessage("业务员姓名必须输入！");
    dialog.saveAndClose();
    dialog.nameEdit->setText(QStringLiteral("王五"));
    prompts.expectMessage("职位必须指定！");
    dialog.saveAndClose();
    prompts.verifyDone();
    dialog.positionBox->setCurrentIndex(dialog.positionBox->findText(QStringLiteral("总经理")));
    // ASCII digits take one byte each, so 40 nines are cut to 30.
    QTest::keyClicks(dialog.phoneEdit, QString(40, u'9')); // cut at 30 bytes
    dialog.saveAndClose();
    QVERIFY(dialog.saved());
    // The new code 000110006 matches GetNewCode for 0001. The unselected status is stored as -1
    // and 男 as 0.
    QCOMPARE(Sql(db, "Select Code||'|'||TypeCode||'|'||FuncCode||'|'||ZZStu||'|'||Sex from TEmployee "
                     "where UserName='王五'"),
             QStringLiteral("000110006|0001|ZJL|-1|0"));
    QCOMPARE(Sql(db, "Select TelePhone from TEmployee where UserName='王五'"), QString(30, u'9'));
}

void TestMasterData::editedEmployeeKeepsItsCodeAndDepartment() {
    TestDatabase db;
    Organisation(db);
    const int id = Sql(db, "Select ID from TEmployee where UserName='张三'").toInt();
    // The dialog is opened for 0002, yet 张三 keeps his code and his department 00010001; only the
    // note changes.
    ModalScript<EmployeeDialog> script{[](EmployeeDialog& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("修改职员记录"));
        QCOMPARE(d.nameEdit->text(), QStringLiteral("张三"));
        QCOMPARE(d.positionBox->currentText(), QStringLiteral("销售员"));
        QCOMPARE(d.employmentStatusBox->currentText(), QStringLiteral("在职"));
        d.noteEdit->setPlainText(QStringLiteral("调往分公司"));
        d.saveButton->click();
    }};
    QVERIFY(ShowEmployeeDialog("0002", id));
    QCOMPARE(
        Sql(db, QStringLiteral("Select Code||'|'||TypeCode||'|'||Desp from TEmployee where ID=%1").arg(id)),
        QStringLiteral("000100010005|00010001|调往分公司"));
}

void TestMasterData::unchangedEmployeeKeepsEveryStoredValue() {
    TestDatabase db;
    Organisation(db);
    // Over every limit of the dialog: a 24-byte name, an 80-byte address, a
    // 35-byte phone and e-mail, a 12-byte post code, a 250-byte remark, and a
    // sex and a status outside the lists.
    db.exec(QStringLiteral("Insert into TEmployee (Code,UserName,Sex,TelePhone,MobilePhone,EMail,Address,"
                           "PostCode,Desp,TypeCode,FuncCode,ZZStu) Values('00020002','%1',2,'%2','%2','%3',"
                           "'%4','%5','%6','0002','ZJL',5)")
                .arg(QString(12, u'欧'), QString(35, u'8'), QString(31, u'm') + QStringLiteral("@a.b"),
                     QString(40, u'路'), QString(12, u'1'), QString(125, u'注')));
    // Saving an untouched dialog must write back every over-limit text and out-of-list value
    // exactly, compared over the whole row.
    const QString before = EmployeeRow(db, QString(12, u'欧'));
    const int id = Sql(db, "Select ID from TEmployee where Code='00020002'").toInt();
    ModalScript<EmployeeDialog> script{[](EmployeeDialog& d) {
        QCOMPARE(d.addressEdit->text(), QString(40, u'路')); // shown whole
        QCOMPARE(d.noteEdit->toPlainText(), QString(125, u'注'));
        d.saveButton->click();
        QVERIFY(d.saved());
    }};
    QVERIFY(ShowEmployeeDialog("0002", id));
    QCOMPARE(EmployeeRow(db, QString(12, u'欧')), before);
}

void TestMasterData::typingIsLimited() {
    TestDatabase db;
    Organisation(db);
    db.exec(QStringLiteral("Insert into TEmployee (Code,UserName,Address,TypeCode,FuncCode) "
                           "Values('00020002','王五','%1','0002','ZJL')")
                .arg(QString(40, u'路')));
    EmployeeDialog dialog("0002");
    QVERIFY(dialog.loadEmployee(int(Sql(db, "Select ID from TEmployee where Code='00020002'").toInt())));
    // Typing stops at the limit, counted in GBK bytes.
    QTest::keyClicks(dialog.postCodeEdit, QStringLiteral("123456789012"));
    // The post code stops at 10 bytes, so 12 typed digits become 10.
    QCOMPARE(dialog.postCodeEdit->text(), QStringLiteral("1234567890"));
    QTest::keyClicks(dialog.noteEdit, QString(210, u'x'));
    // The note takes 200 bytes of ASCII.
    QCOMPARE(dialog.noteEdit->toPlainText(), QString(200, u'x'));
    // A stored text over its limit gets nothing more, but may be shortened.
    dialog.addressEdit->end(false);
    QTest::keyClicks(dialog.addressEdit, QStringLiteral("x"));
    // 40 路 are 80 GBK bytes, so the typed x is dropped, while Backspace still removes one
    // character.
    QCOMPARE(dialog.addressEdit->text(), QString(40, u'路'));
    QTest::keyClick(dialog.addressEdit, Qt::Key_Backspace);
    QCOMPARE(dialog.addressEdit->text(), QString(39, u'路'));
    // A position code typed stops at 10 characters.
    PositionDialog position(-1);
    QVERIFY(position.loadPosition());
    QTest::keyClicks(position.codeEdit, QStringLiteral("ABCDEFGHIJKLM"));
    QCOMPARE(position.codeEdit->text(), QStringLiteral("ABCDEFGHIJ"));
}

void TestMasterData::saveOfARowDeletedMeanwhileFails() {
    TestDatabase db;
    Organisation(db);
    EmployeeDialog employee("0002");
    QVERIFY(employee.loadEmployee(int(Sql(db, "Select ID from TEmployee where UserName='李四'").toInt())));
    PositionDialog position(int(Sql(db, "Select ID from TFunc where FuncCode='ZJL'").toInt()));
    QVERIFY(position.loadPosition());
    // Another program deletes both rows meanwhile.
    db.exec("Delete from TEmployee; Drop Trigger TFunc_InUse; Delete from TFunc where FuncCode='ZJL'");
    employee.phoneEdit->setText(QStringLiteral("123"));
    employee.positionBox->setCurrentIndex(0);
    PromptScript prompts;
    // Both saves find their row gone and report the same changed-record message, and neither one
    // recreates its row.
    prompts.expectMessage(ERecordChanged(true).message()).expectMessage(ERecordChanged(true).message());
    employee.saveAndClose();
    position.saveAndClose();
    QVERIFY(!employee.saved() && !position.saved());
    QCOMPARE(Sql(db, "Select Count(*) from TEmployee"), QStringLiteral("0"));
    QCOMPARE(Sql(db, "Select Count(*) from TFunc where FuncCode='ZJL'"), QStringLiteral("0"));
}

void TestMasterData::employeeWithoutComputableCodeIsNotSaved() {
    TestDatabase db;
    Organisation(db);
    // A highest code of 0002 followed by twenty nines leaves no next code, as in
    // nextEmployeeCode's last data row. Saving stops with an information message and nothing is
    // stored.
    db.exec("Insert into TEmployee (Code,UserName,TypeCode,FuncCode) "
            "Values('000299999999999999999999','赵六','0002','ZJL')");
    EmployeeDialog dialog("0002");
    QVERIFY(dialog.loadEmployee(-1));
    dialog.nameEdit->setText(QStringLiteral("孙七"));
    dialog.positionBox->setCurrentIndex(0);
    PromptScript prompts;
    prompts.expect(PromptKind::Information, QString());
    dialog.saveAndClose();
    QVERIFY(prompts.seen().constLast().text.contains(QStringLiteral("请检查")));
    QVERIFY(!dialog.saved());
    QCOMPARE(Sql(db, "Select Count(*) from TEmployee where UserName='孙七'"), QStringLiteral("0"));
}

void TestMasterData::positionCodeIsProposedFromTheName() {
    TestDatabase db;
    PositionDialog dialog(-1);
    QVERIFY(dialog.loadPosition());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The dialog is made active so that key clicks reach it.
    QApplication::setActiveWindow(&dialog);
    dialog.nameEdit->setFocus();
    dialog.nameEdit->setText(QStringLiteral("总经理"));
    // Return in the name field fills in ZJL, the initials of the name's pinyin, and moves focus to
    // the code field without closing the dialog.
    QTest::keyClick(dialog.nameEdit, Qt::Key_Return); // moves on instead of saving
    QTRY_VERIFY(dialog.codeEdit->hasFocus());
    QCOMPARE(dialog.codeEdit->text(), QStringLiteral("ZJL"));
    QVERIFY(dialog.isVisible());
    dialog.nameEdit->setFocus();
    dialog.nameEdit->setText(QStringLiteral("副总经理"));
    dialog.codeEdit->setFocus();
    // A code already entered is not replaced when the name changes.
    QCOMPARE(dialog.codeEdit->text(), QStringLiteral("ZJL")); // a code already there is kept
}

void TestMasterData::duplicatePositionCodeThenCorrected() {
    TestDatabase db;
    Organisation(db);
    PositionDialog dialog(-1);
    QVERIFY(dialog.loadPosition());
    PromptScript prompts;
    // The code is checked before the name.
    prompts.expectMessage("编号尚未输入！");
    dialog.saveAndClose();
    // "zjl" differs from the stored ZJL only in case, and saving still fails.
    dialog.codeEdit->setText(QStringLiteral("zjl"));
    prompts.expectMessage("名称尚未输入！");
    dialog.saveAndClose();
    dialog.nameEdit->setText(QStringLiteral("总经理助理"));
    prompts.expectMessage("存储数据发生错误，可能您输入的编号已经被使用!");
    dialog.saveAndClose();
    QVERIFY(!dialog.saved());
    dialog.codeEdit->setText(QStringLiteral("ZJLZL"));
    dialog.saveAndClose();
    QVERIFY(dialog.saved());
    // The three positions are ZJL, XSY and the new ZJLZL.
    QCOMPARE(Sql(db, "Select Count(*) from TFunc"), QStringLiteral("3"));
}

void TestMasterData::positionDeletion() {
    TestDatabase db;
    Organisation(db);
    db.exec("Insert into TFunc (FuncCode,FuncName) Values('AAA','空闲')");
    PositionWindow list;
    QVERIFY(list.loadPositions());
    // Positions are listed by the pinyin of their names, so 空闲 comes before 销售员 and 总经理.
    QCOMPARE(list.positionGrid->cellText(0, 1), QStringLiteral("AAA")); // 空闲 comes first by name
    PromptScript prompts;
    prompts.expectQuestion("您确认删除选定的职位记录吗？\n职位：AAA 空闲", false)
        .expectQuestion("您确认删除选定的职位记录吗？\n职位：AAA 空闲", true);
    list.deletePosition();
    QVERIFY(prompts.seen().constLast().defaultNo);
    // After the accepted question AAA is gone, and XSY is now row 0.
    list.deletePosition();
    QCOMPARE(list.positions->recordCount(), 2);
    QCOMPARE(Sql(db, "Select Count(*) from TFunc"), QStringLiteral("2"));
    // XSY is used by an employee: the database refuses and the position stays.
    list.positions->setRecNo(0);
    // XSY is 张三's position. The delete is refused with a message, and the list keeps its two rows.
    prompts.expectQuestion("您确认删除选定的职位记录吗？\n职位：XSY 销售员", true)
        .expectMessage("指定职位信息可能已经被使用，不能删除！");
    list.deletePosition();
    QCOMPARE(list.positions->recordCount(), 2);
    QCOMPARE(Sql(db, "Select Count(*) from TFunc where FuncCode='XSY'"), QStringLiteral("1"));

    // Adding reloads the list in name order.
    ModalScript<PositionDialog> script{[](PositionDialog& d) {
        d.nameEdit->setText(QStringLiteral("出纳"));
        d.codeEdit->setText(QStringLiteral("CN"));
        d.confirmButton->click();
    }};
    // 出纳 sorts first by pinyin, so after the reload CN is row 0.
    list.addPosition();
    QCOMPARE(list.positionGrid->cellText(0, 1), QStringLiteral("CN"));
}

void TestMasterData::unchangedPositionKeepsItsLongCode() {
    TestDatabase db;
    Organisation(db);
    db.exec("Insert into TFunc (FuncCode,FuncName) Values('ZJLBGSZRZL001','总经理办公室主任助理')");
    PositionDialog dialog(int(Sql(db, "Select ID from TFunc where FuncName='总经理办公室主任助理'").toInt()));
    QVERIFY(dialog.loadPosition());
    // A 13-character stored code is shown whole, past the 10-character typing limit, and it saves
    // unchanged.
    QCOMPARE(dialog.codeEdit->text(), QStringLiteral("ZJLBGSZRZL001")); // shown whole
    dialog.saveAndClose();
    QVERIFY(dialog.saved());
    QCOMPARE(Sql(db, "Select Count(*) from TFunc where FuncCode='ZJLBGSZRZL001'"), QStringLiteral("1"));
    // A code proposed from a long name is not cut either.
    PositionDialog fresh(-1);
    QVERIFY(fresh.loadPosition());
    fresh.nameEdit->setText(QStringLiteral("中华人民共和国总经理办公室"));
    fresh.proposeCode();
    // One initial for each of the name's 13 characters gives a 13-letter code.
    QCOMPARE(fresh.codeEdit->text(), QStringLiteral("ZHRMGHGZJLBGS"));
}

void TestMasterData::positionsInPinyinOrder() {
    TestDatabase db;
    Organisation(db);
    // ZZ puts 出纳 last by code, so a list in name order differs from one in code order.
    db.exec("Insert into TFunc (FuncCode,FuncName) Values('ZZ','出纳')");
    const QStringList byName{"出纳", "销售员", "总经理"};
    PositionWindow list;
    QVERIFY(list.loadPositions());
    QStringList listed;
    for (int row = 0; row < list.positionGrid->model()->rowCount(); ++row)
        listed << list.positionGrid->cellText(row, 2);
    QCOMPARE(listed, byName);
    EmployeeDialog dialog("0002");
    QVERIFY(dialog.loadEmployee(-1));
    QStringList offered;
    for (int i = 0; i < dialog.positionBox->count(); ++i)
        offered << dialog.positionBox->itemText(i);
    // The employee dialog offers the positions in the same name order.
    QCOMPARE(offered, byName);
}

QTEST_MAIN(TestMasterData)
#include "tst_masterdata.moc"
