/*
 * Runs a modal editor for the formula stored for one position code and category code. The
 * constructor builds it in steps: operator buttons, the other buttons, the layout, then the signal
 * connections, which need every button to exist. loadFormula opens or starts the pair's row in
 * m_formulaRow, and the operator buttons and both parameter pickers add text through insertText.
 * save checks the formula against the codes the database knows and asks before keeping one that
 * fails. It then posts the row through m_formulaRow and accepts. ShowFormulaEditor titles the
 * dialog and runs it with loadFormula as the step before showing.
 */
#include "formula/formulaeditordialog.h"

#include "common/dialogs.h"
#include "common/openwindow.h"
#include "common/prompts.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "formula/amountpickerdialog.h"
#include "formula/formulacheck.h"
#include "formula/formularow.h"
#include "formula/headcountpickerdialog.h"
#include "formula/tokentext.h"
#include "widgets/inputcontrols.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A flat button that puts an operator into the formula.
QToolButton* MakeOperatorButton(const QString& name, const QString& caption) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(caption);
    // Auto-raise, text only and a 72-pixel minimum width keep the six operators as one even
    // column.
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(72);
    return b;
}

} // namespace

// The codes are only stored here; nothing reads the database until loadFormula.
FormulaEditorDialog::FormulaEditorDialog(const QString& positionCode, const QString& categoryCode)
    : formulaEdit(new QPlainTextEdit)
    , m_formulaRow(new TDataSet(*DM, this))
    , m_positionCode(positionCode)
    , m_categoryCode(categoryCode) {
    setObjectName(QStringLiteral("formulaEditorDialog"));
    formulaEdit->setObjectName(QStringLiteral("formulaEdit"));
    formulaEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    formulaEdit->setFixedSize(520, 220);

    // layOut places the buttons the two build steps create, and connectSignals, called last,
    // connects them, so this order must hold.
    buildOperatorButtons();
    buildButtons();
    layOut();
    MakeFixedDialog(this);
    SetCancelButton(this, cancelButton);
    InstallEnterAsTab(this);
    formulaEdit->setFocus();
    connectSignals();
}

void FormulaEditorDialog::buildOperatorButtons() {
    plusButton = MakeOperatorButton(QStringLiteral("plusButton"), QStringLiteral("+ (加)"));
    minusButton = MakeOperatorButton(QStringLiteral("minusButton"), QStringLiteral("- (减)"));
    timesButton = MakeOperatorButton(QStringLiteral("timesButton"), QStringLiteral("* (乘)"));
    divideButton = MakeOperatorButton(QStringLiteral("divideButton"), QStringLiteral("/ (除)"));
    openParenthesisButton =
        MakeOperatorButton(QStringLiteral("openParenthesisButton"), QStringLiteral("( 左括"));
    closeParenthesisButton =
        MakeOperatorButton(QStringLiteral("closeParenthesisButton"), QStringLiteral(") 右括"));
}

void FormulaEditorDialog::buildButtons() {
    // These buttons start with no parent; layOut puts them in layouts on the dialog, which
    // reparents them.
    amountParameterButton =
        MakeNamedButton(nullptr, QStringLiteral("amountParameterButton"), QStringLiteral("金额类参数"));
    headcountParameterButton =
        MakeNamedButton(nullptr, QStringLiteral("headcountParameterButton"), QStringLiteral("人数类参数"));
    clearButton = MakeNamedButton(nullptr, QStringLiteral("clearButton"), QStringLiteral("清除"));
    saveButton = MakeNamedButton(nullptr, QStringLiteral("saveButton"), QStringLiteral("保存"));
    cancelButton = MakeNamedButton(nullptr, QStringLiteral("cancelButton"), QStringLiteral("取消"));
    hintLabel = new QLabel(TokenHintText());
    hintLabel->setObjectName(QStringLiteral("hintLabel"));
}

