/*
 * A modal dialog that builds a headcount token from either the department tree or the positions
 * grid, shows it in a read-only box and returns it on confirm. Department tree signals call
 * showDepartmentToken. Mouse releases over the grid's areas reach eventFilter, which builds the
 * token from the paged query's current record. Whichever token was built last is the one confirm
 * copies into m_token. PickHeadcountToken creates the dialog, runs both loads before it is shown,
 * and reads token() afterwards.
 */
#include "formula/headcountpickerdialog.h"

#include "classes/classtree.h"
#include "common/dialogs.h"
#include "common/openwindow.h"
#include "data/datamodule.h"
#include "data/pagedquery.h"
#include "formula/formulawidgets.h"
#include "formula/tokentext.h"
#include "masterdata/positions.h"
#include "masterdata/positionwindow.h"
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

// m_positions is parented to the dialog and reads through the global data module DM.
HeadcountPickerDialog::HeadcountPickerDialog()
    : departmentTree(new ClassTree)
    , positionGrid(new DataGrid)
    , tokenBox(new QLineEdit)
    , confirmButton(new QPushButton(QStringLiteral("确认")))
    , cancelButton(new QPushButton(QStringLiteral("取消")))
    , m_positions(new TPagedQuery(*DM, this)) {
    setObjectName(QStringLiteral("headcountPickerDialog"));
    setWindowTitle(QStringLiteral("定义人数类参数"));

    departmentTree->setObjectName(QStringLiteral("departmentTree"));
    positionGrid->setObjectName(QStringLiteral("positionGrid"));
    // The grid draws its rows from the paged query and shares its columns with the positions
    // window.
    positionGrid->setPagedQuery(m_positions);
    positionGrid->setColumns(PositionColumns());
    tokenBox->setObjectName(QStringLiteral("tokenBox"));
    tokenBox->setReadOnly(true);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // With autoDefault off, neither button becomes the default merely by taking focus.
    confirmButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    departmentTree->setFixedSize(260, 360);
    positionGrid->setFixedSize(280, 360);

    auto* departmentGroup = new QGroupBox(QStringLiteral("部门分类"));
    (new QVBoxLayout(departmentGroup))->addWidget(departmentTree);
    auto* positionGroup = new QGroupBox(QStringLiteral("职位分类"));
    (new QVBoxLayout(positionGroup))->addWidget(positionGrid);
    auto* lists = new QHBoxLayout;
    lists->addWidget(departmentGroup);
    lists->addWidget(positionGroup);
    auto* label = new QLabel(QStringLiteral("人数统计公式"));
    label->setBuddy(tokenBox);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label);
    bottom->addWidget(tokenBox, 1);
    bottom->addWidget(confirmButton);
    bottom->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(bottom);
    MakeFixedDialog(this);
    SetCancelButton(this, cancelButton);

    // A mouse button released anywhere over the grid: rows, titles, row
    // indicators or the empty area below the rows.
    for (QWidget* area : {positionGrid->viewport(), positionGrid->horizontalHeader()->viewport(),
                          positionGrid->verticalHeader()->viewport()})
        area->installEventFilter(this);
    // A click on a department, or the keyboard moving to one, builds its token;
    // a click builds it again after a position's token.
    connect(departmentTree, &ClassTree::nodeClicked, this, &HeadcountPickerDialog::showDepartmentToken);
    connect(departmentTree, &ClassTree::currentNodeChanged, this,
            &HeadcountPickerDialog::showDepartmentToken);
    connect(confirmButton, &QPushButton::clicked, this, &HeadcountPickerDialog::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// A release of any mouse button over any of the three watched areas rebuilds the position token.
// The base result is returned, so the grid still receives the event.
bool HeadcountPickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease)
        showPositionToken();
    return QDialog::eventFilter(watched, event);
}

// Returns false without selecting anything when the department table cannot be loaded. The blocker
// lives until the return, so tree signals resume once the first node is selected.
bool HeadcountPickerDialog::loadDepartments() {
    if (!departmentTree->loadClassTable(ClassTable::Departments, ClassForest::Linking::TwoLevel))
        return false;
    // The first department is selected without building a token.
    const QSignalBlocker quiet(departmentTree);
    departmentTree->selectFirst();
    return true;
}

bool HeadcountPickerDialog::loadPositions() {
    return LoadPositions(*m_positions);
}

// With no selected node, the box keeps its text. The token carries the department's code and its
// plain name, not a path.
void HeadcountPickerDialog::showDepartmentToken() {
    if (const QTreeWidgetItem* node = departmentTree->selectedNode()) {
        const ClassRecord department = ClassTree::recordOf(node);
        ShowToken(tokenBox, TokenText(TokenKind::SumD, department.code, department.name));
    }
}

void HeadcountPickerDialog::showPositionToken() {
    // With the query inactive, empty or past its end, the box keeps its current text. This covers,
    // for example, a click on the grid while no position rows are loaded.
    if (!m_positions->active() || m_positions->isEmpty() || m_positions->eof())
        return;
    ShowToken(tokenBox, TokenText(TokenKind::SumF, m_positions->asString(QStringLiteral("FuncCode")),
                                  m_positions->asString(QStringLiteral("FuncName"))));
}

// The box text is copied even when empty. m_token stays empty on cancel because only this slot
// sets it.
void HeadcountPickerDialog::confirm() {
    m_token = tokenBox->text();
    accept();
}

// The loader short-circuits, so positions are not loaded when departments fail. A null dialog
// yields an empty string.
QString PickHeadcountToken() {
    const auto dialog = RunModal<HeadcountPickerDialog>(
        std::make_unique<HeadcountPickerDialog>(),
        [](HeadcountPickerDialog& d) { return d.loadDepartments() && d.loadPositions(); });
    return dialog ? dialog->token() : QString();
}
