/*
 * Fills a period's base, allocation, explanation, reconciliation, failure and journal tables from
 * current data, and closes, reopens and lists closed periods in the database. ClosePeriod runs in
 * one write transaction. It refuses a period that overlaps a closed one, fills the tables, and
 * refuses failing formulas unless they are accepted. It then writes a TClosingRun row, one
 * TClosingTable text per kind as compact JSON, the TClosedPeriod row and a history event.
 * ReadStoredRun parses those texts back, so the kinds and JSON keys written and read must stay in
 * step. Reopening deletes only the TClosedPeriod row and logs the event, so the run and its texts
 * stay readable.
 */
#include "closing/periodclose.h"

#include "common/helpers.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "stats/allocinsight.h"
#include "stats/statfill.h"
#include "stats/statlayout.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

// The column order matches the fields JournalRows puts in each line, so JournalCsv's header and
// rows line up.
const QStringList JournalHeader{QStringLiteral("Date"),       QStringLiteral("CustCode"),
                                QStringLiteral("CustName"),   QStringLiteral("DepartCode"),
                                QStringLiteral("DepartName"), QStringLiteral("EmpCode"),
                                QStringLiteral("EmpName"),    QStringLiteral("Amount")};

namespace {

// Days go to the database as this text; because year, month and day run from largest to smallest,
// text order is day order, which the overlap test in ClosePeriod relies on.
const QString DayFormat = QStringLiteral("yyyy-MM-dd");
const QString MomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// These texts are what TClosingHistory.Action holds and what the dialog's history shows.
const QString CloseAction = QStringLiteral("结账");
const QString ReopenAction = QStringLiteral("反结账");

// The kinds of stored texts of a run.
const QString BaseKind = QStringLiteral("base");
// Each kind is one TClosingTable row per run; ReadStoredRun needs every one, and a kind absent
// from the stored rows makes the whole run unreadable.
const QString BaseWithSubKind = QStringLiteral("base-sub");
const QString AllocationKind = QStringLiteral("allocation");
const QString ExplainKind = QStringLiteral("explain");
const QString ReconcileKind = QStringLiteral("reconcile");
const QString JournalKind = QStringLiteral("journal");
const QString FailuresKind = QStringLiteral("failures");

QString Day(const QDate& day) {
    return day.toString(DayFormat);
}

QJsonArray TextsJson(const QStringList& texts) {
    QJsonArray array;
    for (const QString& text : texts)
        array.append(text);
    return array;
}

QStringList JsonTexts(const QJsonArray& array) {
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue& value : array)
        texts.append(value.toString());
    return texts;
}

