/*
 * Builds the department and employee dialog from a department tree and a grid bound to a TDataSet,
 * which is reopened with SQL for each department. The tree's current node drives ReadyList, which
 * records the listed department in m_listedCode on success. The employee handlers check that value
 * and reload the list after ShowEmployeeDialog or a delete command. Department edits go through a
 * ClassTreeEditor on the Departments table. Pick mode, set through SetMode before ReadyData runs,
 * hides the editing buttons and makes double clicks and Enter choose a department or an employee
 * into m_choice.
 */
#include "masterdata/employee.h"

#include "app/dataset.h"
#include "app/dialogs.h"
#include "app/helpers.h"
#include "app/openwindow.h"
#include "app/prompts.h"
#include "classes/classtree.h"
#include "classes/classtreeeditor.h"
#include "masterdata/employeedialog.h"
#include "masterdata/flatbutton.h"
#include "widgets/datagrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString ReadError = QStringLiteral("读取数据出现错误。");
const QString NoDepartment = QStringLiteral("请首先建立或者选择一个部门分类！");

QVector<DataGridColumn> EmployeeColumns() {
    // Fills only field name, title and width; other DataGridColumn settings keep their defaults
    // unless set below.
    auto column = [](const QString& field, const QString& title, int width) {
        DataGridColumn c;
        c.fieldName = field;
        c.title = title;
        c.width = width;
        return c;
    };
    DataGridColumn id = column(QStringLiteral("ID"), QString(), 40);
    id.visible = false;
    DataGridColumn type = column(QStringLiteral("TypeCode"), QString(), 80);
    type.visible = false;
    // keyList and pickList pair by index, so a stored Sex of 0 shows 男 and, below, a ZZStu of 1
    // shows 在职.
    DataGridColumn sex = column(QStringLiteral("Sex"), QStringLiteral("性别"), 44);
    sex.keyList = {QStringLiteral("0"), QStringLiteral("1")};
    sex.pickList = {QStringLiteral("男"), QStringLiteral("女")};
    DataGridColumn status = column(QStringLiteral("ZZStu"), QStringLiteral("在职状态"), 64);
    status.keyList = {QStringLiteral("0"), QStringLiteral("1")};
    status.pickList = {QStringLiteral("离职"), QStringLiteral("在职")};
    return {id,
            type,
            column(QStringLiteral("UserName"), QStringLiteral("姓名"), 72),
            sex,
            column(QStringLiteral("FuncName"), QStringLiteral("职位"), 80),
            status,
            column(QStringLiteral("TelePhone"), QStringLiteral("电话"), 100),
            column(QStringLiteral("MobilePhone"), QStringLiteral("手机"), 100),
            column(QStringLiteral("EMail"), QStringLiteral("EMail"), 140),
            column(QStringLiteral("Address"), QStringLiteral("联系地址"), 160),
            column(QStringLiteral("PostCode"), QStringLiteral("邮政编码"), 64),
            column(QStringLiteral("Desp"), QStringLiteral("备注"), 140)};
}

} // namespace

