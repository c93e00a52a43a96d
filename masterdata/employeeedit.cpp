/*
 * Builds the employee edit form over the dataset dsQuery and saves one TEmployee row. ReadyData
 * must run first: it fills the position box with ListFuncCode kept in step by index, opens the row
 * by id (no row means adding, with dsQuery appended into insert state), and snapshots the controls
 * in m_loaded. SaveData checks the input, writes all fields for a new row and only changed ones
 * for an existing row, and generates a code through PostWithNewEmployeeCode where the row has
 * none. cmdRegClick marks the form saved, which ShowEmployeeEdit returns.
 */
#include "masterdata/employeeedit.h"

#include "app/dataset.h"
#include "app/dialogs.h"
#include "app/helpers.h"
#include "app/openwindow.h"
#include "app/prompts.h"
#include "masterdata/employeecode.h"
#include "masterdata/positions.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QLineEdit* LimitedEdit(QWidget* parent, const QString& name, int bytes) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    LimitGbkBytes(edit, bytes);
    return edit;
}

// Opens with index -1, so nothing counts as chosen until the user or ReadyData sets an entry;
// SaveData rejects a position left at -1.
QComboBox* FixedList(QWidget* parent, const QString& name, const QStringList& entries) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(entries);
    combo->setCurrentIndex(-1);
    return combo;
}

const QString ReadError = QStringLiteral("读取本地数据发生错误！");

} // namespace

TfrmEmployeeEdit::TfrmEmployeeEdit(const QString& departmentCode)
    : m_departmentCode(departmentCode)
    , dsQuery(new TDataSet(nullptr, this)) {
    setObjectName(QStringLiteral("frmEmployeeEdit"));
    EditTrueName = LimitedEdit(this, QStringLiteral("EditTrueName"), 20);
    cmbSex = FixedList(this, QStringLiteral("cmbSex"), {QStringLiteral("男"), QStringLiteral("女")});
    EditTelePhone = LimitedEdit(this, QStringLiteral("EditTelePhone"), 30);
    EditMobileCode = LimitedEdit(this, QStringLiteral("EditMobileCode"), 30);
    EditEMail = LimitedEdit(this, QStringLiteral("EditEMail"), 30);
    EditAddress = LimitedEdit(this, QStringLiteral("EditAddress"), 50);
    EditPostCode = LimitedEdit(this, QStringLiteral("EditPostCode"), 10);
    EditMemo = new QPlainTextEdit(this);
    EditMemo->setObjectName(QStringLiteral("EditMemo"));
    EditMemo->setTabChangesFocus(true);
    EditMemo->setFixedHeight(70);
    LimitGbkBytes(EditMemo, 200);
    cmbFuncName = FixedList(this, QStringLiteral("cmbFuncName"), {});
    cmdReg = new QPushButton(QStringLiteral("保存(&S)"), this);
    cmdReg->setObjectName(QStringLiteral("cmdReg"));
    cmdClose = new QPushButton(QStringLiteral("取消(&X)"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmbZZStu = FixedList(this, QStringLiteral("cmbZZStu"), {QStringLiteral("离职"), QStringLiteral("在职")});
    // Keeps a focused button from turning into the default button, so Enter does not click it.
    for (QPushButton* b : {cmdReg, cmdClose})
        b->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("姓名"), EditTrueName);
    form->addRow(QStringLiteral("性别"), cmbSex);
    form->addRow(QStringLiteral("电话"), EditTelePhone);
    form->addRow(QStringLiteral("移动电话"), EditMobileCode);
    form->addRow(QStringLiteral("电子邮件"), EditEMail);
    form->addRow(QStringLiteral("联系地址"), EditAddress);
    form->addRow(QStringLiteral("邮政编码"), EditPostCode);
    form->addRow(QStringLiteral("备注"), EditMemo);
    form->addRow(QStringLiteral("职位"), cmbFuncName);
    form->addRow(QStringLiteral("在职状态"), cmbZZStu);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdReg);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    EditTrueName->setMinimumWidth(260);

    // Tab order: the fields, the buttons, then the status.
    QWidget* order[] = {EditTrueName, cmbSex,   EditTelePhone, EditMobileCode, EditEMail, EditAddress,
                        EditPostCode, EditMemo, cmbFuncName,   cmdReg,         cmdClose,  cmbZZStu};
    // Chains neighbours pairwise: twelve widgets, eleven setTabOrder calls; the i + 1 test stops
    // before the last element.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    MakeFixedDialog(this);
    SetCancelButton(this, cmdClose);
    InstallEnterAsTab(this);
    EditTrueName->setFocus();

    connect(cmdReg, &QPushButton::clicked, this, &TfrmEmployeeEdit::cmdRegClick);
    connect(cmdClose, &QPushButton::clicked, this, &TfrmEmployeeEdit::cmdCloseClick);
}

