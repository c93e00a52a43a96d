/*
 * Rules shared by the expense windows, kept free of widgets. Statements are built as BoundSql,
 * text with positional bound values, joined with + so each value stays beside its clause. The
 * other functions parse and format amounts, check and post one entry, look up closed periods and
 * build the filter clauses. Only ReadClosedDays and PostBillEntry touch a dataset, and
 * FlipBillSortDirection keeps one static flag for the whole process.
 */
#include "bills/billrules.h"

#include "classes/classforest.h"
#include "common/helpers.h"
#include "data/dataset.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

BoundSql BillRowStatement(int id) {
    return {QStringLiteral("Select * from TBillDetail Where ID=?"), {id}};
}

QString CounterpartyListStatement() {
    return QStringLiteral("Select Distinct Provider from TBillDetail order by Provider");
}

QStringList CounterpartyEntries(QStringList recorded) {
    // An entry counts as blank when it is empty after trimming, so the stored single space is
    // dropped. The stable sort keeps the statement's order among names ClassNameLess treats as
    // equal.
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
    // Leading zeros are stripped before the length check, so "0000000012.5" passes as 12.5 while
    // eleven significant digits are refused.
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    if (whole.size() > 10)
        return std::nullopt;
    // One of groups 3 and 4 is always empty. Padding to two places makes ".5" 50 hundredths and
    // "12." 1200. Example: "-007.1" becomes whole "7" and decimals "10", so 710 hundredths and
    // -7.1. The largest value, 999999999999, fits easily in qint64.
    const QString decimals = (match.captured(3) + match.captured(4)).leftJustified(2, u'0');
    const qint64 hundredths = whole.toLongLong() * 100 + decimals.toLongLong();
    return double(match.captured(1).isEmpty() ? hundredths : -hundredths) / 100;
}

QString AmountText(double amount) {
    const QString money = FormatMoney(amount);
    // The text is read back in the C locale, so the comparison does not depend on the user's
    // decimal separator. The fallback is the shortest text that reads back to exactly the stored
    // double.
    return QLocale::c().toDouble(money) == amount
               ? money
               : QString::number(amount, 'f', QLocale::FloatingPointShortest);
}

