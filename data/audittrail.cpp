/*
 * Writes one row to the audit trail for an act on the whole database. The detail is stored as
 * compact JSON. A server connection goes through the server's own function; a file connection
 * inserts the row directly.
 */
#include "data/audittrail.h"

#include "data/roles.h"

#include <QDateTime>
#include <QJsonDocument>

void RecordAuditAct(DbEngine& db, const QString& act, const QJsonObject& detail) {
    const QString values = QString::fromUtf8(QJsonDocument(detail).toJson(QJsonDocument::Compact));
    // An empty database file means the connection is to a server.
    if (db.databaseFile().isEmpty()) {
        // The server names the login; only its function writes the trail.
        db.query(QStringLiteral("select AuditAct(?, ?)"), {act, values});
        return;
    }
    // The table name is empty because the act covers the whole database; the local time and the
    // user name of the operating system stand for the server's login.
    db.execute(QStringLiteral("Insert into TAudit (ActedAt, ActedBy, TableName, Action, ValuesAfter) "
                              "Values (?, ?, '', ?, ?)"),
               {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), OsUserName(),
                act, values});
}
