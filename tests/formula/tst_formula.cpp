// The formula design window, the formula editor and the two parameter pickers,
// and a formula built with the pickers alone evaluated by the allocation.

#include "classes/classtree.h"
#include "common/openwindow.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "formula/amountpickerdialog.h"
#include "formula/formulacheck.h"
#include "formula/formuladesignwindow.h"
#include "formula/formulaeditordialog.h"
#include "formula/headcountpickerdialog.h"
#include "shell/mainwindow.h"
#include "stats/statfill.h"
#include "stats/statlayout.h"
#include "support/modalscript.h"
#include "support/testsupport.h"
#include "widgets/datagrid.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The organisation of the examples: 销售部 (00010002) under 总部 (0001) with
// its employee 张三 (000100020003), the category 办公费 (00020001) under 管理费用
// (0002) and the position 经理 (01). 销售部 also has the sub-department 华东组
// and a second employee, 阿明, whose name sorts before both.
void Organisation(TestDatabase& db) {
    // Codes nest by prefix: in these rows each child's code extends its parent's by four digits,
    // ParTypeCode repeats that parent code, and nLeveal counts depth from 0. Employees hang off
    // departments through TypeCode; one employee sits directly under the top department and
    // another under the level-2 sub-department. The category table reuses the code '0001', so
    // department and category codes are told apart only by the tree they come from.
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values"
            "('0001','总部','',0),('00010001','财务部','0001',1),('00010002','销售部','0001',1),"
            "('000100020001','华东组','00010002',2);"
            "Insert into TEmployee (Code,UserName,TypeCode,FuncCode) Values"
            "('000100020003','张三','00010002','01'),('000100020004','阿明','00010002','02'),"
            "('00010901','李总','0001','01'),('0001000200010001','王五','000100020001','02');"
            "Insert into TCustClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values"
            "('0002','管理费用','',0),('00020001','办公费','0002',1),('0001','销售费用','',0);"
            "Insert into TFunc (FuncCode,FuncName) Values ('01','经理'),('02','职员')");
}

// The amount token as the picker writes it: COUNT, the department code and its name path ending in
// a backslash, a space, then the category code and its path. The doubled backslashes are C++
// escapes, so the text holds single ones.
const QString DepartmentAmount =
    QStringLiteral("{COUNT 00010002:总部\\销售部\\ 00020001:管理费用\\办公费\\}");
// When the left-hand node is an employee, the keyword becomes COUNTEMP and the path runs through
// the employee's departments down to the employee's own name.
const QString EmployeeAmount =
    QStringLiteral("{COUNTEMP 000100020003:总部\\销售部\\张三\\ 00020001:管理费用\\办公费\\}");

// Tests wait for exposure before clicking, so that item rectangles and viewport coordinates refer
// to painted geometry.
void Show(QWidget& window) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

// A mouse click on a node, its branch opened first as a user would.
void ClickNode(ClassTree* tree, const QString& code, Qt::KeyboardModifiers modifiers = {}) {
    // findNode looks the node up by code; the QVERIFY2 message prints that code when it is
    // missing.
    QTreeWidgetItem* node = tree->findNode(code);
    QVERIFY2(node, qPrintable(code));
    // A child of a collapsed branch is hidden and has an empty visual rectangle, so without
    // opening every ancestor the click would land at the wrong point.
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        p->setExpanded(true);
    // Scrolling first keeps the centre point inside the viewport on small or crowded trees.
    tree->scrollToItem(node);
    // Item views take mouse input on their viewport, not on the view itself. Passing the modifiers
    // through lets tests send a Ctrl+click.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualItemRect(node).center());
}

// A mouse click on the grid's row whose column shows text.
void ClickRow(DataGrid* grid, int column, const QString& text) {
    // Rows are scanned top to bottom and the first row whose cell text matches in the given column
    // is clicked.
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        if (grid->cellText(row, column) == text) {
            const QModelIndex index = grid->model()->index(row, column);
            grid->scrollTo(index);
            // As in ClickNode, the click goes to the viewport at the centre of the cell's
            // rectangle, after scrolling it into view.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
            return;
        }
    }
    // Reached only when no row matched, so a wrong name fails the test instead of silently
    // clicking nothing.
    QFAIL(qPrintable("no row shows " + text));
}

// Returns the column-0 texts of the direct children in display order, so comparing the list checks
// both membership and sort order.
QStringList ChildNames(const QTreeWidgetItem* node) {
    QStringList names;
    for (int i = 0; i < node->childCount(); ++i)
        names << node->child(i)->text(0);
    return names;
}

// GetDataBySQL returns the result as text, which is why counts below are compared with strings
// such as "1" and "0".
QString Sql(TestDatabase& db, const QString& statement) {
    return db.dm().GetDataBySQL(statement);
}

// Opens a design window in a shown frame; nullptr when it did not open.
FormulaDesignWindow* OpenDesignWindow(QMdiArea& area) {
    // The area is sized and shown first so that the design window opens into an exposed area and
    // its widgets have real geometry for mouse clicks.
    area.resize(1200, 800);
    area.show();
    // Returning nullptr lets callers fail with QVERIFY(w) instead of clicking widgets that were
    // never shown.
    if (!QTest::qWaitForWindowExposed(&area))
        return nullptr;
    // Registers this area as the one ShowFormulaDesignWindow opens into. Every test that uses it
    // calls SetChildArea(nullptr) at its end, because the area is a local that dies with the test.
    SetChildArea(&area);
    // ShowFormulaDesignWindow reports false when the window could not be opened, as in
    // designWindowNotOpened when a table is missing.
    if (!ShowFormulaDesignWindow())
        return nullptr;
    // The window is looked up among the area's descendants rather than taken from a return value.
    return area.findChild<FormulaDesignWindow*>();
}

} // namespace

// Each slot builds its own TestDatabase, so no test sees rows written by another. Under QTest, a
// slot with a matching _data slot runs once per row added there.
class TestFormula : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amountPickerBuildsTokensFromClicks();
    void employeesFollowTheSubDepartments();
    void amountPickerDepartmentsInNameOrder();
    void headcountPickerKeepsTheLastClick();
    void pickersReturnNothing_data();
    void pickersReturnNothing();
    void pickersSayWhatTheyCannotRead_data();
    void pickersSayWhatTheyCannotRead();
    void editorInsertsAtTheCursor_data();
    void editorInsertsAtTheCursor();
    void editorSavesThePairsRow_data();
    void editorSavesThePairsRow();
    void formulaCheck_data();
    void formulaCheck();
    void editorAsksBeforeSavingAFaultyFormula_data();
    void editorAsksBeforeSavingAFaultyFormula();
    void failedSaveKeepsTheEditorOpen();
    void rowDeletedMeanwhileIsNoSavedFormula();
    void unreadableRowKeepsTheEditorUnseen();
    void designWindowOpensAndRefreshesOnClicksAndRows();
    void designWindowAfterTheEditor_data();
    void designWindowAfterTheEditor();
    void designWindowEditNeedsPositionAndCategory_data();
    void designWindowEditNeedsPositionAndCategory();
    void designWindowNotOpened_data();
    void designWindowNotOpened();
    void formulaBuiltWithPickersIsAllocated();
};

