#pragma once
// Employee codes: the department's code followed by a sequence number of at
// least four digits, counted over the department and all its sub-departments.

#include <QString>

// The code after maxCode (empty: none yet) in the department; empty when the
// text behind the department code is no number or has no successor in 64 bits.
QString NextEmployeeCode(const QString& departmentCode, const QString& maxCode);

class TDataSet;
class TDM;

// Reads the highest employee code of the department and its sub-departments
// and gives the next one; empty when the query fails or no code can follow.
// Reads through dm.
QString GetNewCode(TDM& dm, const QString& departmentCode);

// Posts the employee row being edited on employee (a new one, or one without
// a code) with the next code of the department, read in the same write
// transaction as the write, so that two clerks adding at the same moment get
// distinct codes, on the data module employee runs on. code receives the code stored. False, writing nothing,
// when no code can follow; throws EDatabaseError (see TDataSet::post) when the database refuses the write.
bool PostWithNewEmployeeCode(TDataSet& employee, const QString& departmentCode, QString& code);
