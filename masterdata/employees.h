#pragma once
// The employees as the department/employee window lists them and the employee
// dialog edits them, apart from those windows.

#include <QString>

class TDataSet;
class TDM;

// Opens the employees of one department, not of its sub-departments, each
// with every stored field and the name of its position (empty when the
// position is unknown), into a dataset. Throws EDatabaseError.
void OpenDepartmentEmployees(TDataSet& dataSet, const QString& departmentCode);

// Opens the employee with that ID into a dataset: one row, or none when no
// employee has it (the dialog then appends one). Throws EDatabaseError.
void OpenEmployee(TDataSet& dataSet, int id);

// Deletes the employee with that ID, and nothing else (its expense records keep
// its code). Runs through dm; throws EDatabaseError.
void DeleteEmployee(TDM& dm, int id);