// The token appears only once both trees have a node. A later click on either tree replaces just
// that tree's half of the token.
void TestFormula::amountPickerBuildsTokensFromClicks() {
    TestDatabase db;
    Organisation(db);
    // The handler runs when the modal AmountPickerDialog opens, which happens inside
    // PickAmountToken below. The script therefore has to exist before that call.
    ModalScript<> script{On<AmountPickerDialog>([](AmountPickerDialog& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("定义金额类参数"));
        Show(d);
        // Neither tree starts with a selection, so an immediate confirm yields an empty token.
        QVERIFY(!d.departmentEmployeeTree->selectedNode() && !d.categoryTree->selectedNode());
        ClickNode(d.departmentEmployeeTree, "00010002");
        QCOMPARE(d.tokenBox->text(), QString()); // no category yet
        ClickNode(d.categoryTree, "00020001");
        QCOMPARE(d.tokenBox->text(), DepartmentAmount);
        // Switching the left node to an employee turns COUNT into COUNTEMP and keeps the category
        // half unchanged.
        ClickNode(d.departmentEmployeeTree, "000100020003");
        QCOMPARE(d.tokenBox->text(), EmployeeAmount);
        // The box follows the keyboard too.
        const QString employeeOfTheTop =
            QStringLiteral("{COUNTEMP 000100020003:总部\\销售部\\张三\\ 0002:管理费用\\}");
        d.categoryTree->setFocus();
        // Up from 00020001 moves to the row above it, its parent 0002, and the token follows the
        // keyboard selection as it would a click.
        QTest::keyClick(d.categoryTree, Qt::Key_Up);
        QCOMPARE(ClassTree::recordOf(d.categoryTree->selectedNode()).code, QStringLiteral("0002"));
        QCOMPARE(d.tokenBox->text(), employeeOfTheTop);
        // Neither a Ctrl+click nor a click on empty space leaves a tree without
        // its node, and the box still agrees with the trees.
        ClickNode(d.categoryTree, "0002", Qt::ControlModifier);
        // A Ctrl+click on the selected node would normally deselect it; the tree must keep it so
        // the token never loses its category.
        QCOMPARE(ClassTree::recordOf(d.categoryTree->selectedNode()).code, QStringLiteral("0002"));
        // The point 5 pixels above the viewport's bottom edge lies below the last row, so this
        // click hits empty space.
        QTest::mouseClick(d.categoryTree->viewport(), Qt::LeftButton, {},
                          QPoint(10, d.categoryTree->viewport()->height() - 5));
        QCOMPARE(ClassTree::recordOf(d.categoryTree->selectedNode()).code, QStringLiteral("0002"));
        QCOMPARE(d.tokenBox->text(), employeeOfTheTop);
        // Both halves are set back to the department and the category before confirming, so the
        // returned token is DepartmentAmount.
        ClickNode(d.categoryTree, "00020001");
        ClickNode(d.departmentEmployeeTree, "00010002");
        d.confirmButton->click();
    })};
    // PickAmountToken returns the box's text from the confirmed dialog.
    QCOMPARE(PickAmountToken(), DepartmentAmount);
}

void TestFormula::employeesFollowTheSubDepartments() {
    TestDatabase db;
    Organisation(db);
    AmountPickerDialog d;
    // The lists are loaded without showing the dialog; the call reports success as a bool.
    QVERIFY(d.loadDepartmentsAndEmployees());
    // Departments by name, then the department's employees in the order of their IDs.
    QTreeWidgetItem* top = d.departmentEmployeeTree->findNode("0001");
    // Under the top department, its sub-departments come first by name, then the employee filed
    // directly under it.
    QCOMPARE(ChildNames(top), (QStringList{"财务部", "销售部", "李总"}));
    QTreeWidgetItem* sales = d.departmentEmployeeTree->findNode("00010002");
    // Departments precede employees whatever their names, and the two employees follow ID order,
    // so the one whose name sorts first still comes last.
    QCOMPARE(ChildNames(sales), (QStringList{"华东组", "张三", "阿明"}));
    // An employee of the level-2 sub-department nests under that sub-department, not under the
    // department above it.
    QCOMPARE(ChildNames(sales->child(0)), QStringList{"王五"});
    // Employee nodes carry their row id, a positive number, while department nodes carry -1.
    QCOMPARE(ClassTree::recordOf(sales->child(1)).code, QStringLiteral("000100020003"));
    QVERIFY(ClassTree::recordOf(sales->child(1)).id > 0);
    QCOMPARE(ClassTree::recordOf(sales).id, -1);
}

void TestFormula::amountPickerDepartmentsInNameOrder() {
    TestDatabase db;
    // Code order and name order differ at both levels.
    db.exec("Insert into TEmpClass (TypeCode,TypeName,ParTypeCode,nLeveal) Values"
            "('0001','总部','',0),('0002','财务中心','',0),('00010001','销售部','0001',1),"
            "('00010002','办公室','0001',1)");
    AmountPickerDialog d;
    QVERIFY(d.loadDepartmentsAndEmployees());
    // A plain department tree, loaded Linked, serves as the reference the picker's tree must
    // match.
    ClassTree departments; // as every other department tree shows them
    QVERIFY(departments.loadClassTable(ClassTable::Departments, ClassForest::Linking::Linked));
    // Both trees are held to the same order at the top level and one level down.
    for (ClassTree* tree : {d.departmentEmployeeTree, &departments}) {
        QCOMPARE(ChildNames(tree->invisibleRootItem()), (QStringList{"财务中心", "总部"}));
        QCOMPARE(ChildNames(tree->findNode("0001")), (QStringList{"办公室", "销售部"}));
    }
}

