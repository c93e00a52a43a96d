#include "masterdata/employees.h"

#include "data/dataset.h"

void OpenDepartmentEmployees(TDataSet& dataSet, const QString& departmentCode) {
    dataSet.close();
    dataSet.setCommandText(
        QStringLiteral("Select TEmployee.*,TFunc.FuncName from TEmployee left join TFunc on  "
                       "TEmployee.FuncCode=TFunc.FuncCode where   TEmployee.TypeCode=?"),
        {BoundText(departmentCode)});
    dataSet.open();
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