QString SpaceIfEmpty(const QString& text) {
    // Only a truly empty text is replaced; blanks are kept as typed.
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

QString BillEntryProblem(const BillEntry& entry) {
    // The category is checked first, so an entry missing both gets the category message.
    if (entry.custCode.isEmpty())
        return QStringLiteral("请选择费用类型！");
    if (entry.departCode.isEmpty())
        return QStringLiteral("请选择发生部门！");
    return QString();
}

// Text fields hold empty text, never NULL, when there is nothing to say: the
// statistics tell a department's own records by their empty EmpID.
void PostBillEntry(TDataSet& data, const BillEntry& entry) {
    // A newly appended row, or one whose earlier post failed, is already being edited.
    if (data.state() == TDataSet::State::Browse)
        data.edit();
    data.setValue(QStringLiteral("OcrDate"), entry.ocrDate);
    data.setValue(QStringLiteral("DepartCode"), BoundText(entry.departCode));
    data.setValue(QStringLiteral("EmpID"), BoundText(entry.empId));
    data.setValue(QStringLiteral("CustCode"), BoundText(entry.custCode));
    data.setValue(QStringLiteral("Total"), entry.total);
    data.setValue(QStringLiteral("Desp"), BoundText(entry.desp));
    data.setValue(QStringLiteral("DepartName"), BoundText(entry.departName));
    data.setValue(QStringLiteral("EmpName"), BoundText(entry.empName));
    data.setValue(QStringLiteral("CustName"), BoundText(entry.custName));
    data.setValue(QStringLiteral("ContractNo"), BoundText(entry.contractNo));
    data.setValue(QStringLiteral("Provider"), BoundText(entry.provider));
    data.post();
}

QVector<ClosedDays> ReadClosedDays(TDM& dm) {
    TDataSet read(dm);
    // The stored days are read as yyyy-MM-dd text, and a text in another form gives an invalid
    // QDate. A failed open throws out of the function.
    read.setCommandText(
        BoundSql{QStringLiteral("Select FirstDay, LastDay from TClosedPeriod order by FirstDay"), {}});
    read.open();
    QVector<ClosedDays> closed;
    for (; !read.eof(); read.next())
        closed.append(
            {QDate::fromString(read.asString(QStringLiteral("FirstDay")), QStringLiteral("yyyy-MM-dd")),
             QDate::fromString(read.asString(QStringLiteral("LastDay")), QStringLiteral("yyyy-MM-dd"))});
    return closed;
}

const ClosedDays* ClosedDaysHolding(const QVector<ClosedDays>& closed, const QDate& day) {
    for (const ClosedDays& period : closed)
        if (day.isValid() && period.first <= day && day <= period.last)
            return &period;
    return nullptr;
}

QString ClosedPeriodMessage(const ClosedDays& closed) {
    return QStringLiteral("期间 %1 至 %2 已结账，其中的费用不能增加、修改或删除。")
        .arg(closed.first.toString(QStringLiteral("yyyy-MM-dd")),
             closed.last.toString(QStringLiteral("yyyy-MM-dd")));
}

QString BillDeletionQuestion(const QDate& date, const QString& category, double total) {
    // The amount uses the same FormatMoney text as the rest of the program.
    return QStringLiteral("您确认删除选定的费用记录吗？\n日期：") +
           date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("  费用类别：") + category +
           QStringLiteral("  金额：") + FormatMoney(total);
}

BoundSql BillFilterClauses(const BillFilter& filter) {
    BoundSql clauses;
    // An empty box adds nothing, so all five empty give an empty BoundSql. The bound values follow
    // the same order as the clauses, which the positional parameters need.
    auto add = [&](const char* clause, const QString& text, const char* close) {
        if (!text.isEmpty())
            clauses = clauses + BoundSql{QLatin1String(clause) + LikeClause + QLatin1String(close),
                                         {LikeContaining(text)}};
    };
    // The department, employee and category match names through a subselect that turns them into
    // codes; the contract number and counterparty match the record's own columns.
    add(" and DepartCode in (Select TypeCode from TEmpClass where TypeName", filter.department, ")");
    add(" and EMPID in (Select [Code] from TEmployee where UserName", filter.employee, ")");
    add(" and CustCode in (Select TypeCode from TCustClass where TypeName", filter.category, ")");
    add(" and ContractNo ", filter.contractNo, "");
    add(" and Provider ", filter.provider, "");
    return clauses;
}

BoundSql BillCodeClauses(const BillCodeFilter& filter) {
    BoundSql clauses;
    auto add = [&](const char* field, const std::optional<QString>& code) {
        if (!code)
            return;
        // Example: department "01" with below becomes a LIKE starting with "01" and matches "01"
        // and "0102". An empty code always uses =? even with below, so an empty employee picks the
        // records stored with empty EmpID.
        const bool below = filter.below && !code->isEmpty();
        clauses = clauses + BoundSql{QStringLiteral(" and ") + QLatin1String(field) +
                                         (below ? LikeClause : QStringLiteral("=?")),
                                     {below ? LikeStarting(*code) : BoundText(*code)}};
    };
    add("CustCode", filter.category);
    add("DepartCode", filter.department);
    add("EmpID", filter.employee);
    return clauses;
}

QString BillPeriodProblem(const QDate& first, const QDate& last) {
    // Equal dates are allowed and make a one-day period.
    if (first <= last)
        return QString();
    return QStringLiteral("费用发生期间的开始日期 %1 晚于结束日期 %2，请重新选择！")
        .arg(first.toString(QStringLiteral("yyyy-MM-dd")), last.toString(QStringLiteral("yyyy-MM-dd")));
}

BoundSql BillQueryConditions(const QDate& first, const QDate& last, const BoundSql& filter) {
    // Stored dates are ISO text, which compares as the dates do.
    const QString start = first.toString(QStringLiteral("yyyy-MM-dd"));
    // Ending before the day after the last day keeps every time on that day. Example: with first
    // and last the same day, start is that day, end is the next day, and a record at 18:30 is
    // still below end.
    const QString end = last.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    return BoundSql{QStringLiteral(" and OcrDate>=? and OcrDate<?"), {start, end}} + filter;
}

BoundSql BillQueryStatement(const QDate& first, const QDate& last, const BoundSql& filter) {
    // "1=1" lets every condition that follows start with " and ", whether or not any filter is
    // set.
    return BoundSql{QStringLiteral("Select * from TBillDetail where 1=1 "), {}} +
           BillQueryConditions(first, last, filter) + BoundSql{QStringLiteral(" Order by ID Desc"), {}};
}

void SetUpBillList(TPagedQuery& list, const QDate& first, const QDate& last, const BoundSql& filter) {
    list.setSource(QStringLiteral("TBillDetail"), BillQueryConditions(first, last, filter));
    list.setSumFields({QStringLiteral("Total")});
    list.setDefaultOrder(QStringLiteral("ID"), true);
}

bool FlipBillSortDirection() {
    // The flag starts false and flips on every call, so calls alternate true, false, true.
    static bool ascending = false;
    ascending = !ascending;
    return ascending;
}
