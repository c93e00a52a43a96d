#pragma once
// The audit trail (TAudit): the database's triggers record every insert,
// change and delete of the seven tables and of the closed periods; the
// programs add a row of their own for an act on the whole database.

#include "data/dbengine.h"

#include <QJsonObject>
#include <QString>

// The acts the programs record.
inline const QString AuditRebuild = QStringLiteral("rebuild");
inline const QString AuditRestore = QStringLiteral("restore");

// Records act by the user of db's session, detail (what it was done with) as
// its values after, in the open transaction. On a server only an admin may
// (EPermissionDenied otherwise). Throws EDatabaseError.
void RecordAuditAct(DbEngine& db, const QString& act, const QJsonObject& detail);
