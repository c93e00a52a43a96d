/*
 * Builds the employee edit dialog, fills it from one TEmployee row and writes the controls back.
 * loadEmployee must run before any save: it fills the position list and its parallel code list,
 * opens the row through m_employee (no row leaves it in insert state), and records in m_loaded
 * what the controls showed. saveEmployee checks the input, writes every field for a new row but
 * only changed fields for an existing one, and sends rows lacking a code through
 * PostWithNewEmployeeCode. saveAndClose marks the dialog saved, and ShowEmployeeDialog reports
 * that to its caller.
 */
#include "masterdata/employeedialog.h"

#include "common/datachanges.h"
#include "common/dialogs.h"
#include "common/helpers.h"
#include "common/openwindow.h"
#include "common/prompts.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "masterdata/employeecode.h"
#include "masterdata/employees.h"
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

// Starts with no entry selected (index -1): saveEmployee refuses a position left at -1, and
// fieldValues writes a status left at -1 unchanged.
QComboBox* FixedList(QWidget* parent, const QString& name, const QStringList& entries) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(entries);
    combo->setCurrentIndex(-1);
    return combo;
}

const QString ReadError = QStringLiteral("读取本地数据发生错误！");

} // namespace

EmployeeDialog::EmployeeDialog(const QString& departmentCode)
    : m_departmentCode(departmentCode)
    , m_employee(new TDataSet(*DM, this)) {
    setObjectName(QStringLiteral("employeeDialog"));
    nameEdit = LimitedEdit(this, QStringLiteral("nameEdit"), 20);
    sexBox = FixedList(this, QStringLiteral("sexBox"), {QStringLiteral("男"), QStringLiteral("女")});
    phoneEdit = LimitedEdit(this, QStringLiteral("phoneEdit"), 30);
    mobileEdit = LimitedEdit(this, QStringLiteral("mobileEdit"), 30);
    emailEdit = LimitedEdit(this, QStringLiteral("emailEdit"), 30);
    addressEdit = LimitedEdit(this, QStringLiteral("addressEdit"), 50);
    postCodeEdit = LimitedEdit(this, QStringLiteral("postCodeEdit"), 10);
    noteEdit = new QPlainTextEdit(this);
    noteEdit->setObjectName(QStringLiteral("noteEdit"));
    noteEdit->setTabChangesFocus(true);
    noteEdit->setFixedHeight(70);
    LimitGbkBytes(noteEdit, 200);
    positionBox = FixedList(this, QStringLiteral("positionBox"), {});
    saveButton = new QPushButton(QStringLiteral("保存(&S)"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    cancelButton = new QPushButton(QStringLiteral("取消(&X)"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    employmentStatusBox = FixedList(this, QStringLiteral("employmentStatusBox"),
                                    {QStringLiteral("离职"), QStringLiteral("在职")});
    // With autoDefault off, a focused button does not become the dialog's default button, so Enter
    // does not press it.
    for (QPushButton* b : {saveButton, cancelButton})
        b->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("姓名"), nameEdit);
    form->addRow(QStringLiteral("性别"), sexBox);
    form->addRow(QStringLiteral("电话"), phoneEdit);
    form->addRow(QStringLiteral("移动电话"), mobileEdit);
    form->addRow(QStringLiteral("电子邮件"), emailEdit);
    form->addRow(QStringLiteral("联系地址"), addressEdit);
    form->addRow(QStringLiteral("邮政编码"), postCodeEdit);
    form->addRow(QStringLiteral("备注"), noteEdit);
    form->addRow(QStringLiteral("职位"), positionBox);
    form->addRow(QStringLiteral("在职状态"), employmentStatusBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    nameEdit->setMinimumWidth(260);

    // Tab order: the fields, the buttons, then the status.
    QWidget* order[] = {nameEdit,     sexBox,   phoneEdit,   mobileEdit, emailEdit,    addressEdit,
                        postCodeEdit, noteEdit, positionBox, saveButton, cancelButton, employmentStatusBox};
    // Links each widget to the next one; twelve widgets give eleven setTabOrder calls, and the i +
    // 1 bound keeps order[i + 1] inside the array.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    MakeFixedDialog(this);
    SetCancelButton(this, cancelButton);
    InstallEnterAsTab(this);
    nameEdit->setFocus();

    // Only saving is gated, through RequireRole with the data module's access; cancel is left open
    // to everyone.
    RequireRole(saveButton, UserRole::Accountant, DM->access());
    connect(saveButton, &QPushButton::clicked, this, &EmployeeDialog::saveAndClose);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

EmployeeDialog::~EmployeeDialog() = default;

// An id that matches no row (the header's -1 for adding) leaves m_employee empty, so the dialog
// switches to adding.
bool EmployeeDialog::loadEmployee(int id) {
    TDataSet positions(*DM);
    // Positions are read before the employee so that the stored FuncCode can be matched to an
    // entry; a failed read shows the message and returns false.
    if (!OpenPositions(positions)) {
        ShowMessage(ReadFailureText(ReadError, *DM));
        return false;
    }
    try {
        // Both lists are filled in one pass, so combo index i names the code at
        // m_positionCodes[i]; fieldValues depends on this pairing.
        m_positionCodes.clear();
        positionBox->clear();
        for (; !positions.eof(); positions.next()) {
            m_positionCodes.append(positions.asString(QStringLiteral("FuncCode")));
            positionBox->addItem(positions.asString(QStringLiteral("FuncName")));
        }
        positionBox->setCurrentIndex(-1);
        OpenEmployee(*m_employee, id);
        // For a new row the defaults are the first sex entry and no status, and append leaves
        // m_employee in insert state, which saveEmployee reads as adding.
        if (m_employee->isEmpty()) {
            setWindowTitle(QStringLiteral("新增职员纪录"));
            sexBox->setCurrentIndex(0);
            employmentStatusBox->setCurrentIndex(-1);
            m_employee->append();
        } else {
            setWindowTitle(QStringLiteral("修改职员记录"));
            m_existingCode = m_employee->asString(QStringLiteral("Code"));
            nameEdit->setText(m_employee->asString(QStringLiteral("UserName")));
            sexBox->setCurrentIndex(int(m_employee->asInteger(QStringLiteral("Sex"))));
            phoneEdit->setText(m_employee->asString(QStringLiteral("TelePhone")));
            mobileEdit->setText(m_employee->asString(QStringLiteral("MobilePhone")));
            emailEdit->setText(m_employee->asString(QStringLiteral("EMail")));
            addressEdit->setText(m_employee->asString(QStringLiteral("Address")));
            postCodeEdit->setText(m_employee->asString(QStringLiteral("PostCode")));
            noteEdit->setPlainText(m_employee->asString(QStringLiteral("Desp")));
            const qint64 status = m_employee->asInteger(QStringLiteral("ZZStu"));
            // Only 0 and 1 map to entries; a stored 7 shows no entry, m_loaded records -1 too, and
            // so the 7 survives a save that changes other fields.
            employmentStatusBox->setCurrentIndex(status == 0 || status == 1 ? int(status) : -1);
            positionBox->setCurrentIndex(
                IndexOfText(m_positionCodes, m_employee->asString(QStringLiteral("FuncCode")), false));
            // The snapshot is taken after every control is set, so it matches what the user saw; a
            // new row has no snapshot and writes every field.
            m_loaded = fieldValues();
        }
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, ReadError));
        return false;
    }
    return true;
}

// Returns false without touching the row when the name is empty or no position is chosen, and
// after showing the message on a database failure.
bool EmployeeDialog::saveEmployee() {
    if (nameEdit->text().isEmpty()) {
        ShowMessage(QStringLiteral("业务员姓名必须输入！"));
        nameEdit->setFocus();
        return false;
    }
    if (positionBox->currentIndex() < 0) {
        ShowMessage(QStringLiteral("职位必须指定！"));
        return false;
    }
    try {
        // An existing row is in browse state after loading and must enter edit state; a new row is
        // already in insert state from loadEmployee.
        if (m_employee->state() == TDataSet::State::Browse)
            m_employee->edit();
        const bool inserting = m_employee->state() == TDataSet::State::Insert;
        const QHash<QString, QVariant> values = fieldValues();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Example: if only the phone changed, only TelePhone is set; on insert Code gets the
            // still empty m_existingCode, which the generated code replaces inside the post.
            if (inserting || it.value() != m_loaded.value(it.key()))
                m_employee->setValue(it.key(), it.value());
        }
        // A new employee belongs to the department it was added to; an existing
        // one stays in its own department.
        if (inserting)
            m_employee->setValue(QStringLiteral("TypeCode"), m_departmentCode);
        // Never store an employee without a code.
        if (!inserting && !m_existingCode.isEmpty()) {
            // An existing row whose code is empty takes the next branch instead and is numbered
            // under m_departmentCode.
            m_employee->post();
        } else if (!PostWithNewEmployeeCode(*m_employee, m_departmentCode, m_existingCode)) {
            ShowMessage(QStringLiteral("无法为该部门的新职员生成编号，职员资料未保存！\n"
                                       "请检查该部门及其下级部门中编号最大的职员的编号是否正确，"
                                       "或者将新职员添加到其他部门。"));
            return false;
        }
    } catch (const EDatabaseError& e) {
        // Also reached when PostWithNewEmployeeCode passes on a write the database refused.
        ShowMessage(SaveFailureText(e, QStringLiteral("存储数据发生错误!")));
        return false;
    }
    // Reached only after a successful post; every failing path returns before it.
    DataChanges::announce(QStringLiteral("TEmployee"));
    return true;
}

// Sex is clamped to 0, so no selection counts as the first entry, while status keeps -1; FuncCode
// uses QStringList::value, which gives an empty string for index -1.
QHash<QString, QVariant> EmployeeDialog::fieldValues() const {
    return {{QStringLiteral("Code"), m_existingCode},
            {QStringLiteral("UserName"), nameEdit->text()},
            {QStringLiteral("TelePhone"), phoneEdit->text()},
            {QStringLiteral("MobilePhone"), mobileEdit->text()},
            {QStringLiteral("EMail"), emailEdit->text()},
            {QStringLiteral("Address"), addressEdit->text()},
            {QStringLiteral("PostCode"), postCodeEdit->text()},
            {QStringLiteral("Desp"), noteEdit->toPlainText()},
            {QStringLiteral("Sex"), std::max(sexBox->currentIndex(), 0)},
            {QStringLiteral("ZZStu"), employmentStatusBox->currentIndex()},
            {QStringLiteral("FuncCode"), m_positionCodes.value(positionBox->currentIndex())}};
}

// The flag clears only when the save succeeds; on failure the dialog stays open for correction.
void EmployeeDialog::saveAndClose() {
    if (saveEmployee()) {
        m_notSaved = false;
        accept();
    }
}

// loadEmployee is handed to RunModal as the step that readies the dialog; the result is false when
// no dialog comes back or it closed without a successful save.
bool ShowEmployeeDialog(const QString& departmentCode, int id) {
    const auto dialog = RunModal<EmployeeDialog>(std::make_unique<EmployeeDialog>(departmentCode),
                                                 [id](EmployeeDialog& d) { return d.loadEmployee(id); });
    return dialog && dialog->saved();
}
