/*
 * Builds a new SQLite database by running SQL scripts in order against a temporary file named file
 * + ".new", then renaming it to file. While the scripts after the first run, TAuditUser's Copying
 * flag is 1; it is reset to 0 at the end whatever the outcome. On any failure the temporary file
 * is removed and the reason goes through Fail.
 */
#include "data/databasefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

// Stores message only when the caller passed error; always returns false so callers can return it
// directly.
bool Fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

} // namespace

bool CreateDatabaseFile(const QString& file, const QStringList& scriptFiles, QString* error) {
    if (QFileInfo::exists(file))
        return Fail(error, QStringLiteral("%1 already exists").arg(file));
    // Any file already at the temporary name is removed, so the scripts start on an empty
    // database.
    const QString temporary = file + QStringLiteral(".new");
    QFile::remove(temporary);
    QDir().mkpath(QFileInfo(file).absolutePath());

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(temporary).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // db can be null when SQLite could not allocate a handle; otherwise its message is read
        // before closing.
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return Fail(error, message);
    }
    QString failure;
    // The rows the scripts after the schema load are where the database
    // starts, nobody's act: the audit trail leaves them out.
    const auto recordWrites = [db](bool record) {
        sqlite3_exec(db, record ? "Update TAuditUser Set Copying = 0" : "Update TAuditUser Set Copying = 1", nullptr,
                     nullptr, nullptr);
    };
    for (qsizetype i = 0; i < scriptFiles.size(); ++i) {
        const QString& script = scriptFiles[i];
        // The second script is the first after the schema, so Copying becomes 1 before it runs;
        // with a single script this never happens.
        if (i == 1)
            recordWrites(false);
        QFile source(script);
        if (!source.open(QIODevice::ReadOnly)) {
            failure = QStringLiteral("cannot read %1").arg(script);
            break;
        }
        char* message = nullptr;
        if (sqlite3_exec(db, source.readAll().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            failure = QStringLiteral("%1: %2").arg(script, QString::fromUtf8(message));
            sqlite3_free(message);
            break;
        }
    }
    recordWrites(true);
    sqlite3_close(db);
    // The rename runs only after close and only when every script succeeded; QFile::rename does
    // not replace an existing file.
    if (failure.isEmpty() && !QFile::rename(temporary, file))
        failure = QStringLiteral("cannot create %1").arg(file);
    if (!failure.isEmpty()) {
        QFile::remove(temporary);
        return Fail(error, failure);
    }
    return true;
}