// Tree and DBGridEh1 precede m_editor in the class, so the editor is built on a tree that already
// exists.
TfrmEmployee::TfrmEmployee()
    : Tree(new ClassTree)
    , DBGridEh1(new DataGrid)
    , dsQuery(new TDataSet(nullptr, this))
    , m_editor(std::make_unique<ClassTreeEditor>(Tree, ClassTable::Departments)) {
    setObjectName(QStringLiteral("frmEmployee"));
    setWindowTitle(QStringLiteral("雇员信息管理"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(980, 560);

    auto* treeGroup = new QGroupBox(QStringLiteral("部门分类"));
    sbSelect = FlatButton(treeGroup, QStringLiteral("sbSelect"), QStringLiteral("选中部门"),
                          QStringLiteral("选中分组名称"));
    cmdAddRoot = FlatButton(treeGroup, QStringLiteral("cmdAddRoot"), QStringLiteral("添加根"),
                            QStringLiteral("添加根分组"));
    cndAddSon = FlatButton(treeGroup, QStringLiteral("cndAddSon"), QStringLiteral("添加下级"),
                           QStringLiteral("添加下级分组"));
    cmdEdit = FlatButton(treeGroup, QStringLiteral("cmdEdit"), QStringLiteral("修改"),
                         QStringLiteral("修改分组名称"));
    cmdDelete = FlatButton(treeGroup, QStringLiteral("cmdDelete"), QStringLiteral("删除"),
                           QStringLiteral("删除选定分组"));
    // Hidden until ReadyData shows it in pick mode.
    sbSelect->hide();
    auto* treeButtons = new QHBoxLayout;
    for (QToolButton* b : {sbSelect, cmdAddRoot, cndAddSon, cmdEdit, cmdDelete})
        treeButtons->addWidget(b);
    treeButtons->addStretch();
    auto* treeLayout = new QVBoxLayout(treeGroup);
    treeLayout->addWidget(Tree);
    treeLayout->addLayout(treeButtons);

    auto* listGroup = new QGroupBox(QStringLiteral("员工资料列表"));
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // The grid shows whatever dsQuery holds, so closing and reopening it in ReadyList changes the
    // grid as well.
    DBGridEh1->setDataSet(dsQuery);
    DBGridEh1->setColumns(EmployeeColumns());
    auto button = [listGroup](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, listGroup);
        b->setObjectName(name);
        // Not auto-default, so none of these buttons becomes the dialog's default on focus and
        // takes Enter.
        b->setAutoDefault(false);
        return b;
    };
    cmdAddClient = button(QStringLiteral("cmdAddClient"), QStringLiteral("增加(&A)"));
    cmdEditClient = button(QStringLiteral("cmdEditClient"), QStringLiteral("修改(&E)"));
    cmdDeleteClient = button(QStringLiteral("cmdDeleteClient"), QStringLiteral("删除(&D)"));
    cmdClose = button(QStringLiteral("cmdClose"), QStringLiteral("关闭(&X)"));
    cmdSelect = button(QStringLiteral("cmdSelect"), QStringLiteral("选中职员(&S)"));
    cmdSelect->hide();
    auto* listButtons = new QHBoxLayout;
    listButtons->addStretch();
    for (QPushButton* b : {cmdAddClient, cmdEditClient, cmdDeleteClient, cmdSelect, cmdClose})
        listButtons->addWidget(b);
    auto* listLayout = new QVBoxLayout(listGroup);
    listLayout->addWidget(DBGridEh1);
    listLayout->addLayout(listButtons);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(treeGroup);
    splitter->addWidget(listGroup);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 720});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    SetCancelButton(this, cmdClose);
    // Tab runs from the departments to the list (which it leaves again) and on
    // to the buttons.
    DBGridEh1->setTabKeyNavigation(false);
    Tree->setFocus();
    QWidget* order[] = {Tree, DBGridEh1, cmdAddClient, cmdEditClient, cmdDeleteClient, cmdSelect, cmdClose};
    // The seven entries give six setTabOrder links, from Tree to cmdClose.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Each change of the current node reloads the list, including the change SelectFirst makes in
    // ReadyData.
    connect(Tree, &ClassTree::currentNodeChanged, this, &TfrmEmployee::ListSelectedDepartment);
    connect(Tree, &ClassTree::nodeDoubleClicked, this, &TfrmEmployee::TreeDblClick);
    // In pick mode Enter chooses: on a department the department, in the list the employee.
    connect(Tree, &ClassTree::nodeEntered, this, &TfrmEmployee::TreeDblClick);
    // Passes grid key presses to eventFilter so that Enter can choose in pick mode.
    DBGridEh1->installEventFilter(this);
    connect(sbSelect, &QToolButton::clicked, this, &TfrmEmployee::sbSelectClick);
    connect(cmdAddRoot, &QToolButton::clicked, this, &TfrmEmployee::cmdAddRootClick);
    connect(cndAddSon, &QToolButton::clicked, this, &TfrmEmployee::cndAddSonClick);
    connect(cmdEdit, &QToolButton::clicked, this, &TfrmEmployee::cmdEditClick);
    connect(cmdDelete, &QToolButton::clicked, this, &TfrmEmployee::cmdDeleteClick);
    connect(cmdAddClient, &QPushButton::clicked, this, &TfrmEmployee::cmdAddClientClick);
    connect(cmdEditClient, &QPushButton::clicked, this, &TfrmEmployee::cmdEditClientClick);
    connect(cmdDeleteClient, &QPushButton::clicked, this, &TfrmEmployee::cmdDeleteClientClick);
    connect(cmdSelect, &QPushButton::clicked, this, &TfrmEmployee::cmdSelectClick);
    connect(cmdClose, &QPushButton::clicked, this, &TfrmEmployee::cmdCloseClick);
    connect(DBGridEh1, &DataGrid::rowDoubleClicked, this, &TfrmEmployee::DBGridEh1DblClick);
}

