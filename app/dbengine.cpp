#include "app/dbengine.h"

#include "app/databasetext.h"

EDatabaseError::EDatabaseError(const QString& message, bool conflict)
    : std::runtime_error(message.toStdString())
    , m_conflict(conflict) {}

// A null text, byte array or date binds as NULL, as an invalid value does.
bool IsNullValue(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    default:
        return false;
    }
}

std::unique_ptr<DbEngine> OpenDbEngine(const QString& database, QString* error) {
    if (IsServerDatabaseText(database))
        return OpenPgEngine(database, error);
    return OpenSqliteEngine(database, error);
}