TfrmEmployeeEdit::~TfrmEmployeeEdit() = default;

bool TfrmEmployeeEdit::ReadyData(int id) {
    TDataSet dsTemp;
    // The position list is loaded before the row so that the stored FuncCode can be found among
    // ListFuncCode.
    if (!OpenPositions(dsTemp)) {
        ShowMessage(ReadError);
        return false;
    }
    try {
        // Filled together, so cmbFuncName entry i and ListFuncCode[i] always describe the same
        // position.
        ListFuncCode.clear();
        cmbFuncName->clear();
        for (; !dsTemp.eof(); dsTemp.next()) {
            ListFuncCode.append(dsTemp.asString(QStringLiteral("FuncCode")));
            cmbFuncName->addItem(dsTemp.asString(QStringLiteral("FuncName")));
        }
        cmbFuncName->setCurrentIndex(-1);
        dsQuery->close();
        // QString::number leaves the command text holding only the digits of id (with a minus for
        // -1); an id matching no row leaves dsQuery empty.
        dsQuery->setCommandText(QStringLiteral("Select * from TEmployee Where ID=") + QString::number(id));
        dsQuery->open();
        // Adding: first sex entry, no status, and append, whose insert state SaveData later reads
        // as a new row.
        if (dsQuery->isEmpty()) {
            setWindowTitle(QStringLiteral("新增职员纪录"));
            cmbSex->setCurrentIndex(0);
            cmbZZStu->setCurrentIndex(-1);
            dsQuery->append();
        } else {
            setWindowTitle(QStringLiteral("修改职员记录"));
            m_existingCode = dsQuery->asString(QStringLiteral("Code"));
            EditTrueName->setText(dsQuery->asString(QStringLiteral("UserName")));
            cmbSex->setCurrentIndex(int(dsQuery->asInteger(QStringLiteral("Sex"))));
            EditTelePhone->setText(dsQuery->asString(QStringLiteral("TelePhone")));
            EditMobileCode->setText(dsQuery->asString(QStringLiteral("MobilePhone")));
            EditEMail->setText(dsQuery->asString(QStringLiteral("EMail")));
            EditAddress->setText(dsQuery->asString(QStringLiteral("Address")));
            EditPostCode->setText(dsQuery->asString(QStringLiteral("PostCode")));
            EditMemo->setPlainText(dsQuery->asString(QStringLiteral("Desp")));
            const qint64 status = dsQuery->asInteger(QStringLiteral("ZZStu"));
            // Values other than 0 and 1 show no entry; since m_loaded then also holds -1, such a
            // value is kept unless the user picks a status.
            cmbZZStu->setCurrentIndex(status == 0 || status == 1 ? int(status) : -1);
            cmbFuncName->setCurrentIndex(
                IndexOfText(ListFuncCode, dsQuery->asString(QStringLiteral("FuncCode")), false));
            // Taken only for an existing row and after all controls are set, so unchanged fields
            // compare equal and are not written.
            m_loaded = FieldValues();
        }
    } catch (const EDatabaseError&) {
        ShowMessage(ReadError);
        return false;
    }
    return true;
}

