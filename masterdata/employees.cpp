/*
 * Runs the employee queries that the department/employee window and the employee dialog need.
 * Every department code, search text and ID is passed as a bound parameter. The lookups share one
 * helper that opens a short-lived dataset and takes its first value. The list and single-row
 * readers reuse a dataset the caller owns.
 */
#include "masterdata/employees.h"

#include "data/dataset.h"
#include "data/pagedquery.h"

namespace {

// Opens the query on a dataset that lives only for this call and gives the first field of the
// first row, or an invalid QVariant when no row comes back.
QVariant FirstValue(TDM& dm, const QString& sql, const QVariantList& values) {
    TDataSet dataSet(dm);
    dataSet.setCommandText(sql, values);
    dataSet.open();
    return dataSet.isEmpty() ? QVariant() : dataSet.value(0);
}

} // namespace

void OpenDepartmentEmployees(TPagedQuery& list, const QString& departmentCode) {
    list.close();
    // The left join keeps an employee whose FuncCode matches no position, with no name for it. The
    // bound filter matches TypeCode exactly, so sub-departments are left out.
    list.setSource(QStringLiteral("TEmployee.*,TFunc.FuncName"),
                   QStringLiteral("TEmployee left join TFunc on TEmployee.FuncCode=TFunc.FuncCode"),
                   QStringLiteral("TEmployee"),
                   {QStringLiteral(" and TEmployee.TypeCode=?"), {BoundText(departmentCode)}});
    list.setDefaultOrder(QStringLiteral("ID"), false);
    list.open();
}

QVariant FindDepartmentEmployee(TDM& dm, const QString& departmentCode, const QString& text) {
    // The text is bound twice, once for Code and once for UserName. When several employees match,
    // min(ID) picks the lowest ID.
    return FirstValue(
        dm, QStringLiteral("Select min(ID) from TEmployee where TypeCode=? and (Code=? or UserName=?)"),
        {BoundText(departmentCode), BoundText(text), BoundText(text)});
}

// max(ID) stands for the employee added last only as long as new rows get larger IDs.
QVariant NewestDepartmentEmployee(TDM& dm, const QString& departmentCode) {
    return FirstValue(dm, QStringLiteral("Select max(ID) from TEmployee where TypeCode=?"),
                      {BoundText(departmentCode)});
}

void OpenEmployee(TDataSet& dataSet, int id) {
    dataSet.close();
    dataSet.setCommandText(QStringLiteral("Select * from TEmployee Where ID=?"), {id});
    dataSet.open();
}

void DeleteEmployee(TDM& dm, int id) {
    TCommand command(dm);
    command.setCommandText(QStringLiteral("Delete from TEmployee Where ID=?"), {id});
    command.execute();
}
