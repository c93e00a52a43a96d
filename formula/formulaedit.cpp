/*
 * Runs a modal dialog that edits one TFormula row, keyed by the FuncCode and CustTypeCode given to
 * the constructor. ReadyData opens that row through dsQuery, appending a new one when the pair has
 * none, and puts its formula in the memo. The operator and parameter buttons add text through
 * InsertText, and cmdRegClick writes the memo back through the same dsQuery before accepting.
 * ShowFormulaEdit titles the dialog and runs it with ReadyData as the step before showing; it
 * returns false when that step fails.
 */
#include "formula/formulaedit.h"

#include "app/dataset.h"
#include "app/dialogs.h"
#include "app/openwindow.h"
#include "app/prompts.h"
#include "formula/amountpickerdialog.h"
#include "formula/formularow.h"
#include "formula/headcountpickerdialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The codes are only stored here; nothing touches the database until ReadyData.
TfrmFormulaEdit::TfrmFormulaEdit(const QString& funcCode, const QString& custTypeCode)
    : EditMormula(new QPlainTextEdit)
    , EditTmp(new QLineEdit(this))
    , dsQuery(new TDataSet(nullptr, this))
    , m_funcCode(funcCode)
    , m_custTypeCode(custTypeCode) {
    setObjectName(QStringLiteral("frmFormulaEdit"));
    EditMormula->setObjectName(QStringLiteral("EditMormula"));
    // The scrollbar is always shown, so the memo's text width does not shift once the text
    // outgrows its height.
    EditMormula->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EditMormula->setFixedSize(520, 220);
    EditTmp->setObjectName(QStringLiteral("EditTmp"));
    // EditTmp is never laid out. It only carries text to the clipboard for InsertText.
    EditTmp->hide();

    // These are flat, text-only tool buttons at least 72 pixels wide, so the six operator captions
    // stand as one even column.
    auto speedButton = [](const QString& name, const QString& caption) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setText(caption);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(72);
        return b;
    };
    SpeedButton1 = speedButton(QStringLiteral("SpeedButton1"), QStringLiteral("+ (加)"));
    SpeedButton2 = speedButton(QStringLiteral("SpeedButton2"), QStringLiteral("- (减)"));
    SpeedButton3 = speedButton(QStringLiteral("SpeedButton3"), QStringLiteral("* (乘)"));
    SpeedButton4 = speedButton(QStringLiteral("SpeedButton4"), QStringLiteral("/ (除)"));
    SpeedButton5 = speedButton(QStringLiteral("SpeedButton5"), QStringLiteral("( 左括"));
    SpeedButton6 = speedButton(QStringLiteral("SpeedButton6"), QStringLiteral(") 右括"));

    auto button = [](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        // With autoDefault off, focusing one of these buttons does not make it the dialog's
        // default for Enter.
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button(QStringLiteral("Button1"), QStringLiteral("金额类参数"));
    Button2 = button(QStringLiteral("Button2"), QStringLiteral("人数类参数"));
    Button3 = button(QStringLiteral("Button3"), QStringLiteral("清除"));
    cmdReg = button(QStringLiteral("cmdReg"), QStringLiteral("保存"));
    cmdClose = button(QStringLiteral("cmdClose"), QStringLiteral("取消"));
    // The hint names the tokens the parameter pickers put into a formula.
    Label1 = new QLabel(QStringLiteral("提示：COUNT=金额统计  SUM_D=按部门统计人数  SUM_F=按职位统计人数"));
    Label1->setObjectName(QStringLiteral("Label1"));

    auto* group = new QGroupBox(QStringLiteral("公式内容"));
    auto* operators = new QVBoxLayout;
    for (QToolButton* b :
         {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6})
        operators->addWidget(b);
    operators->addStretch();
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(EditMormula);
    groupLayout->addLayout(operators);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button1, Button2, Button3})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdReg);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->addWidget(Label1);
    MakeFixedDialog(this);
    SetCancelButton(this, cmdClose);
    InstallEnterAsTab(this);
    EditMormula->setFocus();

    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmFormulaEdit::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmFormulaEdit::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfrmFormulaEdit::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TfrmFormulaEdit::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TfrmFormulaEdit::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TfrmFormulaEdit::SpeedButton6Click);
    connect(Button1, &QPushButton::clicked, this, &TfrmFormulaEdit::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmFormulaEdit::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmFormulaEdit::Button3Click);
    connect(cmdReg, &QPushButton::clicked, this, &TfrmFormulaEdit::cmdRegClick);
    connect(cmdClose, &QPushButton::clicked, this, &TfrmFormulaEdit::cmdCloseClick);
}