TfrmEmployee::~TfrmEmployee() = default;

bool TfrmEmployee::ReadyData() {
    if (m_mode == Pick) {
        for (QWidget* w : std::initializer_list<QWidget*>{cmdAddRoot, cndAddSon, cmdEdit, cmdDelete,
                                                          cmdAddClient, cmdEditClient, cmdDeleteClient})
            w->hide();
        sbSelect->show();
        cmdSelect->show();
    }
    if (!Tree->LoadClassTable(ClassTable::Departments, ClassForest::Linking::Linked))
        return false;
    // SelectFirst runs only when the tree has a root; an empty tree leaves no list and
    // m_listedCode empty.
    if (Tree->topLevelItemCount() > 0)
        Tree->SelectFirst(); // lists the department
    return true;
}

bool TfrmEmployee::ReadyList(const QString& departmentCode) {
    // Closed first so the new command text applies to a fresh open.
    dsQuery->close();
    // Selects every TEmployee column plus FuncName from TFunc matched by FuncCode, limited to rows
    // whose TypeCode equals the code after SqlEscape, in single quotes.
    dsQuery->setCommandText(
        QStringLiteral("Select TEmployee.*,TFunc.FuncName from TEmployee left join TFunc on  "
                       "TEmployee.FuncCode=TFunc.FuncCode where   TEmployee.TypeCode='") +
        SqlEscape(departmentCode) + u'\'');
    try {
        dsQuery->open();
    } catch (const EDatabaseError&) {
        // A failed open clears m_listedCode, so add and edit answer NoDepartment and HasListedRows
        // returns false.
        m_listedCode.clear();
        ShowMessage(ReadError);
        return false;
    }
    // Set only after a successful open, so it matches what dsQuery holds.
    m_listedCode = departmentCode;
    return true;
}

void TfrmEmployee::ListSelectedDepartment(QTreeWidgetItem* node) {
    if (node) {
        ReadyList(ClassTree::Record(node).TypeCode);
        return;
    }
    dsQuery->close();
    m_listedCode.clear();
}

bool TfrmEmployee::HasListedRows() const {
    // Requires a listed department and an open, non-empty dataset positioned on a row before any
    // field is read.
    return !m_listedCode.isEmpty() && dsQuery->active() && !dsQuery->isEmpty() && !dsQuery->eof();
}

