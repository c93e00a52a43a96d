#pragma once
// The amount-parameter picker: builds a {COUNT ...} or {COUNTEMP ...} token
// from a department or an employee and an expense category, by mouse clicks.

#include <QDialog>

class ClassTree;
class QLineEdit;
class QPushButton;

class AmountPickerDialog final : public QDialog {
    Q_OBJECT
public:
    AmountPickerDialog();

    bool loadCategories();
    bool loadDepartmentsAndEmployees();
    // The token of the selected department or employee and category; empty
    // unless both trees have a selected node.
    QString amountToken() const;
    void showToken();
    void confirm();

    // The box's text as "确认" took it; empty otherwise.
    QString token() const { return m_token; }

    ClassTree* departmentEmployeeTree;
    ClassTree* categoryTree;
    QLineEdit* tokenBox;
    QPushButton* confirmButton;
    QPushButton* cancelButton;

private:
    QString m_token;
};

// The token the user built and confirmed; empty when the picker was cancelled,
// confirmed empty, or could not be opened.
QString PickAmountToken();
