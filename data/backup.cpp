#include "data/backup.h"

#include "data/audittrail.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/dbcopy.h"
#include "data/schemaversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

// How long a copy waits for another connection to finish its write.
constexpr int BusyTimeoutMs = 10000;

bool Fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// One raw connection of the engine, closed when it goes out of scope.
class RawConnection {
public:
    RawConnection() = default;
    ~RawConnection() { sqlite3_close(m_db); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // flags as sqlite3_open_v2 takes them.
    bool open(const QString& file, int flags, QString* error) {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr) != SQLITE_OK)
            return Fail(error, QStringLiteral("%1: %2").arg(file, errorText()));
        sqlite3_busy_timeout(m_db, BusyTimeoutMs);
        return true;
    }
    bool exec(const char* sql, QString* error) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return Fail(error, errorText());
        return true;
    }
    // The first column of every row of a query, as text.
    bool firstColumn(const char* sql, QStringList& values, QString* error) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return Fail(error, errorText());
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            values.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            return Fail(error, errorText());
        return true;
    }
    // Closes now, reporting whether everything was written.
    bool close(QString* error) {
        const int rc = sqlite3_close(m_db);
        if (rc != SQLITE_OK)
            return Fail(error, QString::fromUtf8(sqlite3_errstr(rc)));
        m_db = nullptr;
        return true;
    }
    QString errorText() const { return QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory"); }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// What a backup tells the user when it failed.
const QString TargetFailureText = QStringLiteral("确认目标位置可读写！");
const QString DiskFullText = QStringLiteral("备份位置的磁盘已满，备份没有完成，也没有留下不完整的备份文件。\n"
                                            "请腾出磁盘空间或换一个位置后再备份！");

// Which side of a file copy failed.
enum class SnapshotFault { Source, Target, DiskFull };

// A failure of a write to connection: a full disk, or the target.
SnapshotFault WriteFault(sqlite3* connection, int code) {
    return IsSqliteDiskFull(connection, code) ? SnapshotFault::DiskFull : SnapshotFault::Target;
}

// Writes one consistent state of the database in source into the new file copy.
// The pages are copied a slice at a time, all under one read transaction of the
// source, so a writer in another connection is waited for and never copied
// half-way, and progress can be shown between slices.
bool SnapshotInto(const QString& source, const QString& copy, QString* error, const CopyProgress& progress,
                  SnapshotFault* fault = nullptr) {
    auto failed = [&](SnapshotFault where, const QString& message) {
        if (fault)
            *fault = where;
        return Fail(error, message);
    };
    if (!QFileInfo(source).isFile())
        return failed(SnapshotFault::Source, QStringLiteral("%1 is not a file").arg(source));
    RawConnection from;
    RawConnection to;
    QString message;
    if (!from.open(source, SQLITE_OPEN_READONLY, &message))
        return failed(SnapshotFault::Source, message);
    if (!to.open(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &message))
        return failed(SnapshotFault::Target, message);
    QStringList ignored;
    if (!from.exec("BEGIN", &message) ||
        !from.firstColumn("select count(*) from sqlite_master", ignored, &message))
        return failed(SnapshotFault::Source, message);
    sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!backup)
        return failed(SnapshotFault::Target, to.errorText());
    constexpr int PagesPerSlice = 256;
    int stepped;
    while ((stepped = sqlite3_backup_step(backup, PagesPerSlice)) == SQLITE_OK) {
        if (progress) {
            const int total = sqlite3_backup_pagecount(backup);
            progress(total - sqlite3_backup_remaining(backup), total);
        }
    }
    if (stepped == SQLITE_DONE && progress) {
        const int total = sqlite3_backup_pagecount(backup);
        progress(total, total);
    }
    // Finishing hands a failure of the copy to its connection, errno included.
    sqlite3_backup_finish(backup);
    const SnapshotFault written = WriteFault(to.handle(), stepped);
    from.exec("COMMIT", nullptr);
    if (stepped != SQLITE_DONE) {
        const QString reason =
            QStringLiteral("%1: %2").arg(source, QString::fromUtf8(sqlite3_errstr(stepped)));
        // Reading the source fails with the source's own words; any other
        // failure lies in writing the copy.
        const int read = sqlite3_errcode(from.handle());
        return failed(read != SQLITE_OK && read != SQLITE_DONE && read != SQLITE_ROW ? SnapshotFault::Source
                                                                                     : written,
                      reason);
    }
    // The copy keeps a rollback journal, so the file alone is the whole database.
    if (!to.exec("PRAGMA journal_mode=DELETE", &message) || !to.close(&message))
        return failed(WriteFault(to.handle(), sqlite3_extended_errcode(to.handle())), message);
    return true;
}

