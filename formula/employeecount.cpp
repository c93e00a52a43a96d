/*
 * A fixed-size dialog that builds headcount tokens from a department tree and a grid of positions.
 * Picking a department, or releasing a mouse button over the grid, writes that department's or
 * position's token into the read-only box, replacing whatever was there. cmdRegClick stores the
 * box's text and accepts, and cmdCloseClick rejects. ShowEmployeeCount loads the departments and
 * then the positions in RunModal's setup callback, and returns the dialog's Result, or an empty
 * string when no dialog comes back.
 */
#include "formula/employeecount.h"

#include "app/dataset.h"
#include "app/dialogs.h"
#include "app/openwindow.h"
#include "classes/classtree.h"
#include "formula/formulawidgets.h"
#include "formula/tokentext.h"
#include "masterdata/func.h"
#include "masterdata/positions.h"
#include "widgets/datagrid.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

TfrmEmployeeCount::TfrmEmployeeCount()
    : Tree(new ClassTree)
    , DBGridEh1(new DataGrid)
    , dsQuery(new TDataSet(nullptr, this))
    , EditCountFor(new QLineEdit)
    , cmdReg(new QPushButton(QStringLiteral("确认")))
    , cmdClose(new QPushButton(QStringLiteral("取消"))) {
    setObjectName(QStringLiteral("frmEmployeeCount"));
    setWindowTitle(QStringLiteral("定义人数类参数"));

    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // The grid shows dsQuery's rows through the columns PositionColumns gives.
    DBGridEh1->setDataSet(dsQuery);
    DBGridEh1->setColumns(PositionColumns());
    EditCountFor->setObjectName(QStringLiteral("EditCountFor"));
    // Read-only, so the text changes only through ShowToken.
    EditCountFor->setReadOnly(true);
    cmdReg->setObjectName(QStringLiteral("cmdReg"));
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Neither button becomes the default just by having focus.
    cmdReg->setAutoDefault(false);
    cmdClose->setAutoDefault(false);
    Tree->setFixedSize(260, 360);
    DBGridEh1->setFixedSize(280, 360);

    auto* departments = new QGroupBox(QStringLiteral("部门分类"));
    (new QVBoxLayout(departments))->addWidget(Tree);
    auto* positions = new QGroupBox(QStringLiteral("职位分类"));
    (new QVBoxLayout(positions))->addWidget(DBGridEh1);
    auto* lists = new QHBoxLayout;
    lists->addWidget(departments);
    lists->addWidget(positions);
    auto* label = new QLabel(QStringLiteral("人数统计公式"));
    label->setBuddy(EditCountFor);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label);
    bottom->addWidget(EditCountFor, 1);
    bottom->addWidget(cmdReg);
    bottom->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(bottom);
    MakeFixedDialog(this);
    SetCancelButton(this, cmdClose);

    // A mouse button released anywhere over the grid: rows, titles, row
    // indicators or the empty area below the rows.
    for (QWidget* area : {DBGridEh1->viewport(), DBGridEh1->horizontalHeader()->viewport(),
                          DBGridEh1->verticalHeader()->viewport()})
        area->installEventFilter(this);
    // A click on a department, or the keyboard moving to one, builds its token;
    // a click builds it again after a position's token.
    connect(Tree, &ClassTree::nodeClicked, this, &TfrmEmployeeCount::TreeClick);
    connect(Tree, &ClassTree::currentNodeChanged, this, &TfrmEmployeeCount::TreeClick);
    connect(cmdReg, &QPushButton::clicked, this, &TfrmEmployeeCount::cmdRegClick);
    connect(cmdClose, &QPushButton::clicked, this, &TfrmEmployeeCount::cmdCloseClick);
}

bool TfrmEmployeeCount::eventFilter(QObject* watched, QEvent* event) {
    // Any button released over any of the three watched areas counts; the event is still passed
    // on, so the grid handles the click as usual.
    if (event->type() == QEvent::MouseButtonRelease)
        DBGridEh1MouseUp();
    return QDialog::eventFilter(watched, event);
}

bool TfrmEmployeeCount::ReadyData() {
    // When the departments fail to load, nothing is selected and the setup fails.
    if (!Tree->LoadClassTable(ClassTable::Departments, ClassForest::Linking::TwoLevel))
        return false;
    // The first department is selected without building a token.
    const QSignalBlocker quiet(Tree);
    // The blocker lasts until the function returns, so the currentNodeChanged signal that
    // SelectFirst may raise never reaches TreeClick, and the box stays empty until the user acts.
    Tree->SelectFirst();
    return true;
}

bool TfrmEmployeeCount::ReadyFunc() {
    return OpenPositions(*dsQuery);
}

void TfrmEmployeeCount::TreeClick() {
    // With no selected node, the box is left unchanged.
    if (const QTreeWidgetItem* node = Tree->Selected()) {
        const GoodsClass department = ClassTree::Record(node);
        ShowToken(EditCountFor, DepartmentHeadcountToken(department.TypeCode, department.TypeName));
    }
}

void TfrmEmployeeCount::DBGridEh1MouseUp() {
    // No token for a closed or empty set, or a cursor past the last row; a release below the rows
    // shows the current row's token.
    if (!dsQuery->active() || dsQuery->isEmpty() || dsQuery->eof())
        return;
    ShowToken(EditCountFor, PositionHeadcountToken(dsQuery->asString(QStringLiteral("FuncCode")),
                                                   dsQuery->asString(QStringLiteral("FuncName"))));
}

void TfrmEmployeeCount::cmdRegClick() {
    // Stores the box's text as shown, so what is returned is the last token displayed.
    m_result = EditCountFor->text();
    accept();
}

void TfrmEmployeeCount::cmdCloseClick() {
    reject();
}

QString ShowEmployeeCount() {
    const auto dialog =
        RunModal<TfrmEmployeeCount>(std::make_unique<TfrmEmployeeCount>(),
                                    [](TfrmEmployeeCount& d) { return d.ReadyData() && d.ReadyFunc(); });
    return dialog ? dialog->Result() : QString();
}
