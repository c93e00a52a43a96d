/*
 * A modal picker over a ClassTree of departments that returns the code and name of a chosen
 * department without children. ShowClassPicker sets the start text and runs the dialog through
 * RunModal with loadDepartments as its loader. The choose button, a double-click and Return all
 * end in chooseSelectedDepartment, which fills m_choice and accepts.
 */
#include "classes/classpickerdialog.h"

#include "classes/classtree.h"
#include "common/dialogs.h"
#include "common/openwindow.h"
#include "common/prompts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

ClassPickerDialog::ClassPickerDialog()
    : departmentTree(new ClassTree(this))
    , chooseButton(new QPushButton(QStringLiteral("选中(&S)"), this))
    , closeButton(new QPushButton(QStringLiteral("退出(&X)"), this)) {
    setObjectName(QStringLiteral("classPickerDialog"));
    setWindowTitle(QStringLiteral("选择分类"));
    departmentTree->setObjectName(QStringLiteral("departmentTree"));
    chooseButton->setObjectName(QStringLiteral("chooseButton"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Neither button is auto-default. Return pressed in the tree is taken by eventFilter.
    chooseButton->setAutoDefault(false);
    closeButton->setAutoDefault(false);
    departmentTree->setMinimumSize(300, 380);
    departmentTree->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(chooseButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(departmentTree);
    layout->addLayout(buttons);
    MakeFixedDialog(this);
    SetCancelButton(this, closeButton);

    connect(chooseButton, &QPushButton::clicked, this, &ClassPickerDialog::chooseSelectedDepartment);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(departmentTree, &ClassTree::nodeDoubleClicked, this,
            &ClassPickerDialog::chooseSelectedDepartment);
}

bool ClassPickerDialog::loadDepartments() {
    // TwoLevel hangs each lower row below the last level-0 row before it.
    if (!departmentTree->loadClassTable(ClassTable::Departments, ClassForest::Linking::TwoLevel))
        return false;
    // If the start text matches no code or name, selectNode receives null and selects the first
    // top-level node.
    departmentTree->selectNode(departmentTree->findCodeOrName(m_start));
    return true;
}

void ClassPickerDialog::chooseSelectedDepartment() {
    QTreeWidgetItem* node = departmentTree->selectedNode();
    if (!node)
        return;
    // A node with children cannot be chosen. In a TwoLevel tree that leaves the lower rows and any
    // top-level row without children.
    if (node->childCount() > 0) {
        ShowMessage(QStringLiteral("请选择下级分类！"));
        return;
    }
    const ClassRecord record = ClassTree::recordOf(node);
    m_choice = {true, record.code, record.name};
    accept();
}

bool ClassPickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == departmentTree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key is consumed, so the tree's own Return handling, which emits nodeEntered, does
        // not run.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseSelectedDepartment();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

ClassChoice ShowClassPicker(const QString& current) {
    auto picker = std::make_unique<ClassPickerDialog>();
    picker->setStart(current);
    auto dialog = RunModal<ClassPickerDialog>(std::move(picker), &ClassPickerDialog::loadDepartments);
    // Without a dialog, the default ClassChoice is returned, with chosen false.
    return dialog ? dialog->choice() : ClassChoice{};
}