// The headcount picker offers a department tree and a position grid, and the token always comes
// from whichever of them was clicked last.
void TestFormula::headcountPickerKeepsTheLastClick() {
    TestDatabase db;
    Organisation(db);
    ModalScript<> script{On<HeadcountPickerDialog>([](HeadcountPickerDialog& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("定义人数类参数"));
        Show(d);
        // At opening the first top-level department is selected, but no token is written until a
        // click.
        QCOMPARE(d.departmentTree->selectedNode(),
                 d.departmentTree->topLevelItem(0)); // selected, but no token
        QCOMPARE(d.tokenBox->text(), QString());
        // Two levels: the level-2 department stands directly under the top level.
        QCOMPARE(d.departmentTree->findNode("000100020001")->parent(), d.departmentTree->findNode("0001"));
        ClickNode(d.departmentTree, "000100020001");
        // Unlike the amount token, SUM_D carries only the department's own name, not its path.
        QCOMPARE(d.tokenBox->text(), QStringLiteral("{SUM_D 000100020001:华东组}"));
        ClickNode(d.departmentTree, "00010002");
        QCOMPARE(d.tokenBox->text(), QStringLiteral("{SUM_D 00010002:销售部}"));
        // Column 2 of the grid shows the position name. Clicking a position replaces the
        // department token with a SUM_F token for position code 01.
        ClickRow(d.positionGrid, 2, "经理");
        QCOMPARE(d.tokenBox->text(), QStringLiteral("{SUM_F 01:经理}"));
        // A release over the empty area below the rows takes the current row.
        ClickNode(d.departmentTree, "00010002");
        QTest::mouseClick(d.positionGrid->viewport(), Qt::LeftButton, {},
                          QPoint(20, d.positionGrid->viewport()->height() - 5));
        QCOMPARE(d.tokenBox->text(), QStringLiteral("{SUM_F 01:经理}"));
        d.confirmButton->click();
    })};
    // The token from the last click before confirming is the one returned.
    QCOMPARE(PickHeadcountToken(), QStringLiteral("{SUM_F 01:经理}"));
}

// Each row picks a picker and a way of leaving it. "confirmButton at once" confirms without any
// click, so the box is still empty.
void TestFormula::pickersReturnNothing_data() {
    QTest::addColumn<bool>("amount");
    QTest::addColumn<QString>("close"); // how the picker is left after a click
    QTest::newRow("amount, 取消") << true << "cancelButton";
    QTest::newRow("amount, Esc") << true << "Esc";
    QTest::newRow("amount, 确认 at once") << true << "confirmButton at once";
    QTest::newRow("headcount, 取消") << false << "cancelButton";
    QTest::newRow("headcount, 确认 at once") << false << "confirmButton at once";
}

void TestFormula::pickersReturnNothing() {
    QFETCH(bool, amount);
    QFETCH(QString, close);
    TestDatabase db;
    Organisation(db);
    // The body is shared by both pickers; categories is nullptr for the headcount picker, whose
    // second list is a grid rather than a tree.
    auto work = [close](QDialog& d, ClassTree* departments, ClassTree* categories) {
        Show(d);
        // In the confirm-at-once case nothing is clicked, so the token box stays empty.
        if (close != "confirmButton at once") {
            ClickNode(departments, "00010002");
            if (categories)
                ClickNode(categories, "00020001");
            // A token is present before leaving, so the empty result below comes from how the
            // dialog was closed, not from an empty box.
            QVERIFY(!d.findChild<QLineEdit*>("tokenBox")->text().isEmpty());
        }
        if (close == "Esc") {
            // Esc reaches the dialog only when it is the active window.
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QTest::keyClick(&d, Qt::Key_Escape);
        } else {
            // Buttons are found by object name because the lambda sees only a QDialog.
            d.findChild<QPushButton*>(close == "cancelButton" ? "cancelButton" : "confirmButton")->click();
        }
        // Cancel and Esc reject, while confirming at once accepts; either way the picker function
        // must return an empty token.
        QVERIFY(d.result() == (close == "confirmButton at once" ? QDialog::Accepted : QDialog::Rejected));
    };
    if (amount) {
        ModalScript<> script{On<AmountPickerDialog>(
            [&](AmountPickerDialog& d) { work(d, d.departmentEmployeeTree, d.categoryTree); })};
        QCOMPARE(PickAmountToken(), QString());
    } else {
        ModalScript<> script{
            On<HeadcountPickerDialog>([&](HeadcountPickerDialog& d) { work(d, d.departmentTree, nullptr); })};
        QCOMPARE(PickHeadcountToken(), QString());
    }
}

// Each row drops the table that only that picker reads.
void TestFormula::pickersSayWhatTheyCannotRead_data() {
    QTest::addColumn<bool>("amount");
    QTest::addColumn<QString>("table");
    QTest::newRow("amount, employees") << true << "TEmployee";
    QTest::newRow("headcount, positions") << false << "TFunc";
}

// A picker that cannot read its lists says so and is not shown.
void TestFormula::pickersSayWhatTheyCannotRead() {
    QFETCH(bool, amount);
    QFETCH(QString, table);
    TestDatabase db;
    Organisation(db);
    // The named table is dropped after Organisation filled it, so the picker's load fails.
    db.exec("Drop Table " + table);
    // The prompt script expects exactly this message box text, shown while the picker is loading
    // its lists.
    PromptScript prompts;
    prompts.expectMessage("读取数据出现错误。");
    // Built with no handler: no picker dialog is scripted, and the call must return an empty
    // string.
    ModalScript<> none{};
    QCOMPARE(amount ? PickAmountToken() : PickHeadcountToken(), QString());
}

// selectionStart is the anchor and selectionEnd the caret, so an end below the start makes a
// backward selection.
void TestFormula::editorInsertsAtTheCursor_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd"); // the caret
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");
    const QString token = QStringLiteral("{SUM_D 0001:总部}");
    // The token is 15 characters long, so position 15 puts the caret right after its closing
    // brace.
    QTest::newRow("* right after a token") << token << 15 << 15 << "timesButton" << token + "*";
    // In "a+b-c" the range 2 to 3 covers b, which the bracket replaces, giving "a+(-c".
    QTest::newRow("( over a selection") << "a+b-c" << 2 << 3 << "openParenthesisButton"
                                        << "a+(-c";
    QTest::newRow("- at the caret") << "ab" << 1 << 1 << "minusButton"
                                    << "a-b";
    // Anchor 2 with caret 1 selects the '*' backwards, and '+' replaces it just as with a forward
    // selection.
    QTest::newRow("+ over a backward selection") << "a*b" << 2 << 1 << "plusButton"
                                                 << "a+b";
    // Several button names are separated by commas and clicked in order, each inserting at the
    // caret the previous one left.
    QTest::newRow("/ and ) at the end") << "x" << 1 << 1 << "divideButton,closeParenthesisButton"
                                        << "x/)";
    QTest::newRow("amount token at the caret") << "2*" << 2 << 2 << "amountParameterButton"
                                               << "2*" + DepartmentAmount;
    // The range 2 to 3 in "1/x" covers x, so the department token replaces it.
    QTest::newRow("headcount token over a selection") << "1/x" << 2 << 3 << "headcountParameterButton"
                                                      << "1/{SUM_D 00010002:销售部}";
    // A cancelled picker leaves the text and its selected x untouched.
    QTest::newRow("cancelled picker") << "1/x" << 2 << 3 << "headcountParameterButton cancelled"
                                      << "1/x";
    // A picker confirmed with nothing clicked returns an empty token, and an empty token changes
    // nothing.
    QTest::newRow("picker confirmed empty") << "1/x" << 2 << 3 << "amountParameterButton empty"
                                            << "1/x";
}

