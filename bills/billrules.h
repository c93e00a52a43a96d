#pragma once
// The rules of the expense records, apart from their windows: the statements
// of the entry dialog and the query window, the text of the amount box, how an
// entry is checked and written, the closed periods whose records neither
// window may change, and the one sort direction of the query windows.

#include "data/dataset.h"
#include "data/pagedquery.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// ---- Expense entry -------------------------------------------------------

// The statement that opens the one record the dialog edits; -1 (or any ID
// without a row) matches nothing, and the dialog then appends a record.
BoundSql BillRowStatement(int id);
// The counterparties recorded so far, for the counterparty list.
QString CounterpartyListStatement();
// The entries of the counterparty list from what that statement read: blank
// ones (an empty counterparty is stored as a space) left out, in pinyin order.
QStringList CounterpartyEntries(QStringList recorded);

// The amount box is a plain number field: amounts from -9,999,999,999.99 to
// 9,999,999,999.99 with up to two decimals (negative amounts are reversals).
// The amount a typed text stands for: an optional minus sign, digits, and
// optionally a point with up to two decimals, blanks around it ignored;
// nothing when the text is no such amount.
std::optional<double> AmountFromText(const QString& text);
// What a save says about a text that is no such amount.
extern const QString InvalidAmountMessage;
// A stored amount as the box shows it: in the "0.00" form when that reads back
// as the same amount, otherwise written out whole ("1.005").
QString AmountText(double amount);

// What a save says about a date box whose text is no date.
extern const QString InvalidDateMessage;

// An empty contract number or counterparty is stored as a single space.
QString SpaceIfEmpty(const QString& text);

// What the entry dialog writes into one row of TBillDetail. The names are
// copies of the names shown when the record was entered.
struct BillEntry {
    QDateTime ocrDate;
    QString departCode;
    QString empId; // the employee's Code; empty for a department alone
    QString custCode;
    double total = 0;
    QString desp;
    QString departName;
    QString empName;
    QString custName;
    QString contractNo;
    QString provider;
};

// The message that stops a save ("请选择费用类型！", "请选择发生部门！");
// empty when the entry may be saved. An employee is not required.
QString BillEntryProblem(const BillEntry& entry);

// Writes the entry into the dataset's appended or current row, field by field
// in the fixed order, and posts it. Throws EDatabaseError when the database
// refuses; the row then keeps its pending changes, so a later call writes the
// record once.
void PostBillEntry(TDataSet& data, const BillEntry& entry);

// ---- Closed periods ------------------------------------------------------

// The days of a period closed at month-end: its records can be neither
// entered, changed, moved in or out, nor deleted.
struct ClosedDays {
    QDate first;
    QDate last;
};

// The periods closed now, in date order. Throws EDatabaseError.
QVector<ClosedDays> ReadClosedDays(TDM& dm);
// The closed period that holds the day; nullptr when none does.
const ClosedDays* ClosedDaysHolding(const QVector<ClosedDays>& closed, const QDate& day);
// What the windows say about a record dated in a closed period.
QString ClosedPeriodMessage(const ClosedDays& closed);

// ---- Expense query -------------------------------------------------------

// The question before a record is deleted, naming its date, category and amount.
QString BillDeletionQuestion(const QDate& date, const QString& category, double total);

// The texts of the five filter boxes of the query window, as typed.
struct BillFilter {
    QString department;
    QString employee;
    QString category;
    QString contractNo;
    QString provider;
};

// One clause for each box that is not empty, in the fixed order (department,
// employee, category, contract number, counterparty); every text matches as a
// part of the names, character for character as typed (LikeContaining).
BoundSql BillFilterClauses(const BillFilter& filter);

// Records picked by their codes, as the statistics count them: a code left
// unset matches any record; with below, a code matches itself and every code
// that begins with it; an employee code set to an empty text picks the records
// that name no employee.
struct BillCodeFilter {
    std::optional<QString> category;
    std::optional<QString> department;
    std::optional<QString> employee;
    bool below = false;
};

// One clause for each code that is set.
BoundSql BillCodeClauses(const BillCodeFilter& filter);

// What the query window says about a period that starts after it ends; empty
// for a period it can list.
QString BillPeriodProblem(const QDate& first, const QDate& last);

// The records from the first day at midnight up to, not including, midnight
// after the last day, with the filter clauses, newest first.
BoundSql BillQueryStatement(const QDate& first, const QDate& last, const BoundSql& filter);
// The conditions of that statement, each clause starting with " and ", for
// the paged list of the query window.
BoundSql BillQueryConditions(const QDate& first, const QDate& last, const BoundSql& filter);
// The paged list of the query window set to those conditions: the records of
// TBillDetail, newest (the highest ID) first, the footer's sum over Total.
void SetUpBillList(TPagedQuery& list, const QDate& first, const QDate& last, const BoundSql& filter);

// The one sort direction shared by every column of every query window in the
// process, false when the program starts. Each title click flips it and sorts
// ascending when it has become true.
bool FlipBillSortDirection();