void FormulaEditorDialog::layOut() {
    // The operators form a column beside the memo inside the group. The parameter and clear
    // buttons sit left, the stretch pushes save and cancel right, and the hint goes under all.
    auto* group = new QGroupBox(QStringLiteral("公式内容"));
    auto* operators = new QVBoxLayout;
    for (QToolButton* b :
         {plusButton, minusButton, timesButton, divideButton, openParenthesisButton, closeParenthesisButton})
        operators->addWidget(b);
    operators->addStretch();
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(formulaEdit);
    groupLayout->addLayout(operators);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {amountParameterButton, headcountParameterButton, clearButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->addWidget(hintLabel);
}

void FormulaEditorDialog::connectSignals() {
    // One table pairs each operator button with the character it inserts. Each lambda copies its
    // text, since operatorTexts is gone once connectSignals returns.
    const std::pair<QToolButton*, QString> operatorTexts[] = {{plusButton, QStringLiteral("+")},
                                                              {minusButton, QStringLiteral("-")},
                                                              {timesButton, QStringLiteral("*")},
                                                              {divideButton, QStringLiteral("/")},
                                                              {openParenthesisButton, QStringLiteral("(")},
                                                              {closeParenthesisButton, QStringLiteral(")")}};
    for (const auto& [b, text] : operatorTexts)
        connect(b, &QToolButton::clicked, this, [this, text] { insertText(text); });
    connect(amountParameterButton, &QPushButton::clicked, this, &FormulaEditorDialog::insertAmountToken);
    connect(headcountParameterButton, &QPushButton::clicked, this,
            &FormulaEditorDialog::insertHeadcountToken);
    connect(clearButton, &QPushButton::clicked, this, &FormulaEditorDialog::clearFormula);
    connect(saveButton, &QPushButton::clicked, this, &FormulaEditorDialog::save);
    // Cancel rejects without touching m_formulaRow.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool FormulaEditorDialog::loadFormula() {
    QString formula;
    // A false result here keeps RunModal from showing the dialog.
    if (!OpenFormulaRow(*m_formulaRow, m_positionCode, m_categoryCode, formula)) {
        ShowMessage(ReadFailureText(QStringLiteral("读取本地数据发生错误！"), *DM));
        return false;
    }
    formulaEdit->setPlainText(formula);
    return true;
}

void FormulaEditorDialog::insertText(const QString& text) {
    if (text.isEmpty())
        return;
    formulaEdit->insertPlainText(text);
    // Focus returns to the memo, so typing continues after a button click.
    formulaEdit->setFocus();
}

void FormulaEditorDialog::insertAmountToken() {
    insertText(PickAmountToken());
}

void FormulaEditorDialog::insertHeadcountToken() {
    insertText(PickHeadcountToken());
}

void FormulaEditorDialog::clearFormula() {
    formulaEdit->clear();
    formulaEdit->setFocus();
}

void FormulaEditorDialog::save() {
    // The text is taken once, so the check and the save use the same formula.
    const QString formula = formulaEdit->toPlainText();
    // A formula the allocation cannot read, or one naming a code that does
    // not exist, fails its cells at every fill; the user may still mean it (a
    // department about to be added, say).
    KnownCodes known;
    // If the known codes cannot be read, nothing is saved, since the formula cannot be checked
    // without them.
    if (!known.load(*DM)) {
        ShowMessage(
            ReadFailureText(QStringLiteral("读取部门、员工、费用类别或职位发生错误，公式没有保存！"), *DM));
        return;
    }
    const FormulaCheck check = CheckFormula(formula, known);
    // A formula that fails the check is saved only if the user answers yes. Otherwise the caret
    // moves to the first problem so it can be corrected there.
    if (!check.passed() &&
        !AskYesNo(
            check.problems().join(u'\n') +
            QStringLiteral("\n分摊时使用这个公式的单元格将计算出错，按 0.00 填写。\n仍然保存这个公式吗？"))) {
        QTextCursor cursor = formulaEdit->textCursor();
        cursor.setPosition(int(check.firstProblemPosition()));
        formulaEdit->setTextCursor(cursor);
        formulaEdit->setFocus();
        return;
    }
    QString failure;
    // The save posts the row loadFormula opened, whether it is being edited or inserted. On
    // failure the message is shown and the dialog stays open.
    if (!SaveFormulaRow(*m_formulaRow, m_positionCode, m_categoryCode, formula, &failure)) {
        ShowMessage(failure);
        return;
    }
    accept();
}

bool ShowFormulaEditor(const QString& positionCode, const QString& categoryCode, const QString& title) {
    auto dialog = std::make_unique<FormulaEditorDialog>(positionCode, categoryCode);
    dialog->setWindowTitle(QStringLiteral("修改") + title);
    // RunModal calls loadFormula before showing; a null result means loadFormula returned false.
    return RunModal<FormulaEditorDialog>(std::move(dialog), &FormulaEditorDialog::loadFormula) != nullptr;
}
