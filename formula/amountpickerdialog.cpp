/*
 * A resizable dialog with two class trees side by side, one of departments with their employees
 * and one of expense categories, and a read-only box showing the token built from the current node
 * of each. A current-node change in either tree rebuilds the box's text; confirm copies that text
 * into m_token and accepts. PickAmountToken creates the dialog, loads both trees in RunModal's
 * setup callback, and returns the token when RunModal hands the dialog back.
 */
#include "formula/amountpickerdialog.h"

#include "classes/classtree.h"
#include "common/dialogs.h"
#include "common/helpers.h"
#include "common/openwindow.h"
#include "formula/formulawidgets.h"
#include "formula/tokentext.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Puts a tree alone in a titled group box; adding the tree to the group's layout makes the group
// its parent.
QGroupBox* TreeGroup(const QString& title, ClassTree* tree) {
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(tree);
    return group;
}

} // namespace

// The widgets are made without a parent and become the dialog's children once the layouts take
// them.
AmountPickerDialog::AmountPickerDialog()
    : departmentEmployeeTree(new ClassTree)
    , categoryTree(new ClassTree)
    , tokenBox(new QLineEdit)
    , confirmButton(new QPushButton(QStringLiteral("确认")))
    , cancelButton(new QPushButton(QStringLiteral("取消"))) {
    setObjectName(QStringLiteral("amountPickerDialog"));
    setWindowTitle(QStringLiteral("定义金额类参数"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(760, 520);

    departmentEmployeeTree->setObjectName(QStringLiteral("departmentEmployeeTree"));
    categoryTree->setObjectName(QStringLiteral("categoryTree"));
    tokenBox->setObjectName(QStringLiteral("tokenBox"));
    // Read-only, so the token can change only through showToken, never by typing.
    tokenBox->setReadOnly(true);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Neither button becomes the default just by having focus, so Enter presses neither of them.
    confirmButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);

    auto* splitter = new QSplitter;
    splitter->addWidget(TreeGroup(QStringLiteral("部门/人员"), departmentEmployeeTree));
    splitter->addWidget(TreeGroup(QStringLiteral("费用类别"), categoryTree));
    // Neither tree can be dragged to zero width.
    splitter->setChildrenCollapsible(false);
    auto* label = new QLabel(QStringLiteral("金额统计公式"));
    label->setBuddy(tokenBox);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label);
    bottom->addWidget(tokenBox, 1);
    bottom->addWidget(confirmButton);
    bottom->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    SetCancelButton(this, cancelButton);

    // The token follows the selected nodes, whether the mouse or the keyboard moved them.
    connect(categoryTree, &ClassTree::currentNodeChanged, this, &AmountPickerDialog::showToken);
    connect(departmentEmployeeTree, &ClassTree::currentNodeChanged, this, &AmountPickerDialog::showToken);
    // confirm stores the box's text before accepting; cancel rejects and leaves m_token empty.
    connect(confirmButton, &QPushButton::clicked, this, &AmountPickerDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool AmountPickerDialog::loadCategories() {
    return categoryTree->loadClassTable(ClassTable::Categories, ClassForest::Linking::Linked);
}

bool AmountPickerDialog::loadDepartmentsAndEmployees() {
    return departmentEmployeeTree->loadDepartmentsWithEmployees();
}

QString AmountPickerDialog::amountToken() const {
    // The left tree holds departments and employees; both trees need a selected node, or the token
    // is empty.
    const QTreeWidgetItem* left = departmentEmployeeTree->selectedNode();
    const QTreeWidgetItem* category = categoryTree->selectedNode();
    if (!left || !category)
        return QString();
    const ClassRecord who = ClassTree::recordOf(left);
    const ClassRecord what = ClassTree::recordOf(category);
    // A department's node carries no id; an employee's does.
    return TokenText(who.id < 0 ? TokenKind::Count : TokenKind::CountEmp, who.code, NodePath(left), what.code,
                     NodePath(category));
}

void AmountPickerDialog::showToken() {
    // When either tree lacks a selection, this passes an empty token.
    ShowToken(tokenBox, amountToken());
}

void AmountPickerDialog::confirm() {
    // The box's text is taken rather than a new call to amountToken, so what is returned is what
    // the user saw.
    m_token = tokenBox->text();
    accept();
}

QString PickAmountToken() {
    const auto dialog =
        RunModal<AmountPickerDialog>(std::make_unique<AmountPickerDialog>(), [](AmountPickerDialog& d) {
            // Because && stops at the first false, departments and employees are not loaded when
            // the categories fail, and the callback returns false.
            return d.loadCategories() && d.loadDepartmentsAndEmployees();
        });
    // With no dialog back from RunModal, the result is empty.
    return dialog ? dialog->token() : QString();
}