// The buttons put their text where the cursor is and leave the user's
// clipboard as it was.
void TestFormula::editorInsertsAtTheCursor() {
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(QString, button);
    QFETCH(QString, expected);
    TestDatabase db;
    Organisation(db);
    // The editor is built for position 01 and category 00020001; loadFormula reads that pair's
    // stored formula, of which there is none here.
    FormulaEditorDialog editor("01", "00020001");
    QVERIFY(editor.loadFormula());
    editor.formulaEdit->setPlainText(text);
    QTextCursor cursor = editor.formulaEdit->textCursor();
    // Setting the position once and then again with KeepAnchor makes the first value the anchor
    // and the second the caret.
    cursor.setPosition(selectionStart);
    cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
    editor.formulaEdit->setTextCursor(cursor);
    // A known clipboard value lets the test tell whether inserting used the clipboard.
    QGuiApplication::clipboard()->setText("before");

    // Operator buttons are clicked directly; the parameter buttons open a modal picker and so need
    // a script.
    if (!button.contains("ParameterButton")) {
        for (const QString& name : button.split(','))
            editor.findChild<QToolButton*>(name)->click();
    } else {
        // The nested conditional chooses one handler per row. The final branch serves
        // "amountParameterButton empty" and confirms without any click.
        ModalScript<> script{
            button == "amountParameterButton"      ? On<AmountPickerDialog>([](AmountPickerDialog& d) {
                Show(d);
                ClickNode(d.categoryTree, "00020001");
                ClickNode(d.departmentEmployeeTree, "00010002");
                d.confirmButton->click();
            })
            : button == "headcountParameterButton" ? On<HeadcountPickerDialog>([](HeadcountPickerDialog& d) {
                  Show(d);
                  ClickNode(d.departmentTree, "00010002");
                  d.confirmButton->click();
              })
            : button == "headcountParameterButton cancelled"
                ? On<HeadcountPickerDialog>([](HeadcountPickerDialog& d) {
                      Show(d);
                      ClickNode(d.departmentTree, "00010002");
                      d.cancelButton->click();
                  })
                : On<AmountPickerDialog>([](AmountPickerDialog& d) { d.confirmButton->click(); })};
        (button.startsWith("amountParameterButton") ? editor.amountParameterButton
                                                    : editor.headcountParameterButton)
            ->click();
    }
    QCOMPARE(editor.formulaEdit->toPlainText(), expected);
    // After every insertion the clipboard still holds what the user had put there.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestFormula::editorSavesThePairsRow_data() {
    // "(none)" marks a pair with no row; "1+" is an existing row with an unfinished formula that
    // is still loaded as it stands.
    QTest::addColumn<QString>("stored"); // the pair's formula before, "(none)" without a row
    QTest::addColumn<QString>("typed");
    QTest::newRow("pair without a row, empty memo") << "(none)"
                                                    << "";
    QTest::newRow("pair without a row") << "(none)"
                                        << "{SUM_F 01:经理}*2";
    QTest::newRow("pair with a row") << "1+"
                                     << "{SUM_F 01:经理}*2";
}

void TestFormula::editorSavesThePairsRow() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    TestDatabase db;
    Organisation(db);
    // The stored value is spliced into the SQL text; the rows used here contain no quotes.
    if (stored != "(none)")
        db.exec("Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('01','00020001','" + stored +
                "')");
    // A row for the same position but another category must come through the save unchanged.
    db.exec("Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('01','0002','other')");
    ModalScript<> script{On<FormulaEditorDialog>([&](FormulaEditorDialog& d) {
        // The title is "修改" followed by the caption passed to ShowFormulaEditor.
        QCOMPARE(d.windowTitle(), QStringLiteral("修改公式>> 职位=经理,费用=管理费用\\办公费\\"));
        // The editor opens on the stored formula, or on empty text when the pair has no row.
        QCOMPARE(d.formulaEdit->toPlainText(), stored == "(none)" ? QString() : stored);
        d.formulaEdit->setPlainText(typed);
        d.saveButton->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    })};
    QVERIFY(ShowFormulaEditor("01", "00020001", "公式>> 职位=经理,费用=管理费用\\办公费\\"));
    // Exactly one row afterwards: saving inserts when the pair had none and updates when it had
    // one, never adding a second.
    QCOMPARE(Sql(db, "Select Count(*) from TFormula Where FuncCode='01' And CustTypeCode='00020001'"), "1");
    // Even an empty memo is saved as a non-null value, so the pair counts as having a formula.
    QCOMPARE(Sql(db, "Select Count(*) from TFormula Where FuncCode='01' And CustTypeCode='00020001' And "
                     "Formula is not null"),
             "1");
    QCOMPARE(Sql(db, "Select Formula from TFormula Where FuncCode='01' And CustTypeCode='00020001'"), typed);
    // Only the edited pair's row is written.
    QCOMPARE(Sql(db, "Select Formula from TFormula Where CustTypeCode='0002'"), "other");
}

