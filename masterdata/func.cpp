/*
 * Builds a modal positions window whose grid shows the TFunc rows loaded into a dataset, with
 * buttons to add, change, delete and close. ShowFunc hands ReadyData to RunModal as the window's
 * loading step. Add and change open the position dialog and read the whole list again only when
 * the dialog reports a save. A double click on a row acts as change, and delete removes the grid's
 * current row through the dataset itself.
 */
#include "masterdata/func.h"

#include "app/dataset.h"
#include "app/dialogs.h"
#include "app/openwindow.h"
#include "app/prompts.h"
#include "masterdata/positiondialog.h"
#include "masterdata/positions.h"
#include "widgets/datagrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The hidden ID column keeps each row's key in the dataset, where the change button reads it,
// while only code and name are shown.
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

TfrmFunc::TfrmFunc()
    : DBGridEh1(new DataGrid(this))
    , dsQuery(new TDataSet(nullptr, this)) {
    setObjectName(QStringLiteral("frmFunc"));
    setWindowTitle(QStringLiteral("职位信息管理"));
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataSet(dsQuery);
    DBGridEh1->setColumns(PositionColumns());
    DBGridEh1->setMinimumSize(400, 320);

    auto button = [this](const QString& objectName, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(objectName);
        // With no auto-default button, Enter in the window does not press any of these.
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button(QStringLiteral("Button1"), QStringLiteral("增加(&A)"));
    Button2 = button(QStringLiteral("Button2"), QStringLiteral("修改(&E)"));
    Button3 = button(QStringLiteral("Button3"), QStringLiteral("删除(&D)"));
    Button4 = button(QStringLiteral("Button4"), QStringLiteral("关闭(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {Button1, Button2, Button3, Button4})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1);
    layout->addLayout(buttons);
    MakeFixedDialog(this);

    connect(Button1, &QPushButton::clicked, this, &TfrmFunc::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmFunc::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmFunc::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TfrmFunc::Button4Click);
    connect(DBGridEh1, &DataGrid::rowDoubleClicked, this, &TfrmFunc::DBGridEh1DblClick);
}

bool TfrmFunc::ReadyData() {
    return OpenPositions(*dsQuery);
}

void TfrmFunc::Button1Click() {
    if (ShowPositionDialog(-1))
        ReadyData();
}

void TfrmFunc::Button2Click() {
    // A closed or empty dataset, or one past its last row, has no current position to pass on, so
    // the button does nothing.
    if (!dsQuery->active() || dsQuery->isEmpty() || dsQuery->eof())
        return;
    // The current row's ID picks the row the dialog opens. A true result means it saved, so the
    // list is read again to show the change.
    if (ShowPositionDialog(int(dsQuery->asInteger(QStringLiteral("ID")))))
        ReadyData();
}

void TfrmFunc::Button3Click() {
    if (!dsQuery->active() || dsQuery->isEmpty() || dsQuery->eof())
        return;
    if (!AskDestructive(QStringLiteral("您确认删除选定的职位记录吗？\n职位：") +
                        dsQuery->asString(QStringLiteral("FuncCode")) + u' ' +
                        dsQuery->asString(QStringLiteral("FuncName"))))
        return;
    // A database error from the delete is caught and answered with one fixed message instead of
    // being passed on.
    try {
        dsQuery->deleteRow();
    } catch (const EDatabaseError&) {
        ShowMessage(QStringLiteral("指定职位信息可能已经被使用，不能删除！"));
    }
}

void TfrmFunc::Button4Click() {
    reject();
}

void TfrmFunc::DBGridEh1DblClick() {
    Button2Click();
}

bool ShowFunc() {
    // Returns only whether RunModal gave the window back; no save result is passed on.
    return RunModal<TfrmFunc>(std::make_unique<TfrmFunc>(), &TfrmFunc::ReadyData) != nullptr;
}
