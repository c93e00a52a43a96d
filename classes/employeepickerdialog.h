#pragma once
// The department/employee picker: the department tree with the current
// employees of each department below it. Choosing an employee gives the
// department and the employee, choosing a department the department alone.
// It opens on the department and employee it is started at.

#include <QDialog>

class ClassTree;
class QPushButton;

struct EmployeeChoice {
    bool chosen = false;
    QString departmentCode;
    QString departmentName;
    QString employeeCode; // empty when only a department was chosen
    QString employeeName;
};

class EmployeePickerDialog final : public QDialog {
    Q_OBJECT
public:
    EmployeePickerDialog();

    // The department and employee (codes; the employee may be empty) selected
    // on loading.
    void setStart(const QString& departmentCode, const QString& employeeCode);
    bool loadTree();
    void chooseSelected();

    EmployeeChoice choice() const { return m_choice; }

    ClassTree* tree;
    QPushButton* chooseButton;
    QPushButton* closeButton;

private:
    QString m_startDepartment;
    QString m_startEmployee;
    EmployeeChoice m_choice;
};

EmployeeChoice PickDepartmentOrEmployee(const QString& departmentCode = {}, const QString& employeeCode = {});
