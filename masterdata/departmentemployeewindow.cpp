/*
 * Builds a resizable dialog with the department tree on the left of a splitter and the employees
 * of one department in a paged grid on the right. The tree's current node drives the list:
 * listSelectedDepartment reopens the employee query and records the listed department in
 * m_listedCode, which the add, edit, delete and choose handlers all check. Department edits go
 * through a ClassTreeEditor on the Departments table. Employee edits go through ShowEmployeeDialog
 * and helper queries on DM, each followed by listEmployees to refresh and reposition the grid.
 * Pick mode, set before loadDepartments runs, hides the editing buttons and turns Enter and double
 * clicks into choosing.
 */
#include "masterdata/departmentemployeewindow.h"

#include "classes/classtree.h"
#include "classes/classtreeeditor.h"
#include "common/datachanges.h"
#include "common/dialogs.h"
#include "common/openwindow.h"
#include "common/prompts.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "data/pagedquery.h"
#include "masterdata/employeedialog.h"
#include "masterdata/employees.h"
#include "masterdata/flatbutton.h"
#include "widgets/datagrid.h"
#include "widgets/inputcontrols.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString ReadError = QStringLiteral("读取数据出现错误。");
const QString NoDepartment = QStringLiteral("请首先建立或者选择一个部门分类！");

// ID and TypeCode are kept in the grid but hidden. Sex and ZZStu map stored values to labels by
// index, so a Sex value of 1 shows 女 and a ZZStu value of 0 shows 离职.
QVector<DataGridColumn> EmployeeColumns() {
    DataGridColumn id = GridColumn(QStringLiteral("ID"), QString(), 40);
    id.visible = false;
    DataGridColumn type = GridColumn(QStringLiteral("TypeCode"), QString(), 80);
    type.visible = false;
    DataGridColumn sex = GridColumn(QStringLiteral("Sex"), QStringLiteral("性别"), 44);
    sex.keyList = {QStringLiteral("0"), QStringLiteral("1")};
    sex.pickList = {QStringLiteral("男"), QStringLiteral("女")};
    DataGridColumn status = GridColumn(QStringLiteral("ZZStu"), QStringLiteral("在职状态"), 64);
    status.keyList = {QStringLiteral("0"), QStringLiteral("1")};
    status.pickList = {QStringLiteral("离职"), QStringLiteral("在职")};
    return {id,
            type,
            GridColumn(QStringLiteral("UserName"), QStringLiteral("姓名"), 72),
            sex,
            GridColumn(QStringLiteral("FuncName"), QStringLiteral("职位"), 80),
            status,
            GridColumn(QStringLiteral("TelePhone"), QStringLiteral("电话"), 100),
            GridColumn(QStringLiteral("MobilePhone"), QStringLiteral("手机"), 100),
            GridColumn(QStringLiteral("EMail"), QStringLiteral("EMail"), 140),
            GridColumn(QStringLiteral("Address"), QStringLiteral("联系地址"), 160),
            GridColumn(QStringLiteral("PostCode"), QStringLiteral("邮政编码"), 64),
            GridColumn(QStringLiteral("Desp"), QStringLiteral("备注"), 140)};
}

} // namespace

