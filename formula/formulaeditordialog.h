#pragma once
// The formula editor: the formula of one pair of position and expense category
// as free text, with buttons inserting operators, parentheses and the tokens
// built by the parameter pickers.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TDataSet;

class FormulaEditorDialog final : public QDialog {
    Q_OBJECT
public:
    FormulaEditorDialog(const QString& positionCode, const QString& categoryCode);

    // Reads the pair's row, or starts a new one; false after telling the user.
    bool loadFormula();

    void insertAmountToken();
    void insertHeadcountToken();
    void clearFormula();
    void save();

    QPlainTextEdit* formulaEdit;
    QToolButton* plusButton;
    QToolButton* minusButton;
    QToolButton* timesButton;
    QToolButton* divideButton;
    QToolButton* openParenthesisButton;
    QToolButton* closeParenthesisButton;
    QPushButton* amountParameterButton;
    QPushButton* headcountParameterButton;
    QPushButton* clearButton;
    QPushButton* saveButton;
    QPushButton* cancelButton;
    QLabel* hintLabel;

private:
    // The operators beside the formula; the parameter, clear, save and cancel
    // buttons under it.
    void buildOperatorButtons();
    void buildButtons();
    void layOut();
    void connectSignals();
    // Puts text into the memo, the clipboard left as it is: it replaces the
    // selection or goes in at the caret; an empty text inserts nothing.
    void insertText(const QString& text);

    TDataSet* m_formulaRow;
    QString m_positionCode;
    QString m_categoryCode;
};

// Edits the formula of a pair; the dialog's caption is "修改" + title. True
// whenever the editor was shown, saved or not; false when the pair's row could
// not be read.
bool ShowFormulaEditor(const QString& positionCode, const QString& categoryCode, const QString& title);
