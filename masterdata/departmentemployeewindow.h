#pragma once
// The department and employee window: maintains the department tree and the
// employees of each department, and serves as the department/employee picker.

#include "classes/employeepickerdialog.h"

#include <QDialog>
#include <QVariant>
#include <memory>

class ClassTree;
class ClassTreeEditor;
class DataGrid;
class QGroupBox;
class QPushButton;
class QTreeWidgetItem;
class QToolButton;
class TPagedQuery;

class DepartmentEmployeeWindow final : public QDialog {
    Q_OBJECT
public:
    enum Mode { Maintenance = 0, Pick = 1 };

    DepartmentEmployeeWindow();
    ~DepartmentEmployeeWindow() override;

    void setMode(Mode mode) { m_mode = mode; }
    // Picking opens on this department and employee (each its code, or else
    // its name; either may be empty).
    void setStart(const QString& department, const QString& employee);
    bool loadDepartments();
    // Lists the department's employees, standing on the employee with the ID
    // when it is listed, else on the row at place.
    bool listEmployees(const QString& departmentCode, const QVariant& id = {}, int place = 0);

    void chooseDepartmentWhenPicking();
    void chooseDepartment();
    void chooseEmployee();
    void addEmployee();
    void editEmployee();
    void deleteEmployee();
    void chooseOrEditEmployee();
    void addRootDepartment();
    void addChildDepartment();
    void renameDepartment();
    void deleteDepartment();

    EmployeeChoice choice() const { return m_choice; }

    ClassTree* departmentTree;
    QPushButton* chooseDepartmentButton;
    QToolButton* addRootButton;
    QToolButton* addChildButton;
    QToolButton* renameButton;
    QToolButton* deleteButton;
    DataGrid* employeeGrid;
    QPushButton* addEmployeeButton;
    QPushButton* editEmployeeButton;
    QPushButton* deleteEmployeeButton;
    QPushButton* closeButton;
    QPushButton* chooseEmployeeButton;
    TPagedQuery* employees;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The department tree with its buttons, and the employee list with its own.
    QGroupBox* buildDepartmentGroup();
    QGroupBox* buildEmployeeGroup();
    // The two side by side.
    void layOut(QGroupBox* treeGroup, QGroupBox* listGroup);
    // Esc, the first focus and the tab order.
    void setUpKeys();
    void connectSignals();
    // The listed department follows the tree's selected one, however it moved.
    void listSelectedDepartment(QTreeWidgetItem* node);
    bool hasListedEmployee() const;

    // The department whose employees the list shows: adding, editing and
    // picking an employee use it. Empty when no list is shown.
    QString m_listedCode;
    std::unique_ptr<ClassTreeEditor> m_editor;
    Mode m_mode = Maintenance;
    QString m_startDepartment;
    QString m_startEmployee;
    EmployeeChoice m_choice;
};

void ShowDepartmentEmployeeWindow();
// The window as a picker, opened on department and employee (see setStart).
EmployeeChoice SelectEmployee(const QString& department = {}, const QString& employee = {});