void TestFormula::formulaCheck_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QStringList>("problems");
    // first is a zero-based index, while the messages count characters from 1. In "{SUM_F
    // 01:经理}+2)*3" the token takes indexes 0 to 12, '+' is 13, '2' is 14 and ')' is 15, so the
    // message names the 16th character.
    QTest::addColumn<int>("first"); // where the first problem is; -1 for none
    // "{SUM_F 01:经理}" is 13 characters long.
    QTest::newRow("valid") << "-" + EmployeeAmount + "/{SUM_F 01:经理}+({SUM_D 00010002:销售部}-1)^2"
                           << QStringList() << -1;
    // Empty text is no formula and raises no problem.
    QTest::newRow("empty: no formula") << "" << QStringList() << -1;
    // Blanks alone leave the formula unfinished, and the problem is placed at the end, index 2.
    QTest::newRow("blanks only") << "  " << QStringList{"公式末尾：公式不完整，缺少数值或参数"} << 2;
    // The text is 1 + 13 + 2 = 16 characters long, so the missing bracket is placed at 16, its
    // end.
    QTest::newRow("parenthesis left open")
        << "({SUM_F 01:经理}+2" << QStringList{"公式末尾：缺少右括号"} << 16;
    QTest::newRow("parenthesis closing nothing")
        << "{SUM_F 01:经理}+2)*3" << QStringList{"第 16 个字符处：多余的右括号"} << 15;
    // The minus sits at index 14, just after '*'. A minus is accepted at the start of a formula
    // but not directly after an operator.
    QTest::newRow("operator followed by minus")
        << "{SUM_F 01:经理}*-2" << QStringList{"第 15 个字符处：此处应为数值、参数或左括号"} << 14;
    // The space at index 1 is skipped, and the token starting at index 2 lacks an operator before
    // it.
    QTest::newRow("no operator before a token")
        << "2 {SUM_F 01:经理}" << QStringList{"第 3 个字符处：此处缺少运算符"} << 2;
    // An unknown keyword is reported at its opening brace, index 3.
    QTest::newRow("unknown token") << "10*{SUM_X 01:经理}" << QStringList{"第 4 个字符处：无法识别的字符“{”"}
                                   << 3;
    QTest::newRow("unknown name") << "{SUM_F 01:经理}*rate"
                                  << QStringList{"第 15 个字符处：无法识别的名称“rate”"} << 14;
    // All unknown codes are gathered into one message, departments before positions. The position
    // is index 2, the first token holding an unknown code.
    QTest::newRow("unknown codes") << "1+{COUNT 9999:总部\\ 00020001:管理费用\\办公费\\}/{SUM_F 07:司机}"
                                   << QStringList{"公式中的代码不存在：部门 9999、职位 07。"} << 2;
    // The unfinished end, at index 18, is listed first, yet first is 2: the reported position is
    // the earliest place in the text, not that of the first message.
    QTest::newRow("unknown code and unfinished")
        << "2+{SUM_D 9999:总部}*"
        << QStringList{"公式末尾：公式不完整，缺少数值或参数", "公式中的代码不存在：部门 9999。"} << 2;
}

// The check reads the formula as the allocation will, and places each problem
// in the text as typed.
void TestFormula::formulaCheck() {
    QFETCH(QString, formula);
    QFETCH(QStringList, problems);
    QFETCH(int, first);
    TestDatabase db;
    Organisation(db);
    KnownCodes known;
    // KnownCodes reads the codes Organisation inserted through the global DM.
    QVERIFY(known.load(*DM));
    // The check takes only the text and the known codes, so no dialog is involved.
    const FormulaCheck check = CheckFormula(formula, known);
    QCOMPARE(check.problems(), problems);
    QCOMPARE(check.passed(), problems.isEmpty());
    // The int from the data column is cast to qsizetype so that QCOMPARE compares equal types.
    QCOMPARE(check.firstProblemPosition(), qsizetype(first));
}

void TestFormula::editorAsksBeforeSavingAFaultyFormula_data() {
    QTest::addColumn<QString>("typed");
    // Several problems are joined by newlines, the syntax problem before the unknown codes.
    QTest::addColumn<QString>("problems"); // named in the question; empty: no question
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("cursor"); // where No leaves the cursor
    QTest::newRow("mistyped department, saved all the same")
        << "{SUM_D 9999:总部}*10"
        << "公式中的代码不存在：部门 9999。" << true << 0;
    // The unknown code's token starts at index 3, after "10*", so No leaves the cursor there.
    QTest::newRow("mistyped department, not saved") << "10*{SUM_D 9999:总部}"
                                                    << "公式中的代码不存在：部门 9999。" << false << 3;
    // An employee and a category are both named in one message, the employee first.
    QTest::newRow("deleted employee and category")
        << "{COUNTEMP 000100029999:总部\\销售部\\某人\\ 00029999:管理费用\\旧类别\\}/{SUM_F 01:经理}"
        << "公式中的代码不存在：员工 000100029999、费用类别 00029999。" << false << 0;
    // "1++" fails at index 2, the 3rd character. Only that first syntax problem is named, not the
    // unfinished token after the newline.
    QTest::newRow("not a valid formula, saved as typed")
        << "1++ (\n{SUM_D"
        << "第 3 个字符处：此处应为数值、参数或左括号" << true << 0;
    // The token takes indexes 0 to 12, "*2+" 13 to 15, the second token 16 to 28, '/' 29 and '-'
    // 30, hence the 31st character. The cursor still goes to 0, where the unknown position code
    // starts, because that is earlier.
    QTest::newRow("operator followed by minus and a mistyped position, not saved")
        << "{SUM_F 09:经理}*2+{SUM_F 01:经理}/-3"
        << "第 31 个字符处：此处应为数值、参数或左括号\n"
           "公式中的代码不存在：职位 09。"
        << false << 0;
    // The bracket at index 16 follows "2 " with no operator, so No puts the cursor at 16.
    QTest::newRow("missing operator, not saved") << "{SUM_F 01:经理}*2 (3)"
                                                 << "第 17 个字符处：此处缺少运算符" << false << 16;
    // Codes that all exist in a formula that parses raise no question, and Save goes straight
    // through.
    QTest::newRow("codes that exist") << EmployeeAmount + "/{SUM_F 01:经理}+{SUM_D 00010002:销售部}"
                                      << "" << true << 0;
}

// Saving a formula the allocation cannot read, or one that names codes which
// do not exist, asks first with every problem; No keeps the editor open with
// the formula unsaved and the cursor at the first problem.
void TestFormula::editorAsksBeforeSavingAFaultyFormula() {
    QFETCH(QString, typed);
    QFETCH(QString, problems);
    QFETCH(bool, yes);
    QFETCH(int, cursor);
    TestDatabase db;
    Organisation(db);
    ModalScript<> script{On<FormulaEditorDialog>([&](FormulaEditorDialog& d) {
        d.formulaEdit->setPlainText(typed);
        // Created inside the handler, so its expectation covers only the save click below.
        PromptScript prompts;
        if (!problems.isEmpty())
            prompts.expectQuestion(problems + QStringLiteral("\n分摊时使用这个公式的单元格将计算"
                                                             "出错，按 0.00 填写。\n仍然保存这个公式吗？"),
                                   yes);
        d.saveButton->click();
        // Answering No leaves the dialog open and unfinished, so its result is still Rejected.
        QCOMPARE(d.result(), int(yes ? QDialog::Accepted : QDialog::Rejected));
        if (!yes) {
            QCOMPARE(d.formulaEdit->textCursor().position(), cursor);
            QCOMPARE(d.formulaEdit->toPlainText(), typed);
            // The dialog is left with Cancel, so nothing is saved on the No path.
            d.cancelButton->click();
        }
    })};
    QVERIFY(ShowFormulaEditor("01", "00020001", "公式："));
    // The row is looked up by its formula text: one row after Yes, none after No.
    QCOMPARE(Sql(db, "Select Count(*) from TFormula Where Formula='" + typed + "'"), yes ? "1" : "0");
}

