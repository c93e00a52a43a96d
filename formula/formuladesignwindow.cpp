/*
 * Builds a fixed-size child window where a position grid and an expense-category tree together
 * pick one pair, whose stored formula appears read-only below the tree. Moving the grid's current
 * row or the tree's current node calls showFormula, which reads the pair through m_formulaLookup
 * and retitles the formula group. editFormula passes the same two codes and m_caption to the modal
 * editor, then rereads the stored formula. ShowFormulaDesignWindow opens the window only after
 * loadPositions and then loadCategories both succeed, so the grid and tree hold data before the
 * user sees them.
 */
#include "formula/formuladesignwindow.h"

#include "classes/classtree.h"
#include "common/helpers.h"
#include "common/openwindow.h"
#include "common/prompts.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/pagedquery.h"
#include "formula/formulaeditordialog.h"
#include "formula/formularow.h"
#include "masterdata/positions.h"
#include "masterdata/positionwindow.h"
#include "widgets/datagrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// Both data sets are built on the data module DM. The grid pages through m_positions, and
// m_formulaLookup is reused for every formula lookup.
FormulaDesignWindow::FormulaDesignWindow()
    : positionGrid(new DataGrid)
    , categoryTree(new ClassTree)
    , formulaGroup(new QGroupBox)
    , formulaDisplay(new QPlainTextEdit)
    , editButton(new QPushButton(QStringLiteral("修改(&E)")))
    , closeButton(new QPushButton(QStringLiteral("关闭(&X)")))
    , m_positions(new TPagedQuery(*DM, this))
    , m_formulaLookup(new TDataSet(*DM, this)) {
    setObjectName(QStringLiteral("formulaDesignWindow"));
    setWindowTitle(QStringLiteral("公式定义"));

    positionGrid->setObjectName(QStringLiteral("positionGrid"));
    // showFormula and editFormula read FuncCode and FuncName from m_positions, the query this grid
    // pages through.
    positionGrid->setPagedQuery(m_positions);
    positionGrid->setColumns(PositionColumns());
    positionGrid->setFixedSize(280, 440);
    categoryTree->setObjectName(QStringLiteral("categoryTree"));
    categoryTree->setFixedSize(420, 250);
    formulaGroup->setObjectName(QStringLiteral("formulaGroup"));
    formulaDisplay->setObjectName(QStringLiteral("formulaDisplay"));
    // The formula changes only through the editor dialog, after which editFormula reloads this
    // box.
    formulaDisplay->setReadOnly(true);
    formulaDisplay->setFixedSize(420, 100);
    editButton->setObjectName(QStringLiteral("editButton"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // This is the caption before any pair is chosen. m_caption later becomes the editor's title,
    // after 修改.
    setCaption(QStringLiteral("公式："));

    auto* positions = new QGroupBox(QStringLiteral("职位列表"));
    (new QVBoxLayout(positions))->addWidget(positionGrid);
    auto* categories = new QGroupBox(QStringLiteral("费用类别"));
    (new QVBoxLayout(categories))->addWidget(categoryTree);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(editButton);
    buttons->addWidget(closeButton);
    auto* formula = new QVBoxLayout(formulaGroup);
    formula->addWidget(formulaDisplay);
    formula->addLayout(buttons);
    auto* right = new QVBoxLayout;
    right->addWidget(categories);
    right->addWidget(formulaGroup);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(positions);
    layout->addLayout(right);
    // SetFixedSize makes the window take its layout's size hint, which the fixed widget sizes
    // above determine.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The edit button is tied to the Accountant role, checked against DM->access().
    RequireRole(editButton, UserRole::Accountant, DM->access());

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With this context, Escape acts only while focus is inside this window or its children, so
    // other open child windows keep their own Escape.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, closeButton, &QPushButton::click);
    // A new grid row and a new tree node both refresh the display, so it follows whichever
    // selection changed.
    connect(positionGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FormulaDesignWindow::showFormula);
    connect(categoryTree, &ClassTree::currentNodeChanged, this, &FormulaDesignWindow::showFormula);
    connect(editButton, &QPushButton::clicked, this, &FormulaDesignWindow::editFormula);
    connect(closeButton, &QPushButton::clicked, this, &FormulaDesignWindow::closeWindow);
}

void FormulaDesignWindow::setCaption(const QString& caption) {
    // m_caption keeps the unescaped text, which formulaCaption returns and editFormula hands to
    // the editor.
    m_caption = caption;
    // Shown as typed: an "&" in a name is no shortcut marker.
    formulaGroup->setTitle(QString(caption).replace(u'&', QStringLiteral("&&")));
}

bool FormulaDesignWindow::hasPosition() const {
    // A position counts only when the query is open, has rows and its cursor is not past the last
    // one, so FuncCode is never read from no record.
    return m_positions->active() && !m_positions->isEmpty() && !m_positions->eof();
}

bool FormulaDesignWindow::loadPositions() {
    return LoadPositions(*m_positions);
}

bool FormulaDesignWindow::loadCategories() {
    // On failure the tree stays unselected, and ShowFormulaDesignWindow reports false.
    if (!categoryTree->loadClassTable(ClassTable::Categories, ClassForest::Linking::Linked))
        return false;
    // Starting with a selected node lets showFormula and editFormula find a category before the
    // user clicks the tree.
    categoryTree->selectFirst();
    return true;
}

void FormulaDesignWindow::showFormula() {
    const QTreeWidgetItem* node = categoryTree->selectedNode();
    // If either selection is missing, nothing is read and the caption stays as it was.
    if (!hasPosition() || !node)
        return;
    const QString funcCode = m_positions->asString(QStringLiteral("FuncCode"));
    // The caption names the position and the category node's path.
    setCaption(QStringLiteral("公式>> 职位=") + m_positions->asString(QStringLiteral("FuncName")) +
               QStringLiteral(",费用=") + NodePath(node));
    QString formula;
    // formula starts empty, and LookupFormula sets it only on success; it stays empty when the
    // pair has no row.
    const bool read = LookupFormula(*m_formulaLookup, funcCode, ClassTree::recordOf(node).code, formula);
    // Never the formula of the pair shown before.
    formulaDisplay->setPlainText(formula);
    // A read error is reported only after the box has been emptied.
    if (!read)
        ShowMessage(ReadFailureText(QStringLiteral("读取数据出现错误。"), *DM));
}

void FormulaDesignWindow::editFormula() {
    // The position is checked before the category, so with neither selected the user hears about
    // the position only.
    if (!hasPosition()) {
        ShowMessage(QStringLiteral("没有选择/录入职位！"));
        return;
    }
    const QTreeWidgetItem* node = categoryTree->selectedNode();
    if (!node) {
        ShowMessage(QStringLiteral("请选择一个费用分类！"));
        return;
    }
    const QString funcCode = m_positions->asString(QStringLiteral("FuncCode"));
    const QString typeCode = ClassTree::recordOf(node).code;
    // After the editor has been shown, the box is reread straight from TFormula through
    // StoredFormula, and m_formulaLookup is left as it was.
    if (ShowFormulaEditor(funcCode, typeCode, m_caption))
        formulaDisplay->setPlainText(StoredFormula(*DM, funcCode, typeCode));
}

void FormulaDesignWindow::closeWindow() {
    // The Escape shortcut also reaches this slot, through closeButton's click.
    CloseChildWindow(this);
}

// The && short-circuits, so a failed position load skips loading the tree and the window is not
// opened.
bool ShowFormulaDesignWindow() {
    // Its layout fixes its size, so it opens with a border that cannot be resized.
    return OpenChild<FormulaDesignWindow>(
               std::make_unique<FormulaDesignWindow>(),
               [](FormulaDesignWindow& w) { return w.loadPositions() && w.loadCategories(); }) != nullptr;
}
