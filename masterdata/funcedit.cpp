/*
 * Adds or changes one TFunc row through a dataset of its own. ShowFuncEdit builds the dialog with
 * an ID and runs ReadyData before showing it. ReadyData either starts a new row for an unknown ID
 * or puts the found row in edit mode, with its values in the fields. Leaving the name field
 * proposes a code while the code is still empty. The confirm button checks both fields, writes
 * them, posts and closes, and sets the saved flag that ShowFuncEdit reports.
 */
#include "masterdata/funcedit.h"

#include "app/dataset.h"
#include "app/dialogs.h"
#include "app/helpers.h"
#include "app/openwindow.h"
#include "app/prompts.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TfrmFuncEdit::TfrmFuncEdit(int id)
    : EditName(new QLineEdit(this))
    , EditCode(new QLineEdit(this))
    , cmdEnsure(new QPushButton(QStringLiteral("确认(&E)"), this))
    , cmdCancel(new QPushButton(QStringLiteral("取消(&X)"), this))
    , m_id(id)
    , dsQuery(new TDataSet(nullptr, this)) {
    setObjectName(QStringLiteral("frmFuncEdit"));
    setWindowTitle(QStringLiteral("新增/修改职位信息"));
    EditName->setObjectName(QStringLiteral("EditName"));
    EditCode->setObjectName(QStringLiteral("EditCode"));
    cmdEnsure->setObjectName(QStringLiteral("cmdEnsure"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Typing is limited; a code proposed from a long name is not cut.
    LimitGbkBytes(EditName, 50);
    LimitTypedChars(EditCode, 10);
    EditName->setMinimumWidth(240);
    for (QPushButton* b : {cmdEnsure, cmdCancel})
        b->setAutoDefault(false); // no default button: Enter moves on

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("职位名称"), EditName);
    form->addRow(QStringLiteral("职位编码"), EditCode);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdEnsure);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The tab chain follows the form from name to code to the buttons. With Enter acting as Tab,
    // Enter walks the same chain.
    setTabOrder(EditName, EditCode);
    setTabOrder(EditCode, cmdEnsure);
    setTabOrder(cmdEnsure, cmdCancel);

    MakeFixedDialog(this);
    SetCancelButton(this, cmdCancel);
    InstallEnterAsTab(this);
    // The filter lets eventFilter see the name field lose focus, which is when a code is proposed.
    EditName->installEventFilter(this);
    EditName->setFocus();

    connect(cmdEnsure, &QPushButton::clicked, this, &TfrmFuncEdit::cmdEnsureClick);
    connect(cmdCancel, &QPushButton::clicked, this, &TfrmFuncEdit::cmdCancelClick);
}

bool TfrmFuncEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditName && event->type() == QEvent::FocusOut)
        EditNameExit();
    // The event is always passed on, so the name field still handles its own focus change.
    return QDialog::eventFilter(watched, event);
}

bool TfrmFuncEdit::ReadyData() {
    try {
        dsQuery->close();
        // With m_id -1, as the add button passes, no row matches and the empty branch below
        // appends one.
        dsQuery->setCommandText(QStringLiteral("Select * from TFunc Where ID=") + QString::number(m_id));
        dsQuery->open();
        if (dsQuery->isEmpty()) {
            // The dataset stays in append or edit mode until SaveData sets the two fields and
            // posts them.
            dsQuery->append();
        } else {
            dsQuery->edit();
            EditCode->setText(dsQuery->asString(QStringLiteral("FuncCode")));
            EditName->setText(dsQuery->asString(QStringLiteral("FuncName")));
        }
    } catch (const EDatabaseError&) {
        // On a read error the user gets one fixed message and the caller gets false.
        ShowMessage(QStringLiteral("读取本地数据文件发生错误！"));
        return false;
    }
    return true;
}

void TfrmFuncEdit::EditNameExit() {
    // Only an empty code is filled in, so a code that was typed or loaded is never replaced.
    // Leaving the name of a new position fills the code with the name's pinyin initials, uncut by
    // the 10-character typing limit.
    if (EditCode->text().isEmpty())
        EditCode->setText(PinyinInitials(EditName->text()));
}

bool TfrmFuncEdit::SaveData() {
    // Code is checked before name, so when both are empty the user is sent to the code field
    // first.
    if (EditCode->text().isEmpty()) {
        ShowMessage(QStringLiteral("编号尚未输入！"));
        EditCode->setFocus();
        return false;
    }
    if (EditName->text().isEmpty()) {
        ShowMessage(QStringLiteral("名称尚未输入！"));
        EditName->setFocus();
        return false;
    }
    try {
        dsQuery->setValue(QStringLiteral("FuncCode"), EditCode->text());
        dsQuery->setValue(QStringLiteral("FuncName"), EditName->text());
        // A post the database refuses, such as one with a code already in use, is caught. The
        // message is built from the error and the fixed text, and the dialog stays open for
        // another try.
        dsQuery->post();
    } catch (const EDatabaseError& e) {
        ShowMessage(SaveFailureText(e, QStringLiteral("存储数据发生错误，可能您输入的编号已经被使用!")));
        return false;
    }
    return true;
}

void TfrmFuncEdit::cmdEnsureClick() {
    if (SaveData()) {
        // The flag is cleared only after a successful save, so Saved() tells ShowFuncEdit whether
        // anything was written.
        m_notSaved = false;
        accept();
    }
}

void TfrmFuncEdit::cmdCancelClick() {
    reject();
}

bool ShowFuncEdit(int id) {
    const auto dialog = RunModal<TfrmFuncEdit>(std::make_unique<TfrmFuncEdit>(id), &TfrmFuncEdit::ReadyData);
    // dialog is null when RunModal did not give it back. The result is true only when the dialog's
    // save succeeded.
    return dialog && dialog->Saved();
}
