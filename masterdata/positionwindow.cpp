/*
 * A modal positions list on the shared data module. The grid pages through a TPagedQuery ordered
 * by name, and the add, change and delete buttons are tied to the Accountant role.
 * ShowPositionWindow runs loadPositions as the window's loading step. Add and change open
 * PositionDialog and read the list again only when it reports a save, and a double click on a row
 * acts as change. Delete asks the user first, then removes the current row through the paged
 * query.
 */
#include "masterdata/positionwindow.h"

#include "common/dialogs.h"
#include "common/openwindow.h"
#include "common/prompts.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "data/pagedquery.h"
#include "masterdata/positiondialog.h"
#include "masterdata/positions.h"
#include "widgets/datagrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The hidden ID column carries the key that editPosition passes to the dialog, while only code and
// name are shown.
QVector<DataGridColumn> PositionColumns() {
    DataGridColumn id;
    id.fieldName = QStringLiteral("ID");
    id.visible = false;
    DataGridColumn code;
    code.fieldName = QStringLiteral("FuncCode");
    code.title = QStringLiteral("职位编码");
    code.width = 100;
    DataGridColumn name;
    name.fieldName = QStringLiteral("FuncName");
    name.title = QStringLiteral("职位名称");
    name.width = 150;
    return {id, code, name};
}

PositionWindow::PositionWindow()
    : positionGrid(new DataGrid(this))
    , positions(new TPagedQuery(*DM, this)) {
    setObjectName(QStringLiteral("positionWindow"));
    setWindowTitle(QStringLiteral("职位信息管理"));
    positionGrid->setObjectName(QStringLiteral("positionGrid"));
    positionGrid->setPagedQuery(positions);
    positionGrid->setColumns(PositionColumns());
    positionGrid->setMinimumSize(400, 320);

    auto button = [this](const QString& objectName, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(objectName);
        // With no auto-default button, Enter in the window does not press any of these.
        b->setAutoDefault(false);
        return b;
    };
    addButton = button(QStringLiteral("addButton"), QStringLiteral("增加(&A)"));
    editButton = button(QStringLiteral("editButton"), QStringLiteral("修改(&E)"));
    deleteButton = button(QStringLiteral("deleteButton"), QStringLiteral("删除(&D)"));
    closeButton = button(QStringLiteral("closeButton"), QStringLiteral("关闭(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {addButton, editButton, deleteButton, closeButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(positionGrid);
    layout->addLayout(buttons);
    MakeFixedDialog(this);
    // A position opened with a double click is only shown to a user who may not change it.
    RequireRole({addButton, editButton, deleteButton}, UserRole::Accountant, DM->access());

    connect(addButton, &QPushButton::clicked, this, &PositionWindow::addPosition);
    connect(editButton, &QPushButton::clicked, this, &PositionWindow::editPosition);
    connect(deleteButton, &QPushButton::clicked, this, &PositionWindow::deletePosition);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(positionGrid, &DataGrid::rowDoubleClicked, this, &PositionWindow::editPosition);
}

bool PositionWindow::loadPositions() {
    // LoadPositions shows its own message when the read fails, so nothing more is needed here.
    return LoadPositions(*positions);
}

void PositionWindow::addPosition() {
    // -1 makes the dialog find no row and add one. A cancelled dialog leaves the list as it is.
    if (ShowPositionDialog(-1))
        loadPositions();
}

void PositionWindow::editPosition() {
    // With the query closed, empty or past its last row there is no current position, so nothing
    // happens.
    if (!positions->active() || positions->isEmpty() || positions->eof())
        return;
    // The current row's ID selects the dialog's row. The list is read again only after a save, so
    // a cancel keeps the grid's position.
    if (ShowPositionDialog(int(positions->asInteger(QStringLiteral("ID")))))
        loadPositions();
}

void PositionWindow::deletePosition() {
    if (!positions->active() || positions->isEmpty() || positions->eof())
        return;
    if (!AskDestructive(QStringLiteral("您确认删除选定的职位记录吗？\n职位：") +
                        positions->asString(QStringLiteral("FuncCode")) + u' ' +
                        positions->asString(QStringLiteral("FuncName"))))
        return;
    try {
        // Deletion happens only after AskDestructive confirms. A database error, such as a
        // position that is still in use, is caught and shown through SaveFailureText, and the
        // window stays open.
        positions->deleteRow();
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("指定职位信息可能已经被使用，不能删除！")));
    }
}

bool ShowPositionWindow() {
    // The result says only whether RunModal gave the window back, not whether any position
    // changed.
    return RunModal<PositionWindow>(std::make_unique<PositionWindow>(), &PositionWindow::loadPositions) !=
           nullptr;
}
