/*
 * Implements the data module. Connect opens an engine for a database text, brings the schema up to
 * date and reads the session's access; the two query helpers run SQL through one shared dataset.
 * DM is cleared when the instance it points at is destroyed.
 */
#include "data/datamodule.h"

#include "data/databasetext.h"
#include "data/dataset.h"
#include "data/schemaversion.h"

TDM* DM = nullptr;

namespace {

// Who the user is; nobody with a role when the database cannot tell.
SessionAccess ReadAccess(DbEngine& engine) {
    // A database error here gives an empty user with role None instead of failing the connection.
    try {
        return ReadSessionAccess(engine);
    } catch (const EDatabaseError&) {
        return {QString(), UserRole::None};
    }
}

} // namespace

TDM::TDM()
    : m_query(std::make_unique<TDataSet>(*this)) {}

TDM::~TDM() {
    // The dataset is released before the engine it queries through.
    m_query.reset();
    m_engine.reset();
    if (DM == this)
        DM = nullptr;
}

bool TDM::Connect(const QString& dbFile) {
    close();
    m_database = dbFile;
    m_lastError.clear();
    m_schemaRefused = false;
    m_engine = OpenDbEngine(dbFile, &m_lastError);
    // A schema that cannot be brought up to date drops the engine, so isConnected() is false while
    // lastError() holds the reason.
    if (m_engine && !BringSchemaUpToDate(*m_engine, &m_lastError)) {
        m_engine.reset();
        m_schemaRefused = true;
    }
    if (m_engine)
        m_access = ReadAccess(*m_engine);
    return m_engine != nullptr;
}

bool TDM::reconnect() {
    return !m_database.isEmpty() && Connect(m_database);
}

void TDM::close() {
    m_query->close();
    m_engine.reset();
    m_access = SessionAccess();
    m_readSnapshot = false;
}

QString TDM::databaseFile() const {
    return IsServerDatabaseText(m_database) ? QString() : m_database;
}

QString TDM::displayName() const {
    return m_engine ? m_engine->displayName() : DatabaseDisplayName(m_database);
}

QString TDM::GetDataBySQL(const QString& sql, const QVariantList& values) {
    QString result;
    try {
        m_query->close();
        m_query->setCommandText(sql, values);
        m_query->open();
        if (!m_query->eof())
            result = m_query->asString(0);
    } catch (const EDatabaseError&) {
        result.clear();
    }
    return result;
}

QString TDM::GetDataBySQLToItems(const QString& sql, QStringList& items, bool clear,
                                 const QVariantList& values) {
    try {
        m_query->close();
        m_query->setCommandText(sql, values);
        m_query->open();
        // items are cleared only after the query opened, so a failing statement leaves them
        // untouched.
        if (clear)
            items.clear();
        while (!m_query->eof()) {
            const QString text = m_query->asString(0);
            if (!text.isEmpty())
                items.append(text);
            m_query->next();
        }
    } catch (const EDatabaseError&) {
    }
    return QString();
}
