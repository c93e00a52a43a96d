/*
 * Runs a modal dialog for picking a department or one of its current employees from a ClassTree
 * that shows both. PickDepartmentOrEmployee creates the dialog, gives it the start codes through
 * setStart and runs it through RunModal, with loadTree as the step that fills it. loadTree selects
 * the start node. The choose button, Enter or a double-click call chooseSelected, which stores the
 * choice and accepts. The caller reads choice() from the dialog RunModal gives back, or gets an
 * empty, unchosen EmployeeChoice when there is none.
 */
#include "classes/employeepickerdialog.h"

#include "classes/classtree.h"
#include "common/dialogs.h"
#include "common/openwindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// Employee nodes carry an id of zero or more; any node whose id is below zero counts as a
// department.
bool IsEmployee(const QTreeWidgetItem* node) {
    return ClassTree::recordOf(node).id >= 0;
}

// The department node of code (employee nodes may carry the same code).
QTreeWidgetItem* FindDepartment(const ClassTree& tree, const QString& code) {
    // findNode gives the first match in tree order; only when that match is an employee sharing
    // the code is the whole tree scanned for a department node.
    QTreeWidgetItem* node = tree.findNode(code);
    if (!node || !IsEmployee(node))
        return node;
    // The iterator needs a non-const tree; the loop only reads nodes.
    for (QTreeWidgetItemIterator it(const_cast<ClassTree*>(&tree)); *it; ++it) {
        if (!IsEmployee(*it) && ClassTree::recordOf(*it).code == code)
            return *it;
    }
    return nullptr;
}

} // namespace

EmployeePickerDialog::EmployeePickerDialog()
    : tree(new ClassTree(this))
    , chooseButton(new QPushButton(QStringLiteral("选中(&S)"), this))
    , closeButton(new QPushButton(QStringLiteral("退出(&X)"), this)) {
    setObjectName(QStringLiteral("employeePickerDialog"));
    setWindowTitle(QStringLiteral("选择部门/人员"));
    tree->setObjectName(QStringLiteral("departmentEmployeeTree"));
    chooseButton->setObjectName(QStringLiteral("chooseButton"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Enter anywhere in the picker chooses the selected node.
    chooseButton->setDefault(true);
    closeButton->setAutoDefault(false);
    tree->setMinimumSize(300, 420);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(chooseButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree);
    layout->addLayout(buttons);
    MakeFixedDialog(this);
    SetCancelButton(this, closeButton);
    tree->setFocus();

    connect(chooseButton, &QPushButton::clicked, this, &EmployeePickerDialog::chooseSelected);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(tree, &ClassTree::nodeDoubleClicked, this, &EmployeePickerDialog::chooseSelected);
}

void EmployeePickerDialog::setStart(const QString& departmentCode, const QString& employeeCode) {
    m_startDepartment = departmentCode;
    m_startEmployee = employeeCode;
}

bool EmployeePickerDialog::loadTree() {
    if (!tree->loadDepartmentsWithEmployees(EmployeeScope::Current))
        return false;
    // An empty department code, or one not found, leaves start null, and selectNode then selects
    // the first node.
    QTreeWidgetItem* start = m_startDepartment.isEmpty() ? nullptr : FindDepartment(*tree, m_startDepartment);
    if (start && !m_startEmployee.isEmpty()) {
        // Only the department's direct children are searched, so the employee must be listed under
        // that department; if it is not found there, the department stays selected.
        for (int i = 0; i < start->childCount(); ++i) {
            QTreeWidgetItem* child = start->child(i);
            if (IsEmployee(child) && ClassTree::recordOf(child).code == m_startEmployee) {
                start = child;
                break;
            }
        }
    }
    tree->selectNode(start);
    return true;
}

void EmployeePickerDialog::chooseSelected() {
    QTreeWidgetItem* node = tree->selectedNode();
    if (!node)
        return;
    const ClassRecord record = ClassTree::recordOf(node);
    if (IsEmployee(node)) {
        // An employee node's parent is its department, because employees are loaded as children of
        // their department.
        const ClassRecord department = ClassTree::recordOf(node->parent());
        m_choice = EmployeeChoice{true, department.code, department.name, record.code, record.name};
    } else {
        m_choice = EmployeeChoice{true, record.code, record.name, QString(), QString()};
    }
    accept();
}

EmployeeChoice PickDepartmentOrEmployee(const QString& departmentCode, const QString& employeeCode) {
    auto picker = std::make_unique<EmployeePickerDialog>();
    // The start codes are set before RunModal so that loadTree finds them when it fills the tree.
    picker->setStart(departmentCode, employeeCode);
    const auto dialog = RunModal<EmployeePickerDialog>(std::move(picker), &EmployeePickerDialog::loadTree);
    return dialog ? dialog->choice() : EmployeeChoice{};
}