// Puts file in the place of the database file target while holding that
// database's exclusive lock. No other connection is then half-way through a
// write, whose journal the next opener would roll back into the new file.
bool ReplaceDatabaseFile(const QString& file, const QString& target, QString* error) {
    RawConnection guard;
    if (!guard.open(target, SQLITE_OPEN_READWRITE, error) || !guard.exec("BEGIN EXCLUSIVE", error))
        return false;
    const bool replaced = RenameOver(file, target, error);
    guard.exec("ROLLBACK", nullptr);
    return replaced;
}

// Loads a backup into a server: the backup is first copied as it is (one
// consistent state of it) and checked as a file restore checks it; then its
// rows replace the server's in one transaction.
// Brings the copy of a backup to restore up to the schema version of this
// program; refuses a backup of a newer version. The message names the backup
// source, not its copy.
bool UpToDateBackup(const QString& copy, const QString& source, QString* error) {
    QString failure;
    const std::unique_ptr<DbEngine> backup = OpenSqliteEngine(copy, &failure);
    if (backup && BringSchemaUpToDate(*backup, &failure))
        return true;
    if (backup)
        failure.replace(backup->displayName(), QDir::toNativeSeparators(source));
    return Fail(error, failure);
}

bool RestoreIntoServer(DbEngine& server, const QString& source, QString* error,
                       const CopyProgress& progress) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return Fail(error, folder.errorString());
    const QString copy = folder.filePath(QStringLiteral("restore.db"));
    if (!SnapshotInto(source, copy, error, nullptr) || !IsSystemDatabase(copy, error) ||
        !UpToDateBackup(copy, source, error))
        return false;
    QString failure;
    const std::unique_ptr<DbEngine> backup = OpenSqliteEngine(copy, &failure);
    if (!backup)
        return Fail(error, failure);
    try {
        // The server keeps its own trail, and records the restore in it.
        const auto recordRestore = [&] {
            RecordAuditAct(server, AuditRestore,
                           {{QStringLiteral("file"), QDir::toNativeSeparators(source)}});
        };
        if (CopyDatabase(*backup, server, true, progress, nullptr, recordRestore) != CopyOutcome::Copied)
            return Fail(error, QStringLiteral("%1 lacks some of the tables").arg(server.displayName()));
    } catch (const EDatabaseError& e) {
        return Fail(error, e.message());
    }
    return true;
}