void TestFormula::failedSaveKeepsTheEditorOpen() {
    TestDatabase db;
    Organisation(db);
    // The trigger aborts every insert into TFormula, so the first save fails in the database.
    db.exec("Create Trigger Refuse Before Insert On TFormula Begin Select Raise(Abort,'refused'); End");
    ModalScript<> script{On<FormulaEditorDialog>([&](FormulaEditorDialog& d) {
        d.formulaEdit->setPlainText("{SUM_F 01:经理}");
        {
            // The scope limits the expected message to the failed click; the retry below must
            // raise none.
            PromptScript prompts;
            prompts.expectMessage("保存数据发生错误！");
            d.saveButton->click();
        }
        QCOMPARE(d.result(), int(QDialog::Rejected)); // still open
        QCOMPARE(d.formulaEdit->toPlainText(), QStringLiteral("{SUM_F 01:经理}"));
        // With the trigger gone, the same editor saves the same text without being reopened.
        db.exec("Drop Trigger Refuse");
        d.saveButton->click(); // the same row, tried again
        QCOMPARE(d.result(), int(QDialog::Accepted));
    })};
    QVERIFY(ShowFormulaEditor("01", "00020001", "公式："));
    // A single row holds the formula, so the failed attempt left nothing behind.
    QCOMPARE(Sql(db, "Select Formula from TFormula"), QStringLiteral("{SUM_F 01:经理}"));
}

void TestFormula::rowDeletedMeanwhileIsNoSavedFormula() {
    TestDatabase db;
    Organisation(db);
    db.exec("Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('01','00020001','1')");
    ModalScript<> script{On<FormulaEditorDialog>([&](FormulaEditorDialog& d) {
        db.exec("Delete from TFormula"); // another program, meanwhile
        d.formulaEdit->setPlainText("2");
        {
            PromptScript prompts;
            // The message for a record that has vanished is taken from ERecordChanged itself
            // rather than written out here.
            prompts.expectMessage(ERecordChanged(true).message());
            d.saveButton->click();
        }
        QCOMPARE(d.result(), int(QDialog::Rejected)); // still open
        d.cancelButton->click();
    })};
    // The dialog was cancelled, so the return value is not checked.
    ShowFormulaEditor("01", "00020001", "公式：");
    // The save neither recreated the deleted row nor inserted a new one.
    QCOMPARE(Sql(db, "Select Count(*) from TFormula"), QStringLiteral("0"));
}

void TestFormula::unreadableRowKeepsTheEditorUnseen() {
    TestDatabase db;
    // No Organisation is needed here: reading the pair's row fails as soon as the table is
    // missing.
    db.exec("Drop Table TFormula");
    PromptScript prompts;
    prompts.expectMessage("读取本地数据发生错误！");
    ModalScript<> none{};
    // ShowFormulaEditor reports false, and the empty script confirms the editor was never shown.
    QVERIFY(!ShowFormulaEditor("01", "00020001", "公式："));
}

void TestFormula::designWindowOpensAndRefreshesOnClicksAndRows() {
    TestDatabase db;
    Organisation(db);
    // Three pairs: position 01 and 02 with category 00020001, and position 01 with the top
    // category 0002.
    db.exec("Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('01','00020001','{SUM_F 01:经理}'),"
            "('02','00020001','1+1'),('01','0002','9')");
    MainWindow main;
    main.resize(1400, 900);
    Show(main);
    main.action("openFormulaDesignAction")->trigger();
    // Triggering twice opens two windows; the last one in the list is inspected.
    main.action("openFormulaDesignAction")->trigger(); // a new window each time
    QCOMPARE(main.mdiArea()->subWindowList().size(), 2);
    auto* w = qobject_cast<FormulaDesignWindow*>(main.mdiArea()->subWindowList().constLast()->widget());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("公式定义"));
    // A fixed dialog-style border: no resizing, no maximise box; it can be
    // minimised and restored.
    const QMdiSubWindow* frame = main.mdiArea()->subWindowList().constLast();
    // Equal minimum and maximum sizes make the frame impossible to resize.
    QCOMPARE(frame->minimumSize(), frame->maximumSize());
    QVERIFY(!(frame->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Opened on the first position and the first category, and showing their formula.
    QCOMPARE(ClassTree::recordOf(w->categoryTree->selectedNode()).code, QStringLiteral("0002"));
    QCOMPARE(w->formulaGroup->title(), QStringLiteral("公式>> 职位=经理,费用=管理费用\\"));
    // The pair of position 01 and category 0002 has the row with formula "9".
    QCOMPARE(w->formulaDisplay->toPlainText(), QStringLiteral("9"));

    ClickNode(w->categoryTree, "00020001");
    // formulaCaption gives the group's title text, now extended by the category's full path.
    QCOMPARE(w->formulaCaption(), QStringLiteral("公式>> 职位=经理,费用=管理费用\\办公费\\"));
    QCOMPARE(w->formulaDisplay->toPlainText(), QStringLiteral("{SUM_F 01:经理}"));
    // Selecting the second position makes the pair 02 and 00020001, whose formula is "1+1".
    ClickRow(w->positionGrid, 2, "职员");
    QCOMPARE(w->formulaCaption(), QStringLiteral("公式>> 职位=职员,费用=管理费用\\办公费\\"));
    QCOMPARE(w->formulaDisplay->toPlainText(), QStringLiteral("1+1"));
    // The keyboard moves in the tree and the display follows; the editor
    // takes the new category with its caption.
    w->categoryTree->setFocus();
    QTest::keyClick(w->categoryTree, Qt::Key_Up);
    QCOMPARE(ClassTree::recordOf(w->categoryTree->selectedNode()).code, QStringLiteral("0002"));
    QCOMPARE(w->formulaCaption(), QStringLiteral("公式>> 职位=职员,费用=管理费用\\"));
    // The pair 02 and 0002 has no row, so the display is empty rather than stale.
    QCOMPARE(w->formulaDisplay->toPlainText(), QString());
    // A Ctrl+click or a click on empty space keeps the category.
    ClickNode(w->categoryTree, "0002", Qt::ControlModifier);
    QTest::mouseClick(w->categoryTree->viewport(), Qt::LeftButton, {},
                      QPoint(10, w->categoryTree->viewport()->height() - 5));
    QCOMPARE(ClassTree::recordOf(w->categoryTree->selectedNode()).code, QStringLiteral("0002"));
    {
        // The editor's title is the window's current caption prefixed with "修改"; saving creates
        // the row for 02 and 0002.
        ModalScript<> script{On<FormulaEditorDialog>([](FormulaEditorDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("修改公式>> 职位=职员,费用=管理费用\\"));
            d.formulaEdit->setPlainText("2*3");
            d.saveButton->click();
        })};
        w->editButton->click();
    }
    QCOMPARE(Sql(db, "Select Formula from TFormula Where FuncCode='02' And CustTypeCode='0002'"), "2*3");
    // After the editor closes, the display is reloaded from the row just written.
    QCOMPARE(w->formulaDisplay->toPlainText(), QStringLiteral("2*3"));
    // Moving back to the first position refreshes with the selected category.
    QTest::keyClick(w->positionGrid, Qt::Key_Up);
    QCOMPARE(w->formulaCaption(), QStringLiteral("公式>> 职位=经理,费用=管理费用\\"));
    QCOMPARE(w->formulaDisplay->toPlainText(), QStringLiteral("9"));

    // Esc closes the window.
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    w->formulaDisplay->setFocus();
    QTest::keyClick(w->formulaDisplay, Qt::Key_Escape);
    // QTRY_COMPARE polls because the subwindow may close after the key event returns. The first
    // window opened stays.
    QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 1);
    // Clears the global child area before main and its MDI area are destroyed.
    SetChildArea(nullptr);
}

