#pragma once
// The employees as the department/employee window lists them and the employee
// dialog edits them, apart from those windows.

#include <QString>
#include <QVariant>

class TDataSet;
class TDM;
class TPagedQuery;

// Opens the employees of one department, not of its sub-departments, each
// with every stored field and the name of its position (empty when the
// position is unknown), into a paged list, by ID. Throws EDatabaseError.
void OpenDepartmentEmployees(TPagedQuery& list, const QString& departmentCode);
// The ID of the first employee of the department in that list's order whose
// code or name is text; invalid when none is. Throws EDatabaseError.
QVariant FindDepartmentEmployee(TDM& dm, const QString& departmentCode, const QString& text);
// The ID of the department's employee added last; invalid when it has none.
// Throws EDatabaseError.
QVariant NewestDepartmentEmployee(TDM& dm, const QString& departmentCode);

// Opens the employee with that ID into a dataset: one row, or none when no
// employee has it (the dialog then appends one). Throws EDatabaseError.
void OpenEmployee(TDataSet& dataSet, int id);

// Deletes the employee with that ID, and nothing else (its expense records keep
// its code). Runs through dm; throws EDatabaseError.
void DeleteEmployee(TDM& dm, int id);
