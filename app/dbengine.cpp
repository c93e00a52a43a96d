#include "app/dbengine.h"

#include "app/databasetext.h"

EDatabaseError::EDatabaseError(const QString& message, bool conflict)
    : std::runtime_error(message.toStdString())
    , m_conflict(conflict) {}

std::unique_ptr<DbEngine> OpenDbEngine(const QString& database, QString* error) {
    if (IsServerDatabaseText(database))
        return OpenPgEngine(database, error);
    return OpenSqliteEngine(database, error);
}
