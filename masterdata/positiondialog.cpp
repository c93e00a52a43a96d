/*
 * Edits one TFunc row through the shared data module. loadPosition opens the row by ID and either
 * appends a new row when none matched or edits the found row, with its code and name in the
 * fields. proposeCode fills an empty code from the name's pinyin initials when the name field
 * loses focus. savePosition checks both fields, writes them and posts. Only the confirm button is
 * tied to the Accountant role, and ShowPositionDialog reports true only after a save.
 */
#include "masterdata/positiondialog.h"

#include "common/dialogs.h"
#include "common/helpers.h"
#include "common/openwindow.h"
#include "common/prompts.h"
#include "common/roleaccess.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "masterdata/positions.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

PositionDialog::PositionDialog(int id)
    : nameEdit(new QLineEdit(this))
    , codeEdit(new QLineEdit(this))
    , confirmButton(new QPushButton(QStringLiteral("确认(&E)"), this))
    , cancelButton(new QPushButton(QStringLiteral("取消(&X)"), this))
    , m_id(id)
    , m_position(new TDataSet(*DM, this)) {
    setObjectName(QStringLiteral("positionDialog"));
    setWindowTitle(QStringLiteral("新增/修改职位信息"));
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    codeEdit->setObjectName(QStringLiteral("codeEdit"));
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Typing is limited; a code proposed from a long name is not cut.
    LimitGbkBytes(nameEdit, 50);
    LimitTypedChars(codeEdit, 10);
    nameEdit->setMinimumWidth(240);
    for (QPushButton* b : {confirmButton, cancelButton})
        b->setAutoDefault(false); // no default button: Enter moves on

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("职位名称"), nameEdit);
    form->addRow(QStringLiteral("职位编码"), codeEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(confirmButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setTabOrder(nameEdit, codeEdit);
    setTabOrder(codeEdit, confirmButton);
    setTabOrder(confirmButton, cancelButton);

    MakeFixedDialog(this);
    SetCancelButton(this, cancelButton);
    InstallEnterAsTab(this);
    nameEdit->installEventFilter(this);
    nameEdit->setFocus();

    // Only the confirm button goes through RequireRole, so the fields stay usable while saving
    // depends on the user's role in DM->access().
    RequireRole(confirmButton, UserRole::Accountant, DM->access());
    connect(confirmButton, &QPushButton::clicked, this, &PositionDialog::saveAndClose);
    // Cancel rejects directly and leaves m_notSaved true, so the caller sees no save.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool PositionDialog::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the name field, by Tab, Enter or a click, is the one point where a code is proposed.
    if (watched == nameEdit && event->type() == QEvent::FocusOut)
        proposeCode();
    return QDialog::eventFilter(watched, event);
}

bool PositionDialog::loadPosition() {
    try {
        // OpenPosition binds the ID. With -1 from an add, no row matches and the empty branch
        // appends one.
        OpenPosition(*m_position, m_id);
        if (m_position->isEmpty()) {
            m_position->append();
        } else {
            m_position->edit();
            codeEdit->setText(m_position->asString(QStringLiteral("FuncCode")));
            nameEdit->setText(m_position->asString(QStringLiteral("FuncName")));
        }
    } catch (const EDatabaseError& e) {
        // The read error is passed to SaveFailureText along with the fixed text to build the
        // message. False tells RunModal's caller that loading failed.
        ShowMessage(SaveFailureText(e, QStringLiteral("读取本地数据文件发生错误！")));
        return false;
    }
    return true;
}

void PositionDialog::proposeCode() {
    // An empty code is filled in and any other code is kept, so a loaded or typed code is never
    // overwritten.
    if (codeEdit->text().isEmpty())
        codeEdit->setText(PinyinInitials(nameEdit->text()));
}

bool PositionDialog::savePosition() {
    // Code is checked before name, so with both empty the focus goes to the code field.
    if (codeEdit->text().isEmpty()) {
        ShowMessage(QStringLiteral("编号尚未输入！"));
        codeEdit->setFocus();
        return false;
    }
    if (nameEdit->text().isEmpty()) {
        ShowMessage(QStringLiteral("名称尚未输入！"));
        nameEdit->setFocus();
        return false;
    }
    try {
        m_position->setValue(QStringLiteral("FuncCode"), codeEdit->text());
        m_position->setValue(QStringLiteral("FuncName"), nameEdit->text());
        // A refused post, such as a duplicate code, is caught and shown. False keeps the dialog
        // open with the row still in append or edit mode.
        m_position->post();
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("存储数据发生错误，可能您输入的编号已经被使用!")));
        return false;
    }
    return true;
}

void PositionDialog::saveAndClose() {
    if (savePosition()) {
        // Cleared only after a successful save, so saved() reflects a real write.
        m_notSaved = false;
        accept();
    }
}

bool ShowPositionDialog(int id) {
    const auto dialog =
        RunModal<PositionDialog>(std::make_unique<PositionDialog>(id), &PositionDialog::loadPosition);
    // dialog is null when RunModal did not give it back, which counts as not saved.
    return dialog && dialog->saved();
}