// departmentTree, employeeGrid and employees are declared before m_editor, so the editor gets an
// already built tree; employees reads through DM and has the dialog as its parent.
DepartmentEmployeeWindow::DepartmentEmployeeWindow()
    : departmentTree(new ClassTree)
    , employeeGrid(new DataGrid)
    , employees(new TPagedQuery(*DM, this))
    , m_editor(std::make_unique<ClassTreeEditor>(departmentTree, ClassTable::Departments)) {
    setObjectName(QStringLiteral("departmentEmployeeWindow"));
    setWindowTitle(QStringLiteral("雇员信息管理"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(980, 560);

    // The order matters here. The groups are built without a parent and only join this window in
    // layOut, and setTabOrder in setUpKeys needs all its widgets in the same window, so setUpKeys
    // must follow layOut.
    QGroupBox* treeGroup = buildDepartmentGroup();
    QGroupBox* listGroup = buildEmployeeGroup();
    layOut(treeGroup, listGroup);
    setUpKeys();
    connectSignals();
}

QGroupBox* DepartmentEmployeeWindow::buildDepartmentGroup() {
    departmentTree->setObjectName(QStringLiteral("departmentTree"));
    auto* treeGroup = new QGroupBox(QStringLiteral("部门分类"));
    // Picking a department is a command of its own, a button like 选中职员 (Enter on it chooses).
    chooseDepartmentButton = new QPushButton(QStringLiteral("选中部门(&D)"), treeGroup);
    chooseDepartmentButton->setObjectName(QStringLiteral("chooseDepartmentButton"));
    chooseDepartmentButton->setToolTip(QStringLiteral("选中选定的部门"));
    addRootButton = FlatButton(treeGroup, QStringLiteral("addRootButton"), QStringLiteral("添加根"),
                               QStringLiteral("添加根分组"));
    addChildButton = FlatButton(treeGroup, QStringLiteral("addChildButton"), QStringLiteral("添加下级"),
                                QStringLiteral("添加下级分组"));
    renameButton = FlatButton(treeGroup, QStringLiteral("renameButton"), QStringLiteral("修改"),
                              QStringLiteral("修改分组名称"));
    deleteButton = FlatButton(treeGroup, QStringLiteral("deleteButton"), QStringLiteral("删除"),
                              QStringLiteral("删除选定分组"));
    // Stays hidden until loadDepartments shows it in pick mode.
    chooseDepartmentButton->hide();
    auto* treeButtons = new QHBoxLayout;
    treeButtons->addWidget(chooseDepartmentButton);
    for (QToolButton* b : {addRootButton, addChildButton, renameButton, deleteButton})
        treeButtons->addWidget(b);
    treeButtons->addStretch();
    auto* treeLayout = new QVBoxLayout(treeGroup);
    treeLayout->addWidget(departmentTree);
    treeLayout->addLayout(treeButtons);
    return treeGroup;
}

QGroupBox* DepartmentEmployeeWindow::buildEmployeeGroup() {
    auto* listGroup = new QGroupBox(QStringLiteral("员工资料列表"));
    employeeGrid->setObjectName(QStringLiteral("employeeGrid"));
    // The grid reads its rows from the same paged query that listEmployees reopens.
    employeeGrid->setPagedQuery(employees);
    employeeGrid->setColumns(EmployeeColumns());
    addEmployeeButton =
        MakeNamedButton(listGroup, QStringLiteral("addEmployeeButton"), QStringLiteral("增加(&A)"));
    editEmployeeButton =
        MakeNamedButton(listGroup, QStringLiteral("editEmployeeButton"), QStringLiteral("修改(&E)"));
    deleteEmployeeButton =
        MakeNamedButton(listGroup, QStringLiteral("deleteEmployeeButton"), QStringLiteral("删除(&D)"));
    closeButton = MakeNamedButton(listGroup, QStringLiteral("closeButton"), QStringLiteral("关闭(&X)"));
    chooseEmployeeButton =
        MakeNamedButton(listGroup, QStringLiteral("chooseEmployeeButton"), QStringLiteral("选中职员(&S)"));
    // Shown only in pick mode, by loadDepartments.
    chooseEmployeeButton->hide();
    auto* listButtons = new QHBoxLayout;
    listButtons->addStretch();
    for (QPushButton* b :
         {addEmployeeButton, editEmployeeButton, deleteEmployeeButton, chooseEmployeeButton, closeButton})
        listButtons->addWidget(b);
    auto* listLayout = new QVBoxLayout(listGroup);
    listLayout->addWidget(employeeGrid);
    listLayout->addLayout(listButtons);
    return listGroup;
}

void DepartmentEmployeeWindow::layOut(QGroupBox* treeGroup, QGroupBox* listGroup) {
    auto* splitter = new QSplitter(this);
    splitter->addWidget(treeGroup);
    splitter->addWidget(listGroup);
    // Extra width goes to the employee list; 260 and 720 are the starting pixel widths of the tree
    // and the list.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 720});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
}

void DepartmentEmployeeWindow::setUpKeys() {
    SetCancelButton(this, closeButton);
    // Tab runs from the departments to the list (which it leaves again) and on
    // to the buttons, 选中部门 first.
    employeeGrid->setTabKeyNavigation(false);
    departmentTree->setFocus();
    QWidget* order[] = {departmentTree,     employeeGrid,         chooseDepartmentButton, addEmployeeButton,
                        editEmployeeButton, deleteEmployeeButton, chooseEmployeeButton,   closeButton};
    // Links each widget to the next. The eight entries give seven setTabOrder calls, from
    // departmentTree→employeeGrid to chooseEmployeeButton→closeButton.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void DepartmentEmployeeWindow::connectSignals() {
    // Every move of the tree's current node relists, including the move made by selectNode in
    // loadDepartments.
    connect(departmentTree, &ClassTree::currentNodeChanged, this,
            &DepartmentEmployeeWindow::listSelectedDepartment);
    connect(departmentTree, &ClassTree::nodeDoubleClicked, this,
            &DepartmentEmployeeWindow::chooseDepartmentWhenPicking);
    // In pick mode Enter chooses: on a department the department, in the list the employee.
    connect(departmentTree, &ClassTree::nodeEntered, this,
            &DepartmentEmployeeWindow::chooseDepartmentWhenPicking);
    // Lets eventFilter see the grid's key presses so that Enter can choose in pick mode.
    employeeGrid->installEventFilter(this);
    connect(chooseDepartmentButton, &QPushButton::clicked, this, &DepartmentEmployeeWindow::chooseDepartment);
    connect(addRootButton, &QToolButton::clicked, this, &DepartmentEmployeeWindow::addRootDepartment);
    connect(addChildButton, &QToolButton::clicked, this, &DepartmentEmployeeWindow::addChildDepartment);
    connect(renameButton, &QToolButton::clicked, this, &DepartmentEmployeeWindow::renameDepartment);
    connect(deleteButton, &QToolButton::clicked, this, &DepartmentEmployeeWindow::deleteDepartment);
    connect(addEmployeeButton, &QPushButton::clicked, this, &DepartmentEmployeeWindow::addEmployee);
    connect(editEmployeeButton, &QPushButton::clicked, this, &DepartmentEmployeeWindow::editEmployee);
    connect(deleteEmployeeButton, &QPushButton::clicked, this, &DepartmentEmployeeWindow::deleteEmployee);
    connect(chooseEmployeeButton, &QPushButton::clicked, this, &DepartmentEmployeeWindow::chooseEmployee);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(employeeGrid, &DataGrid::rowDoubleClicked, this, &DepartmentEmployeeWindow::chooseOrEditEmployee);
    // An employee opened with a double click is only shown to a user who may not change it.
    RequireRole({addRootButton, addChildButton, renameButton, deleteButton, addEmployeeButton,
                 editEmployeeButton, deleteEmployeeButton},
                UserRole::Accountant, DM->access());
}

DepartmentEmployeeWindow::~DepartmentEmployeeWindow() = default;

bool DepartmentEmployeeWindow::loadDepartments() {
    // The mode must already be set. The hidden set matches the seven buttons RequireRole gates,
    // and both choose buttons appear.
    if (m_mode == Pick) {
        for (QWidget* w :
             std::initializer_list<QWidget*>{addRootButton, addChildButton, renameButton, deleteButton,
                                             addEmployeeButton, editEmployeeButton, deleteEmployeeButton})
            w->hide();
        chooseDepartmentButton->show();
        chooseEmployeeButton->show();
    }
    // On a failed load nothing is selected or listed, and RunModal receives false.
    if (!departmentTree->loadClassTable(ClassTable::Departments, ClassForest::Linking::Linked))
        return false;
    // Selecting the department lists it.
    departmentTree->selectNode(departmentTree->findCodeOrName(m_startDepartment));
    // The start employee is looked up only when the start department produced a list standing on a
    // row. It is searched within m_listedCode, the department actually listed.
    if (!m_startEmployee.isEmpty() && hasListedEmployee()) {
        int row = -1;
        try {
            row = employees->rowOfId(FindDepartmentEmployee(*DM, m_listedCode, m_startEmployee));
        } catch (const EDatabaseError& e) {
            // A failed lookup is reported but the window still opens; row stays -1, so the grid
            // keeps the position listing gave it.
            ShowMessage(SaveFailureText(e, ReadError));
        }
        if (row >= 0) {
            employees->setRecNo(row);
            // The grid follows the query's new position and takes focus, so Enter there picks this
            // employee at once.
            employeeGrid->followRecNo();
            employeeGrid->setFocus();
        }
    }
    return true;
}

void DepartmentEmployeeWindow::setStart(const QString& department, const QString& employee) {
    m_startDepartment = department;
    m_startEmployee = employee;
}

// The row is chosen this way: an ID that is found wins, otherwise place. For example, after
// editing ID 17 from row 4, the list stands on ID 17 wherever it now appears, or on row 4 if it is
// no longer in this department.
bool DepartmentEmployeeWindow::listEmployees(const QString& departmentCode, const QVariant& id, int place) {
    try {
        OpenDepartmentEmployees(*employees, departmentCode);
        const int row = id.isValid() ? employees->rowOfId(id) : -1;
        employees->setRecNo(row >= 0 ? row : place);
    } catch (const EDatabaseError& e) {
        // Clearing m_listedCode on failure makes add and edit refuse with NoDepartment and
        // hasListedEmployee return false, instead of acting on a department whose list is not
        // shown.
        m_listedCode.clear();
        ShowMessage(SaveFailureText(e, ReadError));
        return false;
    }
    employeeGrid->followRecNo();
    // Set only after a successful open, so m_listedCode names the department the query holds.
    m_listedCode = departmentCode;
    return true;
}

void DepartmentEmployeeWindow::listSelectedDepartment(QTreeWidgetItem* node) {
    if (node) {
        listEmployees(ClassTree::recordOf(node).code);
        return;
    }
    // With no current node the query is closed and nothing counts as listed.
    employees->close();
    m_listedCode.clear();
}

bool DepartmentEmployeeWindow::hasListedEmployee() const {
    // True only with a listed department and an open, non-empty query positioned on a row, which
    // reading Code, UserName or ID requires.
    return !m_listedCode.isEmpty() && employees->active() && !employees->isEmpty() && !employees->eof();
}

bool DepartmentEmployeeWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only Return or Enter presses on the grid in pick mode are handled; everything else,
    // including those keys in maintenance, goes to QDialog.
    if (watched == employeeGrid && m_mode == Pick && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseEmployee();
            // Consumed, so the grid does not also act on the key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DepartmentEmployeeWindow::chooseDepartmentWhenPicking() {
    // Connected to both double click and Enter on the tree; in maintenance neither does anything
    // here.
    if (m_mode == Pick)
        chooseDepartment();
}

void DepartmentEmployeeWindow::chooseDepartment() {
    QTreeWidgetItem* node = departmentTree->selectedNode();
    if (!node)
        return;
    const ClassRecord record = ClassTree::recordOf(node);
    // A department on its own: the employee code and name stay empty.
    m_choice = EmployeeChoice{true, record.code, record.name, QString(), QString()};
    accept();
}

void DepartmentEmployeeWindow::chooseEmployee() {
    if (!hasListedEmployee())
        return;
    // The department comes from m_listedCode rather than the tree's selection, so it matches the
    // employees shown in the list.
    const ClassRecord record = ClassTree::recordOf(departmentTree->findNode(m_listedCode));
    m_choice = EmployeeChoice{true, record.code, record.name, employees->asString(QStringLiteral("Code")),
                              employees->asString(QStringLiteral("UserName"))};
    accept();
}

void DepartmentEmployeeWindow::addEmployee() {
    if (m_listedCode.isEmpty()) {
        ShowMessage(NoDepartment);
        return;
    }
    // The department is copied before the modal dialog and passed both to the dialog and to the
    // relist, so the list refreshed is the one the employee was added to.
    const QString code = m_listedCode;
    // Called with ID -1 for adding; a false return leaves the list untouched.
    if (!ShowEmployeeDialog(code, -1))
        return;
    QVariant added;
    try {
        // The department's newest employee is taken as the one just added and becomes the row
        // listEmployees stands on.
        added = NewestDepartmentEmployee(*DM, code);
    } catch (const EDatabaseError&) {
        // Listed again all the same, on its first row.
    }
    listEmployees(code, added);
}

void DepartmentEmployeeWindow::editEmployee() {
    if (m_listedCode.isEmpty()) {
        ShowMessage(NoDepartment);
        return;
    }
    if (!hasListedEmployee()) {
        ShowMessage(QStringLiteral("没有可修改的记录！"));
        return;
    }
    const QString code = m_listedCode;
    // Read before the dialog, because listEmployees reopens the query afterwards.
    const int id = int(employees->asInteger(QStringLiteral("ID")));
    // When the dialog confirms, the current row is passed as place, so the grid stays on the same
    // row number if the edited employee is no longer listed.
    if (ShowEmployeeDialog(code, id))
        listEmployees(code, id, employees->recNo());
}

void DepartmentEmployeeWindow::deleteEmployee() {
    if (!hasListedEmployee())
        return;
    if (!AskDestructive(QStringLiteral("您确认删除选定雇员资料吗？\n职员：") +
                        employees->asString(QStringLiteral("UserName"))))
        return;
    try {
        // On failure the message is shown and the list is left as it was.
        DeleteEmployee(*DM, int(employees->asInteger(QStringLiteral("ID"))));
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("删除数据发生错误！")));
        return;
    }
    // Announced through DataChanges only after the delete succeeded. employees->recNo() below is
    // read before listEmployees reopens the query, and with no ID that row number is where the
    // list lands.
    DataChanges::announce(QStringLiteral("TEmployee"));
    // On the employee that followed the deleted one.
    listEmployees(m_listedCode, QVariant(), employees->recNo());
}