// Stores the layout sizes, every cell's text and one employee flag per column right of the fixed
// columns, which is exactly what TableOfText checks on reading.
QString TableText(const StatTable& table) {
    QJsonArray employees;
    for (const bool employee : table.employeeColumns)
        employees.append(employee);
    QJsonArray cells;
    for (const QString& cell : table.cells)
        cells.append(cell);
    const QJsonObject object{
        {QStringLiteral("rowCount"), table.rowCount},   {QStringLiteral("colCount"), table.colCount},
        {QStringLiteral("fixedRows"), table.fixedRows}, {QStringLiteral("fixedCols"), table.fixedCols},
        {QStringLiteral("employeeColumns"), employees}, {QStringLiteral("cells"), cells}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Rejects any text whose sizes disagree. For example, rowCount 3, colCount 4 and fixedCols 1 need
// 12 cells and 3 employee flags. A missing key reads as -1 and fails. On false, fixedRows and
// fixedCols may already have been overwritten.
bool TableOfText(const QString& text, StatTable& table) {
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const int rows = object.value(QStringLiteral("rowCount")).toInt(-1);
    const int cols = object.value(QStringLiteral("colCount")).toInt(-1);
    const QJsonArray cells = object.value(QStringLiteral("cells")).toArray();
    const QJsonArray employees = object.value(QStringLiteral("employeeColumns")).toArray();
    table.fixedRows = object.value(QStringLiteral("fixedRows")).toInt(-1);
    table.fixedCols = object.value(QStringLiteral("fixedCols")).toInt(-1);
    if (rows < 0 || cols < 0 || table.fixedRows < 0 || table.fixedCols < 0 || table.fixedRows > rows ||
        table.fixedCols > cols || cells.size() != qsizetype(rows) * cols ||
        employees.size() != cols - table.fixedCols)
        return false;
    // The size check above guarantees cells fit the resized table one for one.
    table.resize(rows, cols);
    for (qsizetype i = 0; i < cells.size(); ++i)
        table.cells[size_t(i)] = cells[i].toString();
    table.employeeColumns.clear();
    for (const QJsonValue& employee : employees)
        table.employeeColumns.push_back(employee.toBool());
    return true;
}

QString RowsText(const std::vector<QStringList>& rows) {
    QJsonArray array;
    for (const QStringList& row : rows)
        array.append(TextsJson(row));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Only a top-level array is accepted; an element that is not an array becomes an empty row rather
// than a failure.
bool RowsOfText(const QString& text, std::vector<QStringList>& rows) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return false;
    rows.clear();
    for (const QJsonValue& row : document.array())
        rows.push_back(JsonTexts(row.toArray()));
    return true;
}

// The journal lines of a filled allocation table: one per employee cell that
// is not zero, on the period's last day, with the employee's department now.
std::vector<QStringList> JournalRows(TDM& dm, const StatTable& calc, const StatPeriod& period) {
    // Both lookups are read whole before the table is walked, so each cell costs only hash
    // lookups. An employee missing from TEmployee gets an empty department and department name.
    QHash<QString, QString> departmentOf;
    QHash<QString, QString> departmentName;
    TDataSet read(dm);
    read.setCommandText(QStringLiteral("Select Code, TypeCode from TEmployee"));
    read.open();
    for (; !read.eof(); read.next())
        departmentOf.insert(read.asString(0), read.asString(1));
    read.setCommandText(QStringLiteral("Select TypeCode, TypeName from TEmpClass"));
    read.open();
    for (; !read.eof(); read.next())
        departmentName.insert(read.asString(0), read.asString(1));
    std::vector<QStringList> rows;
    const QString day = Day(period.last);
    for (int row = calc.fixedRows; row < calc.rowCount; ++row) {
        for (int col = calc.fixedCols; col < calc.colCount; ++col) {
            // employeeColumns is indexed from the first non-fixed column, so column fixedCols maps
            // to flag 0.
            if (!calc.employeeColumns[size_t(col - calc.fixedCols)])
                continue;
            const QString& amount = calc.cell(col, row);
            // Amounts are compared in whole cents: text 0.004 gives 0.4, which rounds to 0 and is
            // skipped, while 0.005 rounds half away from zero to 1 and is kept. A non-numeric text
            // reads as 0 and is skipped.
            if (std::llround(amount.toDouble() * 100) == 0)
                continue;
            const QString employee = calc.colCode(col);
            const QString department = departmentOf.value(employee);
            rows.push_back({day, calc.rowCode(row), calc.rowName(row), department,
                            departmentName.value(department), employee, calc.colName(col), amount});
        }
    }
    return rows;
}

// A day text not in DayFormat yields an invalid QDate rather than an error.
StatPeriod PeriodOf(const TDataSet& read) {
    return {QDate::fromString(read.asString(QStringLiteral("FirstDay")), DayFormat),
            QDate::fromString(read.asString(QStringLiteral("LastDay")), DayFormat)};
}

QDateTime MomentOf(const QString& text) {
    return QDateTime::fromString(text, MomentFormat);
}

// condition is appended after the join, so it must start with " and"; an empty condition returns
// every closed period.
QVector<ClosedPeriod> ReadClosed(TDM& dm, const BoundSql& condition) {
    TDataSet read(dm);
    read.setCommandText(
        BoundSql{QStringLiteral("Select p.RunID, p.FirstDay, p.LastDay, r.ClosedBy, r.ClosedAt "
                                "from TClosedPeriod p, TClosingRun r where r.ID = p.RunID"),
                 {}} +
        condition + BoundSql{QStringLiteral(" order by p.FirstDay"), {}});
    read.open();
    QVector<ClosedPeriod> periods;
    for (; !read.eof(); read.next())
        periods.append({read.asInteger(QStringLiteral("RunID")), PeriodOf(read),
                        read.asString(QStringLiteral("ClosedBy")),
                        MomentOf(read.asString(QStringLiteral("ClosedAt")))});
    return periods;
}

void Execute(TDM& dm, const QString& sql, const QVariantList& values) {
    TCommand command(dm);
    command.setCommandText(sql, values);
    command.execute();
}

// at is passed already formatted so that a closing and its history event carry the same moment
// text.
void RecordEvent(TDM& dm, qint64 runId, const QString& action, const QString& by, const QString& at,
                 const QString& reason) {
    Execute(dm,
            QStringLiteral("Insert into TClosingHistory (RunID, Action, ActedBy, ActedAt, Reason) "
                           "Values (?, ?, ?, ?, ?)"),
            {runId, action, BoundText(by), at, BoundText(reason)});
}

} // namespace

// The header comes first, then the stored journal lines in their stored order; with no lines the
// CSV is the header alone.
QByteArray JournalCsv(const PeriodTables& tables) {
    QByteArray csv = CsvLine(JournalHeader);
    for (const QStringList& line : tables.journal)
        csv += CsvLine(line);
    return csv;
}

QString PeriodText(const StatPeriod& period) {
    return Day(period.first) + QStringLiteral(" 至 ") + Day(period.last);
}

QString FillPeriodTables(TDM& dm, const StatPeriod& period, PeriodTables& tables, AllocationRecord* evaluated) {
    // The snapshot makes the layout, the base tables, the allocation and the journal's employee
    // lookups all see the same data.
    const TReadSnapshot snapshot(dm);
    StatTable layout;
    QString failure;
    if (!LayoutStatTable(dm, layout, &failure))
        return failure;
    // All three tables start from the same layout, so their rows and columns match cell for cell.
    tables.base = layout;
    tables.baseWithSub = layout;
    tables.allocation = layout;
    // The flag selects the base table without (false) or with (true) the levels below.
    if (!FillBaseTable(dm, tables.base, period, false) ||
        !FillBaseTable(dm, tables.baseWithSub, period, true))
        return QStringLiteral("无法读取费用明细");
    AllocationRecord record;
    // Each way the allocation can fail maps to the text the user sees; Stopped and
    // RecordsUnreadable share one message.
    switch (FillAllocationTable(dm, tables.allocation, period, &record)) {
    case AllocationFill::Complete:
        break;
    case AllocationFill::Stopped:
    case AllocationFill::RecordsUnreadable:
        return QStringLiteral("无法读取费用明细");
    case AllocationFill::EmployeesUnreadable:
        return QStringLiteral("无法读取员工");
    case AllocationFill::FormulasUnreadable:
        return QStringLiteral("无法读取分摊公式");
    case AllocationFill::CodesUnreadable:
        return QStringLiteral("无法读取部门、员工、费用类别或职位");
    }
    // Explanation, reconciliation and failure lines all derive from the filled allocation and its
    // record, so they describe the same evaluation.
    tables.explain = ExplainRows(tables.allocation, record);
    tables.reconcile.clear();
    for (const ReconcileRow& row : ReconcileAllocation(tables.allocation, record))
        tables.reconcile.push_back(ReconcileFields(row));
    tables.failures = AllocationFailureLines(tables.allocation, record);
    // Only the journal's reads are caught here; an EDatabaseError from the earlier steps reaches
    // the caller.
    try {
        tables.journal = JournalRows(dm, tables.allocation, period);
    } catch (const EDatabaseError&) {
        return QStringLiteral("无法读取员工或部门");
    }
    // record is handed out only when every table was filled; on any failure *evaluated is left
    // untouched.
    if (evaluated)
        *evaluated = std::move(record);
    return QString();
}

QVector<ClosedPeriod> ClosedPeriods(TDM& dm) {
    return ReadClosed(dm, {});
}

std::optional<ClosedPeriod> ClosedPeriodOf(TDM& dm, const StatPeriod& period) {
    // Matches both ends exactly, so a period that only overlaps a closed one is not found;
    // ReadClosed orders by FirstDay, so the first match is returned.
    const QVector<ClosedPeriod> found = ReadClosed(
        dm, {QStringLiteral(" and p.FirstDay = ? and p.LastDay = ?"), {Day(period.first), Day(period.last)}});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QVector<ClosingEvent> ClosingHistory(TDM& dm) {
    TDataSet read(dm);
    // Ordering by the history row's ID gives events in the order they were recorded.
    read.setCommandText(
        QStringLiteral("Select h.RunID, r.FirstDay, r.LastDay, h.Action, h.ActedBy, h.ActedAt, "
                       "h.Reason from TClosingHistory h, TClosingRun r where r.ID = h.RunID "
                       "order by h.ID"));
    read.open();
    QVector<ClosingEvent> events;
    for (; !read.eof(); read.next())
        events.append({read.asInteger(QStringLiteral("RunID")), PeriodOf(read),
                       read.asString(QStringLiteral("Action")), read.asString(QStringLiteral("ActedBy")),
                       MomentOf(read.asString(QStringLiteral("ActedAt"))),
                       read.asString(QStringLiteral("Reason"))});
    return events;
}

bool ReadStoredRun(TDM& dm, qint64 runId, PeriodTables& tables) {
    TDataSet read(dm);
    read.setCommandText(QStringLiteral("Select Kind, Content from TClosingTable where RunID = ?"), {runId});
    read.open();
    QHash<QString, QString> texts;
    for (; !read.eof(); read.next())
        texts.insert(read.asString(0), read.asString(1));
    std::vector<QStringList> failures;
    // Evaluation stops at the first kind that fails, so earlier tables may already be replaced
    // when false is returned.
    if (!TableOfText(texts.value(BaseKind), tables.base) ||
        !TableOfText(texts.value(BaseWithSubKind), tables.baseWithSub) ||
        !TableOfText(texts.value(AllocationKind), tables.allocation) ||
        !RowsOfText(texts.value(ExplainKind), tables.explain) ||
        !RowsOfText(texts.value(ReconcileKind), tables.reconcile) ||
        !RowsOfText(texts.value(JournalKind), tables.journal) ||
        !RowsOfText(texts.value(FailuresKind), failures))
        return false;
    // Failures were stored as one-text rows; value(0) turns a row that came back empty into an
    // empty line instead of failing.
    tables.failures.clear();
    for (const QStringList& line : failures)
        tables.failures.append(line.value(0));
    return true;
}

CloseResult ClosePeriod(TDM& dm, const StatPeriod& period, const QString& closedBy, bool acceptFailures) {
    CloseResult result;
    RunWriteTransaction(
        [&] {
            // Clearing result at the start of the body means nothing from an earlier pass through
            // it can remain in what is returned.
            result = {};
            // Two ranges overlap when each starts on or before the other's end; a closed month
            // overlaps any period that shares even one day with it.
            const QVector<ClosedPeriod> overlapping =
                ReadClosed(dm, {QStringLiteral(" and p.FirstDay <= ? and p.LastDay >= ?"),
                                {Day(period.last), Day(period.first)}});
            if (!overlapping.isEmpty()) {
                result.outcome = CloseResult::Outcome::Overlaps;
                for (const ClosedPeriod& closed : overlapping)
                    result.reasons.append(
                        QStringLiteral("与已结账的期间 %1 重叠").arg(PeriodText(closed.period)));
                return;
            }
            PeriodTables tables;
            // The tables are filled inside the write transaction, so what is stored is the data as
            // it stands when the period becomes closed.
            const QString unreadable = FillPeriodTables(dm, period, tables);
            if (!unreadable.isEmpty()) {
                result.outcome = CloseResult::Outcome::Unreadable;
                result.reasons.append(unreadable);
                return;
            }
            // Failing cells refuse the close only on a call without acceptFailures; the dialog
            // calls again with it set after the user agrees.
            if (!tables.failures.isEmpty() && !acceptFailures) {
                result.outcome = CloseResult::Outcome::FormulasFailed;
                result.reasons = tables.failures;
                return;
            }
            // One timestamp serves the run row and the history event.
            const QString now = QDateTime::currentDateTime().toString(MomentFormat);
            Execute(dm,
                    QStringLiteral("Insert into TClosingRun (FirstDay, LastDay, ClosedBy, ClosedAt) "
                                   "Values (?, ?, ?, ?)"),
                    {Day(period.first), Day(period.last), BoundText(closedBy), now});
            // The write transaction keeps every other writer out: the highest ID is this run's.
            result.runId = dm.GetDataBySQL(QStringLiteral("Select Max(ID) from TClosingRun")).toLongLong();
            // Throwing here makes the write transaction fail instead of storing tables under run
            // 0.
            if (result.runId == 0)
                throw EDatabaseError(QStringLiteral("the closing run was not written"));
            // Failures are stored as one-text rows so that every kind goes through RowsText and
            // RowsOfText alike.
            std::vector<QStringList> failures;
            for (const QString& line : tables.failures)
                failures.push_back({line});
            const QList<std::pair<QString, QString>> texts{{BaseKind, TableText(tables.base)},
                                                           {BaseWithSubKind, TableText(tables.baseWithSub)},
                                                           {AllocationKind, TableText(tables.allocation)},
                                                           {ExplainKind, RowsText(tables.explain)},
                                                           {ReconcileKind, RowsText(tables.reconcile)},
                                                           {JournalKind, RowsText(tables.journal)},
                                                           {FailuresKind, RowsText(failures)}};
            for (const auto& [kind, text] : texts)
                Execute(dm,
                        QStringLiteral("Insert into TClosingTable (RunID, Kind, Content) Values (?, ?, ?)"),
                        {result.runId, kind, text});
            // The TClosedPeriod row is written only after all the texts, so a period is marked
            // closed only once its run holds every stored table.
            Execute(dm,
                    QStringLiteral("Insert into TClosedPeriod (FirstDay, LastDay, RunID) Values (?, ?, ?)"),
                    {Day(period.first), Day(period.last), result.runId});
            RecordEvent(dm, result.runId, CloseAction, closedBy, now, QString());
        },
        dm);
    return result;
}

ReopenResult ReopenPeriod(TDM& dm, const StatPeriod& period, const QString& reopenedBy,
                          const QString& reason) {
    ReopenResult result;
    // A blank reason is refused before any database work; the reason is stored trimmed.
    if (reason.trimmed().isEmpty()) {
        result.outcome = ReopenResult::Outcome::NoReason;
        result.reasons.append(QStringLiteral("反结账必须说明原因"));
        return result;
    }
    RunWriteTransaction(
        [&] {
            result = {};
            const std::optional<ClosedPeriod> closed = ClosedPeriodOf(dm, period);
            if (!closed) {
                result.outcome = ReopenResult::Outcome::NotClosed;
                // When the period is not exactly a closed one, the reasons list every closed
                // period so the user can choose one of them.
                const QVector<ClosedPeriod> all = ClosedPeriods(dm);
                QStringList periods;
                for (const ClosedPeriod& c : all)
                    periods.append(PeriodText(c.period));
                result.reasons.append(
                    periods.isEmpty()
                        ? QStringLiteral("期间 %1 没有结账，也没有已结账的期间").arg(PeriodText(period))
                        : QStringLiteral("期间 %1 没有结账；已结账的期间：%2")
                              .arg(PeriodText(period), periods.join(QStringLiteral("，"))));
                return;
            }
            // Only the closed-period row goes; the run, its stored tables and its history stay.
            Execute(dm, QStringLiteral("Delete from TClosedPeriod where RunID = ?"), {closed->runId});
            RecordEvent(dm, closed->runId, ReopenAction, reopenedBy,
                        QDateTime::currentDateTime().toString(MomentFormat), reason.trimmed());
        },
        dm);
    return result;
}
