#pragma once
// Moving a whole database between engines: the embedded file and a server, in
// either direction (file to file and server to server too). The seven tables
// are copied with every row and column, IDs kept; the source is read in one
// consistent snapshot and the target written in one transaction, so a copy
// that fails leaves the target as it was. brimsoll-db, and backup and restore
// on a server, copy through these functions.

#include "data/dbengine.h"
#include "data/tablecolumns.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// Told how far a copy has come: units (pages or rows) copied so far of all.
using CopyProgress = std::function<void(int copied, int total)>;

// One of the tables of the system as a database holds it.
struct TableState {
    QString table;
    bool present = false;
    qint64 rows = 0; // 0 when absent
};

// The tables of a database, in SystemTableNames() order. Throws EDatabaseError.
QVector<TableState> ReadTableStates(DbEngine& db);

enum class SchemaPresence { Absent, Incomplete, Complete };
SchemaPresence Presence(const QVector<TableState>& tables);
// True when a table other than TPara (which always holds its one row) and the
// audit trail has rows.
bool HoldsData(const QVector<TableState>& tables);

enum class CopyOutcome {
    Copied,
    TargetHoldsData,       // refused: the target has rows and replace was not asked for
    TargetSchemaIncomplete // refused: the target has some of the tables but not all
};

// Creates the schema in a database that has none of the seven tables, in one
// transaction. Returns false, changing nothing, when it has any of them.
// Throws EDatabaseError.
bool CreateSchema(DbEngine& db);

// The database a failed copy could not read or write.
enum class CopySide { Source, Target };

// Copies every row of the seven tables of source into target, in one
// transaction on target: creates the schema when target has none of the
// tables, refuses a target whose tables hold rows unless replace is set (its
// rows are then deleted first, in the same transaction), and moves the
// target's ID counters past the copied IDs. Throws EDatabaseError on a failure of
// either database (target then unchanged, its ID counters as they were);
// failed, when given, receives which one failed. The copied rows are not
// recorded in the target's audit trail: the source's trail comes with them,
// unless the target has a trail of its own, which it keeps. beforeCommit, when
// given, runs on target in the copy's transaction at its end.
CopyOutcome CopyDatabase(DbEngine& source, DbEngine& target, bool replace,
                         const CopyProgress& progress = nullptr, CopySide* failed = nullptr,
                         const std::function<void()>& beforeCommit = nullptr);

// Why a copy into a new file failed.
struct CopyFailure {
    CopySide side = CopySide::Target;
    bool diskFull = false; // the new file's disk had no room left
    QString userMessage;   // the failure's own words for the user (a lost connection), if any
};

// Copies source into a new database file: written beside file, and renamed
// over it (replacing an existing file) only when complete. False with the
// reason in error (and in failure, when given) when it failed; no part of the
// copy is then left behind.
bool CopyIntoNewFile(DbEngine& source, const QString& file, QString* error = nullptr,
                     const CopyProgress& progress = nullptr, CopyFailure* failure = nullptr);

// Creates a new database file holding the schema and nothing else, in the same way.
bool CreateSchemaFile(const QString& file, QString* error = nullptr);

// A new name beside file for a file to be written and then renamed into place.
QString TemporaryBeside(const QString& file);
// Removes such a file and the rollback journal it may have left.
void RemoveTemporary(const QString& file);
// Removes the files that writes of file interrupted before their rename (the
// process killed, say) left beside it, but not one a write still holds.
// Returns the files removed.
QStringList RemoveLeftoverTemporaries(const QString& file);
// Moves file over target in one step (an existing target keeps its permissions).
bool RenameOver(const QString& file, const QString& target, QString* error = nullptr);
