#pragma once
// Backing the database file up, restoring it from a backup, and the deletions
// of a system rebuild.
//
// A backup file (.CBK) is a complete database file. It is taken through the
// engine's online backup, so it is consistent even while another process (the
// updater) has the database open, and it is written beside its final name and
// renamed into place, so a failed copy never leaves a half-written file. On a
// server the backup is the same kind of file, a copy of the server's data read
// in one snapshot, so backups move between file and server installations; a
// restore loads such a file into the server in one transaction.

#include "data/dbcopy.h"

#include <QDate>
#include <QString>
#include <QStringList>

class TCommand;
class TDM;

// The file type filter of both file dialogs.
QString BackupFileFilter();
// The extension of backup files, without the dot.
QString BackupFileSuffix();
// The folder backups are proposed in: "Bak" in the program directory
// (programDir ends with "/").
QString BackupFolder(const QString& programDir);
// The proposed backup file of a day: programDir + "Bak/" + yyyyMMdd + ".CBK".
QString ProposedBackupFile(const QString& programDir, const QDate& day);
// A file name typed without an extension gets ".CBK"; any other is kept.
QString WithBackupExtension(const QString& file);

// True when file is a database of this system: an SQLite file that passes the
// engine's quick check and holds the seven tables.
bool IsSystemDatabase(const QString& file, QString* error = nullptr);

// Closes the connection of dm, writes a consistent copy of its database file
// to target (replacing an existing file) and opens the connection again.
// False when the copy failed (the target is then left as it was, and no part
// of the copy) or when the connection could not be opened again
// (dm.isConnected() tells which). On a server the connection stays open and
// the copy is made from its data. When the copy failed, error receives what
// to tell the user: that the target's disk is full, that the target cannot
// be written, or that the database (a server: the server) could not be read.
bool BackupDatabase(TDM& dm, const QString& target, QString* error = nullptr,
                    const CopyProgress& progress = nullptr);

// Closes the connection of dm, replaces its database file by a copy of source
// and opens the connection again. The source must be a database of this system;
// one of an older schema version is brought up to date, one of a newer version
// than this program knows is refused; otherwise, and on any other failure, the database file is left as it
// was and the connection is opened on it again. True only when the restored file is connected. On a server
// the source's rows replace the server's in one transaction, so a failure leaves the server's data as it was.
bool RestoreDatabase(TDM& dm, const QString& source, QString* error = nullptr,
                     const CopyProgress& progress = nullptr);

// The statements of a rebuild in the order they run. An entry that begins with
// "B_" deletes basic information and runs only when that is chosen (without the
// prefix); the others delete business data and always run.
QStringList RebuildStatements();

// What stopped a rebuild: the statement that failed, its table and the database's words.
struct RebuildFailure {
    QString statement;
    QString table;
    QString message;
};

// Runs the entries that apply through command, all in one transaction: when
// one fails nothing is deleted and the rest do not run. False, with failure
// telling which statement failed, in that case.
bool ExecRebuildStatements(TCommand& command, const QStringList& entries, bool basic,
                           RebuildFailure& failure);