void DepartmentEmployeeWindow::chooseOrEditEmployee() {
    // A double click on a row chooses in pick mode; otherwise it edits, and editEmployee checks
    // for itself that a row is listed.
    if (m_mode == Pick)
        chooseEmployee();
    else
        editEmployee();
}

void DepartmentEmployeeWindow::addRootDepartment() {
    m_editor->addRoot();
}

void DepartmentEmployeeWindow::addChildDepartment() {
    m_editor->addChild();
}

void DepartmentEmployeeWindow::renameDepartment() {
    m_editor->renameSelected();
}

void DepartmentEmployeeWindow::deleteDepartment() {
    m_editor->deleteSelected();
}

static std::unique_ptr<DepartmentEmployeeWindow>
OpenDepartmentEmployeeWindow(DepartmentEmployeeWindow::Mode mode, const QString& department = {},
                             const QString& employee = {}) {
    auto window = std::make_unique<DepartmentEmployeeWindow>();
    window->setMode(mode);
    window->setStart(department, employee);
    // Mode and start values are set before RunModal runs loadDepartments, which reads both.
    return RunModal<DepartmentEmployeeWindow>(std::move(window), &DepartmentEmployeeWindow::loadDepartments);
}

void ShowDepartmentEmployeeWindow() {
    OpenDepartmentEmployeeWindow(DepartmentEmployeeWindow::Maintenance);
}

EmployeeChoice SelectEmployee(const QString& department, const QString& employee) {
    const auto window = OpenDepartmentEmployeeWindow(DepartmentEmployeeWindow::Pick, department, employee);
    // A null window from RunModal yields a default EmployeeChoice.
    return window ? window->choice() : EmployeeChoice{};
}