void TestFormula::designWindowAfterTheEditor_data() {
    // Each row combines having a stored row or not with saving or cancelling in the editor.
    QTest::addColumn<QString>("stored"); // "(none)": the pair has no row
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pair without a row, saved") << "(none)" << true << "{SUM_D 0001:总部}";
    QTest::newRow("pair without a row, cancelled") << "(none)" << false << "";
    QTest::newRow("pair with a row, saved") << "1" << true << "{SUM_D 0001:总部}";
    QTest::newRow("pair with a row, cancelled") << "1" << false << "1";
}

void TestFormula::designWindowAfterTheEditor() {
    QFETCH(QString, stored);
    QFETCH(bool, save);
    QFETCH(QString, expected);
    TestDatabase db;
    Organisation(db);
    if (stored != "(none)")
        db.exec("Insert into TFormula (FuncCode,CustTypeCode,Formula) Values ('01','00020001','" + stored +
                "')");
    QMdiArea area;
    FormulaDesignWindow* w = OpenDesignWindow(area);
    QVERIFY(w);
    ClickNode(w->categoryTree, "00020001");
    // The caption is kept so the test can show that a round trip through the editor leaves it as
    // it was.
    const QString caption = w->formulaCaption();
    {
        ModalScript<> script{On<FormulaEditorDialog>([save](FormulaEditorDialog& d) {
            d.formulaEdit->setPlainText("{SUM_D 0001:总部}");
            (save ? d.saveButton : d.cancelButton)->click();
        })};
        w->editButton->click();
    }
    QCOMPARE(w->formulaCaption(), caption);
    // Saving shows the new text; cancelling shows the stored formula again, or nothing when the
    // pair has no row.
    QCOMPARE(w->formulaDisplay->toPlainText(), expected);
    // A row exists afterwards unless there was none and the editor was cancelled, so cancelling
    // never inserts.
    QCOMPARE(Sql(db, "Select Count(*) from TFormula"), stored == "(none)" && !save ? "0" : "1");
    SetChildArea(nullptr);
}

// Each row empties one of the two lists, so the window opens with nothing to form a pair from.
void TestFormula::designWindowEditNeedsPositionAndCategory_data() {
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("message");
    QTest::newRow("no positions") << "Drop Trigger TFunc_InUse; Delete from TFunc"
                                  << "没有选择/录入职位！";
    QTest::newRow("no categories") << "Delete from TCustClass"
                                   << "请选择一个费用分类！";
}

void TestFormula::designWindowEditNeedsPositionAndCategory() {
    QFETCH(QString, removed);
    QFETCH(QString, message);
    TestDatabase db;
    Organisation(db);
    // The removal happens before the window opens, so it loads an empty list.
    db.exec(removed);
    QMdiArea area;
    FormulaDesignWindow* w = OpenDesignWindow(area);
    QVERIFY(w);
    PromptScript prompts;
    prompts.expectMessage(message);
    ModalScript<> none{};
    // Edit shows the message instead of opening an editor, which the empty script covers.
    w->editButton->click();
    SetChildArea(nullptr);
}

void TestFormula::designWindowNotOpened_data() {
    QTest::addColumn<QString>("dropped");
    // Both rows name a message; an empty value would expect none.
    QTest::addColumn<QString>("message"); // empty: none
    QTest::newRow("positions unreadable") << "Drop Table TFunc"
                                          << "读取数据出现错误。";
    QTest::newRow("categories unreadable") << "Drop Table TCustClass"
                                           << "读取数据出现错误。";
}

void TestFormula::designWindowNotOpened() {
    QFETCH(QString, dropped);
    QFETCH(QString, message);
    TestDatabase db;
    // Only the dropped table matters here, so no organisation is inserted.
    db.exec(dropped);
    PromptScript prompts;
    if (!message.isEmpty())
        prompts.expectMessage(message);
    QMdiArea area;
    // Besides reporting failure, no subwindow is left behind in the area.
    QVERIFY(!OpenDesignWindow(area));
    QVERIFY(area.subWindowList().isEmpty());
    SetChildArea(nullptr);
}

