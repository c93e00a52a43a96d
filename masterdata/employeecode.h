#pragma once
// Employee codes: the department's code followed by a sequence number of at
// least four digits, counted over the department and all its sub-departments.

#include <QString>

// The code after maxCode (empty: none yet) in the department; empty when the
// text behind the department code is no number or has no successor in 64 bits.
QString NextEmployeeCode(const QString& departmentCode, const QString& maxCode);

// Reads the highest employee code of the department and its sub-departments
// and gives the next one; empty when the query fails or no code can follow.
QString GetNewCode(const QString& departmentCode);
