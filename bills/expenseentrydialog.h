#pragma once
// The expense entry dialog: enters one expense record or changes one, and
// closes after the first successful save.

#include <QDialog>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TDataSet;

class ExpenseEntryDialog final : public QDialog {
    Q_OBJECT
public:
    ExpenseEntryDialog();
    ~ExpenseEntryDialog() override;

    // Opens the record with this ID, or appends a new one when there is none.
    bool loadExpense(int id);
    // Checks the entry, writes it and posts it; true when it was stored.
    bool saveExpense();

    // Saves and closes (保存).
    void saveAndClose();
    // Saves, and starts the next record with the same category, department,
    // employee and date (保存并新增).
    void saveAndStartNext();
    // The pickers of the category, and of the department with the employee;
    // also opened by a double-click or F4 on their boxes.
    void pickCategory();
    void pickEmployee();

    bool isSaved() const { return !m_notSaved; }
    // The chosen codes, kept apart from the names the boxes show.
    QString categoryCode() const { return m_categoryCode; }
    QString departmentCode() const { return m_departmentCode; }
    QString employeeCode() const { return m_employeeCode; }

    QLineEdit* categoryBox;
    QToolButton* categoryPickerButton;
    QLineEdit* contractNumberBox;
    QComboBox* counterpartyBox;
    QLineEdit* departmentBox;
    QLineEdit* employeeBox;
    QToolButton* employeePickerButton;
    QLineEdit* amountBox;
    QDateTimeEdit* datePicker;
    QPlainTextEdit* remarkBox;
    QPushButton* saveButton;
    QPushButton* saveAndNewButton;
    QPushButton* cancelButton;
    TDataSet* expenseRow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillCounterparties();
    // Appends a new row; the boxes are left as they are.
    void startNewRecord();
    void openPickerByKey(QObject* box);

    // The stored amount of the record opened, and the text the box showed for
    // it: while the box holds that text, the stored amount is saved unchanged.
    double m_storedAmount = 0;
    QString m_storedAmountText;
    QString m_categoryCode;
    QString m_departmentCode;
    QString m_employeeCode;
    bool m_notSaved = true;
};

// Enters a new record (ID -1) or changes the record with this ID; true when
// a record was saved.
bool ShowExpenseEntryDialog(int id);
