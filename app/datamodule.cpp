/*
 * Keeps one database connection for the program. Connect opens an engine for a file or server
 * connection text and remembers that text, so Reconnect can open it again; Close drops the engine.
 * GetDataBySQL and GetDataBySQLToItems both use the one dataset made in the constructor, so each
 * call closes whatever that dataset held before.
 */
#include "app/datamodule.h"

#include "app/databasetext.h"
#include "app/dataset.h"

// Datasets and commands made without a data module use this one. The destructor clears it only
// when it points at the object being destroyed.
TDM* DM = nullptr;

TDM::TDM()
    : m_dsQuery(std::make_unique<TDataSet>(this)) {}

TDM::~TDM() {
    m_dsQuery.reset();
    m_engine.reset();
    if (DM == this)
        DM = nullptr;
}

bool TDM::Connect(const QString& dbFile) {
    Close();
    m_database = dbFile;
    m_lastError.clear();
    m_engine = OpenDbEngine(dbFile, &m_lastError);
    return m_engine != nullptr;
}

bool TDM::Reconnect() {
    // With no connection text remembered, nothing is opened and the result is false.
    return !m_database.isEmpty() && Connect(m_database);
}

void TDM::Close() {
    m_dsQuery->close();
    m_engine.reset();
    m_readSnapshot = false;
}

QString TDM::DatabaseFile() const {
    return IsServerDatabaseText(m_database) ? QString() : m_database;
}

QString TDM::DisplayName() const {
    return m_engine ? m_engine->displayName() : DatabaseDisplayName(m_database);
}

QString TDM::GetDataBySQL(const QString& sql) {
    QString result;
    try {
        m_dsQuery->close();
        m_dsQuery->setCommandText(sql);
        m_dsQuery->open();
        if (!m_dsQuery->eof())
            result = m_dsQuery->asString(0);
    } catch (const EDatabaseError&) {
        result.clear();
    }
    return result;
}

QString TDM::GetDataBySQLToItems(const QString& sql, QStringList& items, bool clear) {
    try {
        m_dsQuery->close();
        m_dsQuery->setCommandText(sql);
        m_dsQuery->open();
        if (clear)
            items.clear();
        while (!m_dsQuery->eof()) {
            const QString text = m_dsQuery->asString(0);
            if (!text.isEmpty())
                items.append(text);
            m_dsQuery->next();
        }
    } catch (const EDatabaseError&) {
    }
    return QString();
}
