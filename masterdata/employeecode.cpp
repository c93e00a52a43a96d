#include "masterdata/employeecode.h"

#include "common/helpers.h"
#include "data/dataset.h"

#include <algorithm>
#include <limits>

QString NextEmployeeCode(const QString& departmentCode, const QString& maxCode) {
    if (maxCode.isEmpty())
        return departmentCode + QStringLiteral("0001");
    // The sequence number behind the department code: the number of a direct
    // employee, or of a sub-department followed by its employee's number
    // (up to 20 digits below a top-level department), read in 64 bits.
    const QString rest = maxCode.mid(departmentCode.size());
    if (rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isDigit(); }))
        return QString();
    bool ok = false;
    const quint64 number = rest.toULongLong(&ok);
    if (!ok || number == std::numeric_limits<quint64>::max())
        return QString();
    return departmentCode + PadZero(QString::number(number + 1), 4);
}

QString GetNewCode(TDM& dm, const QString& departmentCode) {
    TDataSet highestCode(dm);
    highestCode.setCommandText(QStringLiteral("Select Max(Code) from TEmployee Where TypeCode") + LikeClause,
                               {LikeStarting(departmentCode)});
    try {
        highestCode.open();
        return NextEmployeeCode(departmentCode, highestCode.eof() ? QString() : highestCode.asString(0));
    } catch (const EDatabaseError& e) {
        // Inside a write transaction a clash with another clerk must reach the
        // transaction, which tries again; any other failure means no code.
        if (e.isConflict())
            throw;
        return QString();
    }
}

bool PostWithNewEmployeeCode(TDataSet& employee, const QString& departmentCode, QString& code) {
    bool noCode = false;
    QString next;
    try {
        employee.post([&] {
            next = GetNewCode(employee.dataModule(), departmentCode);
            noCode = next.isEmpty();
            if (noCode)
                throw EDatabaseError(QStringLiteral("no employee code can follow in %1").arg(departmentCode));
            employee.setValue(QStringLiteral("Code"), next);
        });
    } catch (const EDatabaseError&) {
        if (noCode)
            return false;
        throw;
    }
    code = next;
    return true;
}