bool TfrmEmployee::eventFilter(QObject* watched, QEvent* event) {
    // Only Return or Enter on the grid in pick mode is taken and consumed; other events go to
    // QDialog.
    if (watched == DBGridEh1 && m_mode == Pick && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdSelectClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// In maintenance neither a double click nor Enter on the tree does anything.
void TfrmEmployee::TreeDblClick() {
    if (m_mode == Pick)
        sbSelectClick();
}

void TfrmEmployee::sbSelectClick() {
    QTreeWidgetItem* node = Tree->Selected();
    if (!node)
        return;
    const GoodsClass record = ClassTree::Record(node);
    m_choice = EmployeeChoice{true, record.TypeCode, record.TypeName, QString(), QString()};
    accept();
}

void TfrmEmployee::cmdSelectClick() {
    if (!HasListedRows())
        return;
    // The department is looked up from m_listedCode, so it is the one whose employees the grid
    // shows.
    const GoodsClass record = ClassTree::Record(Tree->FindNode(m_listedCode));
    m_choice =
        EmployeeChoice{true, record.TypeCode, record.TypeName, dsQuery->asString(QStringLiteral("Code")),
                       dsQuery->asString(QStringLiteral("UserName"))};
    accept();
}

void TfrmEmployee::cmdAddClientClick() {
    if (m_listedCode.isEmpty()) {
        ShowMessage(NoDepartment);
        return;
    }
    const QString code = m_listedCode;
    // After a confirmed dialog the list is reloaded from scratch; no row position is restored.
    if (ShowEmployeeDialog(code, -1))
        ReadyList(code);
}

void TfrmEmployee::cmdEditClientClick() {
    if (m_listedCode.isEmpty()) {
        ShowMessage(NoDepartment);
        return;
    }
    if (!HasListedRows()) {
        ShowMessage(QStringLiteral("没有可修改的记录！"));
        return;
    }
    const QString code = m_listedCode;
    // The ID is read from the current row before the dialog; a confirmed dialog reloads the list
    // without restoring the row.
    if (ShowEmployeeDialog(code, int(dsQuery->asInteger(QStringLiteral("ID")))))
        ReadyList(code);
}

void TfrmEmployee::cmdDeleteClientClick() {
    if (!HasListedRows())
        return;
    if (!AskDestructive(QStringLiteral("您确认删除选定雇员资料吗？\n职员：") +
                        dsQuery->asString(QStringLiteral("UserName"))))
        return;
    TCommand command;
    // Deletes by the integer ID of the current row, turned into text with QString::number.
    command.setCommandText(QStringLiteral("Delete from TEmployee Where ID=") +
                           QString::number(dsQuery->asInteger(QStringLiteral("ID"))));
    try {
        command.execute();
    } catch (const EDatabaseError&) {
        // On failure the list is left as it was.
        ShowMessage(QStringLiteral("删除数据发生错误！"));
        return;
    }
    // Reloads so that the deleted row leaves the grid.
    ReadyList(m_listedCode);
}

void TfrmEmployee::DBGridEh1DblClick() {
    // A double click on a row chooses in pick mode; otherwise it runs the edit handler, which does
    // its own checks.
    if (m_mode == Pick)
        cmdSelectClick();
    else
        cmdEditClientClick();
}

void TfrmEmployee::cmdCloseClick() {
    reject();
}

void TfrmEmployee::cmdAddRootClick() {
    m_editor->AddRoot();
}

void TfrmEmployee::cndAddSonClick() {
    m_editor->AddChild();
}

void TfrmEmployee::cmdEditClick() {
    m_editor->Rename();
}

void TfrmEmployee::cmdDeleteClick() {
    m_editor->Delete();
}

static std::unique_ptr<TfrmEmployee> OpenEmployee(TfrmEmployee::Mode mode) {
    auto window = std::make_unique<TfrmEmployee>();
    // The mode is set before RunModal runs ReadyData, which reads it.
    window->SetMode(mode);
    return RunModal<TfrmEmployee>(std::move(window), &TfrmEmployee::ReadyData);
}

void ShowEmployee() {
    OpenEmployee(TfrmEmployee::Maintenance);
}

EmployeeChoice SelectEmployee() {
    const auto window = OpenEmployee(TfrmEmployee::Pick);
    // A null window from RunModal yields a default EmployeeChoice.
    return window ? window->Choice() : EmployeeChoice{};
}
