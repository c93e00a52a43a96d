#include "bills/billrules.h"

#include "app/dataset.h"
#include "app/helpers.h"
#include "classes/classforest.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Text fields hold empty text, never NULL, when there is nothing to say: the
// statistics tell a department's own records by their empty EmpID.
QVariant Text(const QString& text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

} // namespace

QString BillRowStatement(int id) {
    return QStringLiteral("Select * from TBillDetail Where ID=") + QString::number(id);
}

QString CounterpartyListStatement() {
    return QStringLiteral("Select Distinct Provider from TBillDetail order by Provider");
}

QStringList CounterpartyEntries(QStringList recorded) {
    recorded.removeIf([](const QString& entry) { return entry.trimmed().isEmpty(); });
    std::stable_sort(recorded.begin(), recorded.end(), ClassNameLess);
    return recorded;
}

const QString InvalidAmountMessage =
    QStringLiteral("请输入正确的金额：最多两位小数，介于 -9999999999.99 与 9999999999.99 之间！");

const QString InvalidDateMessage = QStringLiteral("请输入正确的日期，如 20261205、12-05 或 1205！");

std::optional<double> AmountFromText(const QString& text) {
    // Whole hundredths, at most twelve digits: exact in a double.
    static const QRegularExpression amount(
        QStringLiteral("^(-?)(?:([0-9]+)(?:\\.([0-9]{0,2}))?|\\.([0-9]{1,2}))$"));
    const QRegularExpressionMatch match = amount.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString whole = match.captured(2);
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    if (whole.size() > 10)
        return std::nullopt;
    const QString decimals = (match.captured(3) + match.captured(4)).leftJustified(2, u'0');
    const qint64 hundredths = whole.toLongLong() * 100 + decimals.toLongLong();
    return double(match.captured(1).isEmpty() ? hundredths : -hundredths) / 100;
}

QString AmountText(double amount) {
    const QString money = FormatMoney(amount);
    return QLocale::c().toDouble(money) == amount
               ? money
               : QString::number(amount, 'f', QLocale::FloatingPointShortest);
}

QString SpaceIfEmpty(const QString& text) {
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

QString BillEntryProblem(const BillEntry& entry) {
    if (entry.custCode.isEmpty())
        return QStringLiteral("请选择费用类型！");
    if (entry.departCode.isEmpty())
        return QStringLiteral("请选择发生部门！");
    return QString();
}

void PostBillEntry(TDataSet& data, const BillEntry& entry) {
    // A newly appended row, or one whose earlier post failed, is already being edited.
    if (data.state() == TDataSet::State::Browse)
        data.edit();
    data.setValue(QStringLiteral("OcrDate"), entry.ocrDate);
    data.setValue(QStringLiteral("DepartCode"), Text(entry.departCode));
    data.setValue(QStringLiteral("EmpID"), Text(entry.empId));
    data.setValue(QStringLiteral("CustCode"), Text(entry.custCode));
    data.setValue(QStringLiteral("Total"), entry.total);
    data.setValue(QStringLiteral("Desp"), Text(entry.desp));
    data.setValue(QStringLiteral("DepartName"), Text(entry.departName));
    data.setValue(QStringLiteral("EmpName"), Text(entry.empName));
    data.setValue(QStringLiteral("CustName"), Text(entry.custName));
    data.setValue(QStringLiteral("ContractNo"), Text(entry.contractNo));
    data.setValue(QStringLiteral("Provider"), Text(entry.provider));
    data.post();
}

QString BillDeletionQuestion(const QDate& date, const QString& category, double total) {
    return QStringLiteral("您确认删除选定的费用记录吗？\n日期：") +
           date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("  费用类别：") + category +
           QStringLiteral("  金额：") + FormatMoney(total);
}

QString BillFilterClauses(const BillFilter& filter) {
    QString clauses;
    if (!filter.department.isEmpty())
        clauses += QStringLiteral(" and DepartCode in (Select TypeCode from TEmpClass where TypeName Like ") +
                   SqlLikeContaining(filter.department) + u')';
    if (!filter.employee.isEmpty())
        clauses += QStringLiteral(" and EMPID in (Select [Code] from TEmployee where UserName Like ") +
                   SqlLikeContaining(filter.employee) + u')';
    if (!filter.category.isEmpty())
        clauses += QStringLiteral(" and CustCode in (Select TypeCode from TCustClass where TypeName Like ") +
                   SqlLikeContaining(filter.category) + u')';
    if (!filter.contractNo.isEmpty())
        clauses += QStringLiteral(" and ContractNo  Like ") + SqlLikeContaining(filter.contractNo);
    if (!filter.provider.isEmpty())
        clauses += QStringLiteral(" and Provider  Like ") + SqlLikeContaining(filter.provider);
    return clauses;
}

QString BillCodeClauses(const BillCodeFilter& filter) {
    QString clauses;
    auto add = [&](const char* field, const std::optional<QString>& code) {
        if (!code)
            return;
        clauses += QStringLiteral(" and ") + QLatin1String(field) +
                   (filter.below && !code->isEmpty()
                        ? QStringLiteral(" like '") + SqlEscape(*code) + QStringLiteral("%'")
                        : QStringLiteral("='") + SqlEscape(*code) + u'\'');
    };
    add("CustCode", filter.category);
    add("DepartCode", filter.department);
    add("EmpID", filter.employee);
    return clauses;
}

QString BillPeriodProblem(const QDate& first, const QDate& last) {
    if (first <= last)
        return QString();
    return QStringLiteral("费用发生期间的开始日期 %1 晚于结束日期 %2，请重新选择！")
        .arg(first.toString(QStringLiteral("yyyy-MM-dd")), last.toString(QStringLiteral("yyyy-MM-dd")));
}

QString BillQueryStatement(const QDate& first, const QDate& last, const QString& filter) {
    const QString start = first.toString(QStringLiteral("yyyy-MM-dd"));
    const QString end = last.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("Select * from TBillDetail where 1=1 ") + QStringLiteral(" and OcrDate>=#") +
           start + u'#' + QStringLiteral("and OcrDate<") + u'#' + end + u'#' + filter +
           QStringLiteral(" Order by ID Desc");
}

bool FlipBillSortDirection() {
    static bool ascending = false;
    ascending = !ascending;
    return ascending;
}