bool TfrmEmployeeEdit::SaveData() {
    if (EditTrueName->text().isEmpty()) {
        ShowMessage(QStringLiteral("业务员姓名必须输入！"));
        EditTrueName->setFocus();
        return false;
    }
    if (cmbFuncName->currentIndex() < 0) {
        ShowMessage(QStringLiteral("职位必须指定！"));
        return false;
    }
    try {
        // An existing row is in browse state after ReadyData and needs edit state before setValue.
        if (dsQuery->state() == TDataSet::State::Browse)
            dsQuery->edit();
        const bool inserting = dsQuery->state() == TDataSet::State::Insert;
        const QHash<QString, QVariant> values = FieldValues();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Example: an edit that changes just the e-mail sets only EMail; on insert all fields,
            // including the still empty Code, are set.
            if (inserting || it.value() != m_loaded.value(it.key()))
                dsQuery->setValue(it.key(), it.value());
        }
        // A new employee belongs to the department it was added to; an existing
        // one stays in its own department.
        if (inserting)
            dsQuery->setValue(QStringLiteral("TypeCode"), m_departmentCode);
        // Never store an employee without a code.
        if (!inserting && !m_existingCode.isEmpty()) {
            // A row that already has a code posts as is; a new row, or an existing one with an
            // empty code, gets the next code of m_departmentCode below.
            dsQuery->post();
        } else if (!PostWithNewEmployeeCode(*dsQuery, m_departmentCode, m_existingCode)) {
            // Nothing was written: the code could not follow the department's highest one, and the
            // form stays open.
            ShowMessage(QStringLiteral("无法为该部门的新职员生成编号，职员资料未保存！\n"
                                       "请检查该部门及其下级部门中编号最大的职员的编号是否正确，"
                                       "或者将新职员添加到其他部门。"));
            return false;
        }
    } catch (const EDatabaseError& e) {
        // Covers refused writes passed on by PostWithNewEmployeeCode as well as failures of the
        // plain post.
        ShowMessage(SaveFailureText(e, QStringLiteral("存储数据发生错误!")));
        return false;
    }
    return true;
}

// Sex never goes below 0, status may be -1, and an unselected position would give an empty
// FuncCode through QStringList::value, though SaveData refuses that case.
QHash<QString, QVariant> TfrmEmployeeEdit::FieldValues() const {
    return {{QStringLiteral("Code"), m_existingCode},
            {QStringLiteral("UserName"), EditTrueName->text()},
            {QStringLiteral("TelePhone"), EditTelePhone->text()},
            {QStringLiteral("MobilePhone"), EditMobileCode->text()},
            {QStringLiteral("EMail"), EditEMail->text()},
            {QStringLiteral("Address"), EditAddress->text()},
            {QStringLiteral("PostCode"), EditPostCode->text()},
            {QStringLiteral("Desp"), EditMemo->toPlainText()},
            {QStringLiteral("Sex"), std::max(cmbSex->currentIndex(), 0)},
            {QStringLiteral("ZZStu"), cmbZZStu->currentIndex()},
            {QStringLiteral("FuncCode"), ListFuncCode.value(cmbFuncName->currentIndex())}};
}

// The saved flag changes only after SaveData succeeds, so a failed save leaves the form open and
// unsaved.
void TfrmEmployeeEdit::cmdRegClick() {
    if (SaveData()) {
        m_notSaved = false;
        accept();
    }
}

void TfrmEmployeeEdit::cmdCloseClick() {
    reject();
}

// ReadyData is the loading step handed to RunModal; true only when a dialog comes back and its
// save succeeded.
bool ShowEmployeeEdit(const QString& departmentCode, int id) {
    const auto dialog = RunModal<TfrmEmployeeEdit>(std::make_unique<TfrmEmployeeEdit>(departmentCode),
                                                   [id](TfrmEmployeeEdit& d) { return d.ReadyData(id); });
    return dialog && dialog->Saved();
}