// The table a rebuild statement deletes from.
QString StatementTable(const QString& statement) {
    static const QRegularExpression from(QStringLiteral(R"(\bfrom\s+(\S+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(statement);
    return m.hasMatch() ? m.captured(1) : statement;
}

} // namespace

QString BackupFileFilter() {
    return QStringLiteral("Brimsoll资料备份文件(*.CBK)|*.CBK");
}

QString BackupFileSuffix() {
    return QStringLiteral("CBK");
}

QString BackupFolder(const QString& programDir) {
    return programDir + QStringLiteral("Bak");
}

QString ProposedBackupFile(const QString& programDir, const QDate& day) {
    return BackupFolder(programDir) + u'/' + day.toString(QStringLiteral("yyyyMMdd")) + u'.' +
           BackupFileSuffix();
}

QString WithBackupExtension(const QString& file) {
    if (!QFileInfo(file).suffix().isEmpty())
        return file;
    return file + u'.' + BackupFileSuffix();
}

bool IsSystemDatabase(const QString& file, QString* error) {
    if (!QFileInfo(file).isFile())
        return Fail(error, QStringLiteral("%1 is not a file").arg(file));
    RawConnection db;
    QStringList check;
    QStringList tables;
    if (!db.open(file, SQLITE_OPEN_READONLY, error) || !db.firstColumn("PRAGMA quick_check", check, error) ||
        !db.firstColumn("select name from sqlite_master where type = 'table'", tables, error))
        return false;
    if (check != QStringList{QStringLiteral("ok")})
        return Fail(error, QStringLiteral("%1 is damaged: %2").arg(file, check.join(u'\n')));
    // A backup of an older version lacks the later tables; it is brought up to date before it is restored.
    for (const QString& table : FirstVersionTableNames()) {
        if (!tables.contains(table, Qt::CaseInsensitive))
            return Fail(error, QStringLiteral("%1 has no table %2").arg(file, table));
    }
    return true;
}

// True when the engine dm is connected through keeps its database elsewhere
// than in a file (on a server): its rows are copied, not its file.
bool HeldOutsideAFile(const TDM& dm) {
    return dm.engine() && dm.engine()->databaseFile().isEmpty();
}

bool BackupDatabase(TDM& dm, const QString& target, QString* error, const CopyProgress& progress) {
    if (HeldOutsideAFile(dm)) {
        QString reason;
        CopyFailure failure;
        if (CopyIntoNewFile(*dm.engine(), target, &reason, progress, &failure))
            return true;
        if (failure.side == CopySide::Source)
            return Fail(error,
                        !failure.userMessage.isEmpty()
                            ? failure.userMessage
                            : QStringLiteral("读取数据库服务器 %1 的数据时发生错误，备份没有完成。\n%2")
                                  .arg(dm.displayName(), reason));
        return Fail(error, failure.diskFull ? DiskFullText : TargetFailureText);
    }
    const QString source = dm.databaseFile();
    if (source.isEmpty())
        return Fail(error, QStringLiteral("%1 is no database file").arg(dm.displayName()));
    dm.close();
    const QString temporary = TemporaryBeside(target);
    QString reason;
    SnapshotFault fault = SnapshotFault::Target;
    const bool copied =
        SnapshotInto(source, temporary, &reason, progress, &fault) && RenameOver(temporary, target, &reason);
    if (!copied) {
        RemoveTemporary(temporary);
        switch (fault) {
        case SnapshotFault::Source:
            Fail(error, QStringLiteral("读取数据库文件 %1 时发生错误，备份没有完成。\n%2")
                            .arg(QDir::toNativeSeparators(source), reason));
            break;
        case SnapshotFault::Target:
            Fail(error, TargetFailureText);
            break;
        case SnapshotFault::DiskFull:
            Fail(error, DiskFullText);
            break;
        }
    }
    if (!dm.reconnect())
        return Fail(error, dm.lastError());
    return copied;
}

bool RestoreDatabase(TDM& dm, const QString& source, QString* error, const CopyProgress& progress) {
    if (HeldOutsideAFile(dm))
        return RestoreIntoServer(*dm.engine(), source, error, progress);
    const QString target = dm.databaseFile();
    if (target.isEmpty())
        return Fail(error, QStringLiteral("%1 is no database file").arg(dm.displayName()));
    dm.close();
    const QString temporary = TemporaryBeside(target);
    const bool replaced = SnapshotInto(source, temporary, error, progress) &&
                          IsSystemDatabase(temporary, error) && UpToDateBackup(temporary, source, error) &&
                          ReplaceDatabaseFile(temporary, target, error);
    if (!replaced)
        RemoveTemporary(temporary);
    if (!dm.reconnect())
        return Fail(error, dm.lastError());
    return replaced;
}

QStringList RebuildStatements() {
    return {QStringLiteral("B_Delete from TFormula"),      QStringLiteral("B_Delete from TCustClass"),
            QStringLiteral("B_Delete from TEmployee"),     QStringLiteral("B_Delete from TEmpClass"),
            QStringLiteral("B_Delete from TFunc"),         QStringLiteral("Delete from TClosedPeriod"),
            QStringLiteral("Delete from TClosingHistory"), QStringLiteral("Delete from TClosingTable"),
            QStringLiteral("Delete from TClosingRun"),     QStringLiteral("Delete from TImportedBill"),
            QStringLiteral("Delete from TImportBatch"),    QStringLiteral("Delete from TBillDetail")};
}

bool ExecRebuildStatements(TCommand& command, const QStringList& entries, bool basic,
                           RebuildFailure& failure) {
    try {
        RunWriteTransaction(
            [&] {
                for (QString statement : entries) {
                    if (statement.startsWith(QStringLiteral("B_"))) {
                        if (!basic)
                            continue;
                        statement.remove(0, 2);
                    }
                    command.setCommandText(statement);
                    command.execute();
                }
                // The trail stays, and tells of the rebuild.
                RecordAuditAct(*command.dataModule().engine(), AuditRebuild,
                               {{QStringLiteral("basic"), basic}});
            },
            command.dataModule());
    } catch (const EDatabaseError& e) {
        failure = {command.commandText(), StatementTable(command.commandText()), e.message()};
        return false;
    }
    return true;
}
