#pragma once
// The expense entry dialog: enters one expense record or changes one, and
// closes after the first successful save (保存) or starts the next record
// (保存并新增, also Ctrl+Enter). A record dated in a closed period, or one
// that would move into or out of one, is not saved.

#include "bills/entrychoices.h"

#include <QDate>
#include <QDialog>

class DateBox;
class MatchBox;
class QComboBox;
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
    // also opened by a double-click, F4, Alt+Down or Space on their boxes. The
    // boxes also take typing: a code, or part of a name or of its pinyin
    // initials, offers the matches to choose from.
    void pickCategory();
    void pickEmployee();

    bool isSaved() const { return !m_notSaved; }
    // The chosen codes, kept apart from the names the boxes show.
    QString categoryCode() const { return m_categoryCode; }
    QString departmentCode() const { return m_departmentCode; }
    QString employeeCode() const { return m_employeeCode; }

    MatchBox* categoryBox;
    QToolButton* categoryPickerButton;
    QLineEdit* contractNumberBox;
    QComboBox* counterpartyBox;
    MatchBox* departmentBox;
    MatchBox* employeeBox;
    QToolButton* employeePickerButton;
    QLineEdit* amountBox;
    DateBox* datePicker;
    QToolButton* calendarButton;
    QPlainTextEdit* remarkBox;
    QPushButton* saveButton;
    QPushButton* saveAndNewButton;
    QPushButton* cancelButton;
    TDataSet* expenseRow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBoxes();
    void buildButtons();
    // The boxes with their labels in a grid, the buttons under them.
    void layOut();
    // The tab order, Enter as Tab, the picker keys and Ctrl+Enter.
    void setUpKeys();
    void connectSignals();
    void fillCounterparties();
    // Appends a new row; the boxes are left as they are.
    void startNewRecord();
    void openPickerByKey(QObject* box);
    // The matches of the three boxes while the user types.
    void offerMatches();
    void chooseCategory(const EntryCandidate& category);
    void chooseDepartment(const EntryCandidate& department);
    void chooseEmployee(const EntryCandidate& employee);
    void clearEmployee();

    // The stored amount of the record opened, and the text the box showed for
    // it: while the box holds that text, the stored amount is saved unchanged.
    double m_storedAmount = 0;
    QString m_storedAmountText;
    // The day of the record opened, as stored; invalid for a new record.
    QDate m_storedDay;
    QString m_categoryCode;
    QString m_departmentCode;
    QString m_employeeCode;
    bool m_notSaved = true;
    // What the boxes offer, read once when the dialog is loaded.
    QVector<EntryCandidate> m_categories;
    QVector<EntryCandidate> m_departments;
    QVector<EntryCandidate> m_employees;
};

// Enters a new record (ID -1) or changes the record with this ID; true when
// a record was saved.
bool ShowExpenseEntryDialog(int id);
