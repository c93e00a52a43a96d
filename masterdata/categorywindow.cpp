/*
 * Builds one dialog over the expense category tree that works in two modes. In maintenance its
 * buttons forward to a ClassTreeEditor bound to the same tree and the Categories table. In pick
 * mode the editing buttons are hidden, and choosing a node stores its code and name in m_choice
 * and accepts. Callers go through OpenCategoryWindow, which sets the mode and start value before
 * RunModal calls loadCategories, so both must be set before loading; the choice is read from the
 * returned window afterwards.
 */
#include "masterdata/categorywindow.h"

#include "classes/classtree.h"
#include "classes/classtreeeditor.h"
#include "common/dialogs.h"
#include "common/openwindow.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "masterdata/flatbutton.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

// categoryTree is declared before m_editor in the class, so the tree is already built when the
// editor receives the pointer; reordering those members would hand the editor an unset pointer.
CategoryWindow::CategoryWindow()
    : categoryTree(new ClassTree)
    , m_editor(std::make_unique<ClassTreeEditor>(categoryTree, ClassTable::Categories)) {
    setObjectName(QStringLiteral("categoryWindow"));
    setWindowTitle(QStringLiteral("费用类别定义"));

    auto* group = new QGroupBox(QStringLiteral("费用分类"), this);
    addRootButton = FlatButton(group, QStringLiteral("addRootButton"), QStringLiteral("添加根"),
                               QStringLiteral("添加根分组"));
    addChildButton = FlatButton(group, QStringLiteral("addChildButton"), QStringLiteral("添加下级"),
                                QStringLiteral("添加下级分组"));
    renameButton = FlatButton(group, QStringLiteral("renameButton"), QStringLiteral("修改"),
                              QStringLiteral("修改分组名称"));
    deleteButton = FlatButton(group, QStringLiteral("deleteButton"), QStringLiteral("删除(&D)"),
                              QStringLiteral("删除选定分组"));
    chooseButton = FlatButton(group, QStringLiteral("chooseButton"), QStringLiteral("选中(&S)"),
                              QStringLiteral("选中选定分组"));
    closeButton = FlatButton(group, QStringLiteral("closeButton"), QStringLiteral("退出(&X)"), QString());
    // Hidden from the start; loadCategories shows it again only in pick mode, after setMode has
    // run.
    chooseButton->hide();

    categoryTree->setObjectName(QStringLiteral("categoryTree"));
    // The tree is created without a parent, and parenting it to group places it under the dialog's
    // ownership.
    categoryTree->setParent(group);
    categoryTree->setMinimumSize(340, 420);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b :
         {addRootButton, addChildButton, renameButton, deleteButton, chooseButton, closeButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(categoryTree);
    inner->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    MakeFixedDialog(this);
    SetCancelButton(this, closeButton);

    connect(addRootButton, &QToolButton::clicked, this, &CategoryWindow::addRootCategory);
    connect(addChildButton, &QToolButton::clicked, this, &CategoryWindow::addChildCategory);
    connect(renameButton, &QToolButton::clicked, this, &CategoryWindow::renameCategory);
    connect(deleteButton, &QToolButton::clicked, this, &CategoryWindow::deleteCategory);
    connect(chooseButton, &QToolButton::clicked, this, &CategoryWindow::chooseCategory);
    connect(closeButton, &QToolButton::clicked, this, &QDialog::reject);
    connect(categoryTree, &ClassTree::nodeDoubleClicked, this, &CategoryWindow::chooseOrRenameCategory);
    // Gates only the four editing buttons on the Accountant role from DM's access; the choose and
    // close buttons are left out of it.
    RequireRole({addRootButton, addChildButton, renameButton, deleteButton}, UserRole::Accountant,
                DM->access());
    categoryTree->setFocus();
    // In pick mode Enter on a category chooses it.
    connect(categoryTree, &ClassTree::nodeEntered, this, [this] {
        if (m_mode == Pick)
            chooseCategory();
    });
}

CategoryWindow::~CategoryWindow() = default;

bool CategoryWindow::loadCategories() {
    // The button set is switched here rather than in the constructor because the mode is only
    // known after setMode, which runs between construction and loading.
    if (m_mode == Pick) {
        for (QToolButton* b : {addRootButton, addChildButton, renameButton, deleteButton})
            b->hide();
        chooseButton->show();
    }
    // On a failed load no start node is selected and false goes back to RunModal.
    if (!categoryTree->loadClassTable(ClassTable::Categories, ClassForest::Linking::Linked))
        return false;
    if (m_mode == Pick)
        categoryTree->selectNode(categoryTree->findCodeOrName(m_start));
    return true;
}

void CategoryWindow::addRootCategory() {
    m_editor->addRoot();
}

void CategoryWindow::addChildCategory() {
    m_editor->addChild();
}

void CategoryWindow::renameCategory() {
    m_editor->renameSelected();
}

void CategoryWindow::deleteCategory() {
    m_editor->deleteSelected();
}

void CategoryWindow::chooseCategory() {
    QTreeWidgetItem* node = categoryTree->selectedNode();
    // With nothing selected nothing is chosen and the dialog stays open.
    if (!node)
        return;
    const ClassRecord record = ClassTree::recordOf(node);
    // The leading true marks the choice as made; m_choice keeps its default until this line, so a
    // dialog closed any other way reports that default.
    m_choice = {true, record.code, record.name};
    accept();
}

// Maintenance goes through renameButton->click() instead of renameCategory(), and
// QAbstractButton::click does nothing on a disabled button, so a rename button disabled by the
// role check leaves the double click without effect.
void CategoryWindow::chooseOrRenameCategory() {
    // A double click renames only for a user who may rename.
    if (m_mode == Pick)
        chooseCategory();
    else
        renameButton->click();
}

// Mode and start value are set before RunModal receives loadCategories, which reads both.
static std::unique_ptr<CategoryWindow> OpenCategoryWindow(CategoryWindow::Mode mode,
                                                          const QString& current = {}) {
    auto window = std::make_unique<CategoryWindow>();
    window->setMode(mode);
    window->setStart(current);
    return RunModal<CategoryWindow>(std::move(window), &CategoryWindow::loadCategories);
}

void ShowCategoryWindow() {
    // The returned window is dropped; maintenance yields no result.
    OpenCategoryWindow(CategoryWindow::Maintenance);
}

ClassChoice SelectCategory(const QString& current) {
    const auto window = OpenCategoryWindow(CategoryWindow::Pick, current);
    // A null window from RunModal yields a default ClassChoice.
    return window ? window->choice() : ClassChoice{};
}
