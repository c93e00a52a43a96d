#pragma once
// Month-end close: a closed period keeps its tables as they were when it was
// closed. Closing a period stores, in the database, its base table with and
// without the levels below, its allocation table (which the box of the levels
// below does not change), the explanation of every allocation cell with a
// formula, the reconciliation, the failing cells and the journal lines, and
// records who closed it and when; from then on the database refuses every
// change of an expense dated in it (the triggers of the schema). Reopening
// takes a reason; the history keeps every closing and reopening, and every
// stored run stays readable.
//
// The tables are stored as they are laid out, each cell's text, not as
// output: the report and the statistics window write and show a stored table
// through the same code as a table just filled, so every form of output
// (with or without the code row and column, with totals, CSV or workbook) is
// what it was at closing.

#include "stats/periodtables.h"
#include "stats/statperiod.h"

#include <QDateTime>
#include <QStringList>
#include <QVector>
#include <optional>
#include <vector>

class TDM;
struct AllocationRecord;

// Date,CustCode,CustName,DepartCode,DepartName,EmpCode,EmpName,Amount
extern const QStringList JournalHeader;
// The journal lines of stored tables under JournalHeader, as CSV a ledger imports.
QByteArray JournalCsv(const PeriodTables& tables);

// Fills the tables of period from the database as it is now, in one snapshot
// (or in the transaction already open), and what the allocation evaluated
// into record when it is given. Empty on success, otherwise what could not be
// read, for the user.
QString FillPeriodTables(TDM& dm, const StatPeriod& period, PeriodTables& tables,
                         AllocationRecord* record = nullptr);

// A period closed now.
struct ClosedPeriod {
    qint64 runId = 0;
    StatPeriod period;
    QString closedBy;
    QDateTime closedAt;
};

// One closing or reopening of a period.
struct ClosingEvent {
    qint64 runId = 0;
    StatPeriod period;
    QString action; // 结账 or 反结账
    QString actedBy;
    QDateTime actedAt;
    QString reason; // a reopening's
};

// "2026-03-01 至 2026-03-31"
QString PeriodText(const StatPeriod& period);

// The periods closed now, in date order. Throws EDatabaseError.
QVector<ClosedPeriod> ClosedPeriods(TDM& dm);
// Every closing and reopening, oldest first. Throws EDatabaseError.
QVector<ClosingEvent> ClosingHistory(TDM& dm);
// The closed period that is exactly period, if there is one. Throws EDatabaseError.
std::optional<ClosedPeriod> ClosedPeriodOf(TDM& dm, const StatPeriod& period);

// The tables a run stored at its closing; false when the run has none or its
// stored texts cannot be read. Throws EDatabaseError.
bool ReadStoredRun(TDM& dm, qint64 runId, PeriodTables& tables);

struct CloseResult {
    enum class Outcome {
        Closed,
        Overlaps,       // refused: the period overlaps closed ones (named in reasons)
        FormulasFailed, // refused: allocation cells fail (one line each in reasons) and were not accepted
        Unreadable,     // refused: the tables could not be filled (the cause in reasons)
    };
    Outcome outcome = Outcome::Closed;
    QStringList reasons;
    qint64 runId = 0;
};

// Closes period: in one write transaction, refuses it when it overlaps a
// closed period or when allocation cells fail and acceptFailures is not set;
// otherwise stores its tables as they are, closes it and records the closing
// by closedBy now. Throws EDatabaseError when the database fails.
CloseResult ClosePeriod(TDM& dm, const StatPeriod& period, const QString& closedBy, bool acceptFailures);

struct ReopenResult {
    enum class Outcome {
        Reopened,
        NoReason,  // refused: no reason was given
        NotClosed, // refused: period is not exactly a closed one (reasons name those closed)
    };
    Outcome outcome = Outcome::Reopened;
    QStringList reasons;
};

// Reopens the closed period that is exactly period, recording reopenedBy, now
// and the reason; its stored run stays readable in the history. Throws
// EDatabaseError when the database fails.
ReopenResult ReopenPeriod(TDM& dm, const StatPeriod& period, const QString& reopenedBy,
                          const QString& reason);