// On the demo organisation, with a few expenses of January 2020 (a month the
// demo records never reach), a salesperson's share of transport costs:
// ({COUNT 华东销售部 运输费} + {COUNTEMP 朱海涛 运输费}) / ({SUM_F 销售员} - {SUM_D 华东销售部})
// = (1000.00 + 500.50 + 500.50) / (12 - 6) = 2001.00 / 6 = 333.50.
void TestFormula::formulaBuiltWithPickersIsAllocated() {
    // The temporary directory and the database file inside it are removed when the test ends.
    QTemporaryDir dir;
    const QString file = dir.filePath("Data.MDB");
    QString error;
    // The database is built from the demo schema script, and any error text is shown in the
    // failure message.
    QVERIFY2(MakeSchemaDatabase(file, {BRIMSOLL_SOURCE_DIR "/db/demo.sql"}, &error), qPrintable(error));
    TDM dm;
    QVERIFY(dm.Connect(file));
    // The global DM is pointed at the demo connection, and the scope guard restores the previous
    // one on every exit, including an early return from a failed check.
    TDM* previous = DM;
    DM = &dm;
    const auto restore = qScopeGuard([&] { DM = previous; });
    // Of the five rows, only the first two fall inside the period, the category and the
    // department. The others are placed just outside one of those bounds each and must not count.
    TCommand insert(*DM);
    insert.setCommandText(
        "Insert into TBillDetail (OcrDate,CustCode,DepartCode,EmpID,Total) Values"
        "('2020-01-01 00:00:00','00020002','000100020001','',1000),"                  // the department
        "('2020-01-31 23:59:00','00020002','000100020001','0001000200010002',500.5)," // 朱海涛
        "('2020-02-01 00:00:00','00020002','000100020001','',999),"                   // after the period
        "('2020-01-15 00:00:00','00020002','00010002','',300),"                       // the department above
        "('2020-01-15 00:00:00','00020001','000100020001','',700)");                  // another category
    // The department token's total includes the employee's own row, which is why 500.50 counts
    // twice in the expected sum.
    insert.execute();
    // The pair starts without a formula, so the editor opens empty.
    QCOMPARE(
        dm.GetDataBySQL("Select Count(*) from TFormula Where FuncCode='XSY' And CustTypeCode='00020002'"),
        "0");

    // The expected text is assembled from the exact tokens the pickers are expected to write.
    const QString amount = "{COUNT 000100020001:总公司\\营销中心\\华东销售部\\ 00020002:销售费用\\运输费\\}";
    const QString personal =
        "{COUNTEMP 0001000200010002:总公司\\营销中心\\华东销售部\\朱海涛\\ 00020002:销售费用\\运输费\\}";
    const QString formula =
        "(" + amount + "+" + personal + ")/({SUM_F XSY:销售员}-{SUM_D 000100020001:华东销售部})";
    QMdiArea area;
    FormulaDesignWindow* w = OpenDesignWindow(area);
    QVERIFY(w);
    // Selecting the position and the category fixes the pair the editor saves to.
    ClickRow(w->positionGrid, 2, "销售员");
    ClickNode(w->categoryTree, "00020002");
    // Every amount picker clicks the category first and then the department or employee; the last
    // click decides COUNT or COUNTEMP.
    auto amountPicker = [](const QString& left) {
        return On<AmountPickerDialog>([left](AmountPickerDialog& d) {
            Show(d);
            ClickNode(d.categoryTree, "00020002");
            ClickNode(d.departmentEmployeeTree, left);
            d.confirmButton->click();
        });
    };
    // Exactly one of the two arguments is given. A department makes a SUM_D token, otherwise the
    // named position row makes a SUM_F token.
    auto headcountPicker = [](const QString& department, const QString& position) {
        return On<HeadcountPickerDialog>([department, position](HeadcountPickerDialog& d) {
            Show(d);
            if (!department.isEmpty())
                ClickNode(d.departmentTree, department);
            else
                ClickRow(d.positionGrid, 2, position);
            d.confirmButton->click();
        });
    };
    {
        // The picker handlers are listed in the order the editor's parameter buttons open their
        // dialogs: two amounts, then the position, then the department.
        ModalScript<> script{On<FormulaEditorDialog>([](FormulaEditorDialog& d) {
                                 QCOMPARE(d.formulaEdit->toPlainText(), QString());
                                 // The clicks build "(A+A)/(H-H)", each parameter button inserting
                                 // its picker's token at the caret.
                                 for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
                                          d.openParenthesisButton, d.amountParameterButton, d.plusButton,
                                          d.amountParameterButton, d.closeParenthesisButton, d.divideButton,
                                          d.openParenthesisButton, d.headcountParameterButton, d.minusButton,
                                          d.headcountParameterButton, d.closeParenthesisButton})
                                     b->click();
                                 d.saveButton->click();
                             }),
                             amountPicker("000100020001"), amountPicker("0001000200010002"),
                             headcountPicker(QString(), "销售员"),
                             headcountPicker("000100020001", QString())};
        w->editButton->click();
    }
    // The window shows exactly the text that was saved for the pair.
    QCOMPARE(w->formulaDisplay->toPlainText(), formula);
    QCOMPARE(dm.GetDataBySQL("Select Formula from TFormula Where FuncCode='XSY' And CustTypeCode='00020002'"),
             formula);

    // No message is expected while the table is laid out and filled.
    PromptScript noMessages;
    StatTable calc;
    // Lays out the allocation table's rows and columns from the demo data.
    QVERIFY(LayoutStatTable(*DM, calc));
    // The period bounds filter the expense rows inserted above.
    const StatPeriod january{QDate(2020, 1, 1), QDate(2020, 1, 31)};
    QCOMPARE(FillAllocationTable(*DM, calc, january), AllocationFill::Complete);
    // Finds a cell by its row and column codes, skipping the fixed header rows and columns, and
    // returns "(none)" when the pair is absent.
    auto cell = [&calc](const QString& rowCode, const QString& colCode) {
        for (int c = calc.fixedCols; c < calc.colCount; ++c)
            for (int r = calc.fixedRows; r < calc.rowCount; ++r)
                if (calc.colCode(c) == colCode && calc.rowCode(r) == rowCode)
                    return calc.cell(c, r);
        return QStringLiteral("(none)");
    };
    // Each employee holding the position receives the formula's value of 333.50 for this category.
    QCOMPARE(cell("00020002", "0001000200010002"), QStringLiteral("333.50")); // 朱海涛, 销售员
    QCOMPARE(cell("00020002", "000200010002"), QStringLiteral("333.50"));     // 夏晴, 销售员
    // An employee with another position has no formula for this category and is filled with 0.00.
    QCOMPARE(cell("00020002", "0001000200010001"), QStringLiteral("0.00"));   // 杨帆, 部门经理
    SetChildArea(nullptr);
}

// QTEST_MAIN creates the application object that the widgets, the windows and the clipboard need.
QTEST_MAIN(TestFormula)
#include "tst_formula.moc"
