/*
 * Lays out a fixed-size window with a position grid bound to dsQuery, a category tree and a
 * read-only formula box, and shows or edits the formula of the pair picked in both. Grid row
 * changes reach Readyformula through dsQueryAfterScroll, and tree node changes through TreeClick;
 * Readyformula queries dstemp for the pair and retitles GroupF. cmdRegClick hands the pair's codes
 * and m_caption to the modal editor, then rereads the stored formula. ShowFormulaDgn opens the
 * window only when ReadyData and then ReadyTree succeed.
 */
#include "formula/formuladgn.h"

#include "app/dataset.h"
#include "app/helpers.h"
#include "app/openwindow.h"
#include "app/prompts.h"
#include "classes/classtree.h"
#include "formula/formulaeditordialog.h"
#include "formula/formularow.h"
#include "masterdata/func.h"
#include "masterdata/positions.h"
#include "widgets/datagrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// dsQuery feeds the grid and supplies FuncCode and FuncName. dstemp is reused for each formula
// lookup.
TfrmFormulaDgn::TfrmFormulaDgn()
    : DBGridEh1(new DataGrid)
    , Tree(new ClassTree)
    , GroupF(new QGroupBox)
    , EditFormula(new QPlainTextEdit)
    , cmdReg(new QPushButton(QStringLiteral("修改(&E)")))
    , cmdClose(new QPushButton(QStringLiteral("关闭(&X)")))
    , dsQuery(new TDataSet(nullptr, this))
    , dstemp(new TDataSet(nullptr, this)) {
    setObjectName(QStringLiteral("frmFormulaDgn"));
    setWindowTitle(QStringLiteral("公式定义"));

    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataSet(dsQuery);
    // The grid shows position columns from dsQuery, and HasPositions and Readyformula read that
    // data set's current record.
    DBGridEh1->setColumns(PositionColumns());
    DBGridEh1->setFixedSize(280, 440);
    Tree->setFixedSize(420, 250);
    GroupF->setObjectName(QStringLiteral("GroupF"));
    EditFormula->setObjectName(QStringLiteral("EditFormula"));
    EditFormula->setReadOnly(true);
    EditFormula->setFixedSize(420, 100);
    cmdReg->setObjectName(QStringLiteral("cmdReg"));
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // m_caption holds this unescaped text, and cmdRegClick later passes it to the editor as its
    // title.
    SetCaption(QStringLiteral("公式："));

    auto* positions = new QGroupBox(QStringLiteral("职位列表"));
    (new QVBoxLayout(positions))->addWidget(DBGridEh1);
    auto* categories = new QGroupBox(QStringLiteral("费用类别"));
    (new QVBoxLayout(categories))->addWidget(Tree);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdReg);
    buttons->addWidget(cmdClose);
    auto* formula = new QVBoxLayout(GroupF);
    formula->addWidget(EditFormula);
    formula->addLayout(buttons);
    auto* right = new QVBoxLayout;
    right->addWidget(categories);
    right->addWidget(GroupF);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(positions);
    layout->addLayout(right);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Escape clicks cmdClose only while focus is within this window or its children.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, cmdClose, &QPushButton::click);
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfrmFormulaDgn::dsQueryAfterScroll);
    connect(Tree, &ClassTree::currentNodeChanged, this, &TfrmFormulaDgn::TreeClick);
    connect(cmdReg, &QPushButton::clicked, this, &TfrmFormulaDgn::cmdRegClick);
    connect(cmdClose, &QPushButton::clicked, this, &TfrmFormulaDgn::cmdCloseClick);
}

void TfrmFormulaDgn::SetCaption(const QString& caption) {
    m_caption = caption;
    // Shown as typed: an "&" in a name is no shortcut marker.
    GroupF->setTitle(QString(caption).replace(u'&', QStringLiteral("&&")));
}

bool TfrmFormulaDgn::HasPositions() const {
    // A position exists only when dsQuery is open, non-empty and not past its last row, so
    // FuncCode is never read from no record.
    return dsQuery->active() && !dsQuery->isEmpty() && !dsQuery->eof();
}

bool TfrmFormulaDgn::ReadyData() {
    // A false result here stops ShowFormulaDgn before the tree is loaded.
    return OpenPositions(*dsQuery);
}

bool TfrmFormulaDgn::ReadyTree() {
    if (!Tree->LoadClassTable(ClassTable::Categories, ClassForest::Linking::Linked))
        return false;
    // Selecting the first node lets Readyformula and cmdRegClick find a category before the user
    // clicks the tree.
    Tree->SelectFirst();
    return true;
}

void TfrmFormulaDgn::Readyformula() {
    const QTreeWidgetItem* node = Tree->Selected();
    // Without a current position or a selected node, nothing is read and the caption and box keep
    // their text.
    if (!HasPositions() || !node)
        return;
    const QString funcCode = dsQuery->asString(QStringLiteral("FuncCode"));
    SetCaption(QStringLiteral("公式>> 职位=") + dsQuery->asString(QStringLiteral("FuncName")) +
               QStringLiteral(",费用=") + NodePath(node));
    QString formula;
    // With no row for the pair, LookupFormula yields an empty string, so the box is emptied.
    if (LookupFormula(*dstemp, funcCode, ClassTree::Record(node).TypeCode, formula))
        EditFormula->setPlainText(formula);
}

void TfrmFormulaDgn::cmdRegClick() {
    // The position is checked before the category, so with neither selected only the position
    // message appears.
    if (!HasPositions()) {
        ShowMessage(QStringLiteral("没有选择/录入职位！"));
        return;
    }
    const QTreeWidgetItem* node = Tree->Selected();
    if (!node) {
        ShowMessage(QStringLiteral("请选择一个费用分类！"));
        return;
    }
    const QString funcCode = dsQuery->asString(QStringLiteral("FuncCode"));
    const QString typeCode = ClassTree::Record(node).TypeCode;
    // The box is reread from TFormula once the editor has been shown, whether the user saved or
    // cancelled.
    if (ShowFormulaEditor(funcCode, typeCode, m_caption))
        EditFormula->setPlainText(StoredFormula(funcCode, typeCode));
}

void TfrmFormulaDgn::cmdCloseClick() {
    // Inside an MDI area the parent is the subwindow frame, so closing the frame removes the whole
    // subwindow; a standalone window closes itself.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

// A tree node change and a grid row change both run the same refresh, so either selection updates
// caption and box.
void TfrmFormulaDgn::TreeClick() {
    Readyformula();
}

void TfrmFormulaDgn::dsQueryAfterScroll() {
    Readyformula();
}

bool ShowFormulaDgn() {
    // Its layout fixes its size, so it opens with a border that cannot be resized.
    return OpenChild<TfrmFormulaDgn>(std::make_unique<TfrmFormulaDgn>(), [](TfrmFormulaDgn& w) {
               // ReadyData runs first; if it fails, ReadyTree is skipped and the window is not
               // opened.
               return w.ReadyData() && w.ReadyTree();
           }) != nullptr;
}
