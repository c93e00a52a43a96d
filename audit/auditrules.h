#pragma once
// Reading the audit trail (TAudit, written by the database's triggers): the
// rows a filter picks, newest first, and how a row reads for the user: the
// names of its table and action, and its values before and after the act
// lined up field by field.

#include "data/dataset.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

class TDM;
class TPagedQuery;

// Which rows of the trail to list; every part left empty picks all.
struct AuditFilter {
    QDate from;    // acts on or after this day
    QDate to;      // acts on or before this day
    QString user;  // the login (on the file, the operating-system user) exactly
    QString table; // the table's stored name ("TBillDetail") in any case, or its name for the user
    std::optional<qint64> recordId;
};

// What the list says about a filter whose period starts after it ends; empty
// for a filter it can list.
QString AuditFilterProblem(const AuditFilter& filter);

// The conditions of the filter, each clause starting with " and ", values bound.
BoundSql AuditConditions(const AuditFilter& filter);
// The paged list of the trail set to the filter, newest (the highest ID) first.
void SetUpAuditList(TPagedQuery& list, const AuditFilter& filter);

// One row of the trail as it is stored.
struct AuditEntry {
    QString actedAt;   // "yyyy-MM-dd HH:mm:ss"
    QString actedBy;   // empty when the writer named nobody
    QString table;     // empty for an act on the whole database
    QVariant recordId; // null for TPara and for acts
    QString action;
    QString valuesBefore; // JSON object text; empty when none
    QString valuesAfter;
};

// The row of the open list at place row; throws EDatabaseError when its page
// cannot be read.
AuditEntry AuditEntryAt(const TPagedQuery& list, int row);

// Reads every row the filter picks, newest first, page by page, handing each
// to each; throws EDatabaseError.
void ReadAuditTrail(TDM& dm, const AuditFilter& filter, const std::function<void(const AuditEntry&)>& each);

// The tables the trail records, in the order of the schema.
const QStringList& AuditedTables();
// A table's name for the user ("费用明细" for TBillDetail; "整个数据库" for an
// act on the whole database); a table it does not know as it is.
QString AuditTableTitle(const QString& table);
// The stored name of an audited table named by its stored name in any case or
// by its name for the user; empty for none of them.
QString AuditTableNamed(const QString& text);
// An action's name for the user ("修改" for update); one it does not know as it is.
QString AuditActionTitle(const QString& action);
// The actions the trail records.
const QStringList& AuditActions();

// One field of a row's values before and after an act, as texts.
struct AuditValueLine {
    QString field; // the column's stored name
    QString before;
    QString after;
    bool changed = false; // both sides were recorded and differ
};

// The values of the JSON objects before and after (either may be empty) lined
// up: the table's columns in the schema's order, then keys the table does not
// have; keys are matched without regard to case (a server writes them in
// lower case). Numbers of a real column read as money ("0.00"); null reads as
// empty text. A text that is no JSON object shows whole, on a line of its own.
QVector<AuditValueLine> AuditValueLines(const QString& table, const QString& before, const QString& after);