bool TfrmFormulaEdit::ReadyData() {
    QString formula;
    // On success dsQuery stays on the pair's row, or on a newly appended row, which cmdRegClick
    // later posts. False means the read or the append failed, and the dialog is not shown.
    if (!OpenFormulaRow(*dsQuery, m_funcCode, m_custTypeCode, formula)) {
        ShowMessage(QStringLiteral("读取本地数据发生错误！"));
        return false;
    }
    EditMormula->setPlainText(formula);
    return true;
}

void TfrmFormulaEdit::InsertText(const QString& text) {
    // An empty text, such as an empty picker result, leaves the memo alone.
    if (text.isEmpty())
        return;
    // The text goes through the hidden line edit and the system clipboard, so paste replaces the
    // memo's selection or goes in at its caret; the clipboard is left holding the inserted text.
    EditTmp->setText(text);
    EditTmp->selectAll();
    EditTmp->copy();
    EditMormula->paste();
    EditMormula->setFocus();
}

// Each of the six operator slots inserts its single character.
void TfrmFormulaEdit::SpeedButton1Click() {
    InsertText(QStringLiteral("+"));
}

void TfrmFormulaEdit::SpeedButton2Click() {
    InsertText(QStringLiteral("-"));
}

void TfrmFormulaEdit::SpeedButton3Click() {
    InsertText(QStringLiteral("*"));
}

void TfrmFormulaEdit::SpeedButton4Click() {
    InsertText(QStringLiteral("/"));
}

void TfrmFormulaEdit::SpeedButton5Click() {
    InsertText(QStringLiteral("("));
}

void TfrmFormulaEdit::SpeedButton6Click() {
    InsertText(QStringLiteral(")"));
}

// The picker's token is inserted as returned.
void TfrmFormulaEdit::Button1Click() {
    InsertText(PickAmountToken());
}

void TfrmFormulaEdit::Button2Click() {
    InsertText(PickHeadcountToken());
}

// Clearing empties only the memo; the stored row changes only when the user saves.
void TfrmFormulaEdit::Button3Click() {
    EditMormula->clear();
    EditMormula->setFocus();
}

void TfrmFormulaEdit::cmdRegClick() {
    QString failure;
    // When SaveFormulaRow returns false it fills failure. The dialog then stays open, so the user
    // can retry or cancel.
    if (!SaveFormulaRow(*dsQuery, m_funcCode, m_custTypeCode, EditMormula->toPlainText(), &failure)) {
        ShowMessage(failure);
        return;
    }
    accept();
}

void TfrmFormulaEdit::cmdCloseClick() {
    // Cancel rejects without writing dsQuery back.
    reject();
}

bool ShowFormulaEdit(const QString& FuncCode, const QString& CustTypeCode, const QString& Title) {
    auto dialog = std::make_unique<TfrmFormulaEdit>(FuncCode, CustTypeCode);
    dialog->setWindowTitle(QStringLiteral("修改") + Title);
    // RunModal calls ReadyData before showing; a null result means ReadyData returned false.
    return RunModal<TfrmFormulaEdit>(std::move(dialog), &TfrmFormulaEdit::ReadyData) != nullptr;
}
