#pragma once
// The data module: the one connection of the program to its database (the
// embedded file or a server, see databasetext.h) and two helpers that read the
// first column of a query.

#include "data/dbengine.h"
#include "data/roles.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class TDataSet;

class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Opens the database a database text names: a file or a server's
    // connection text. A file is never created: the connection fails when it
    // is missing or is not a database; another process may use the same file
    // at the same time (a busy connection waits instead of failing). A
    // database of an older schema version is brought up to date first; one of
    // a newer version than this program knows is refused (schemaRefused()).
    bool Connect(const QString& dbFile);
    // Opens the database given to the last Connect again (after backup and restore).
    bool reconnect();
    void close();
    bool isConnected() const { return m_engine != nullptr; }
    // The file of the embedded engine; empty for a server.
    QString databaseFile() const;
    // The database as the user sees it (the file, or the server's database), without a password.
    QString displayName() const;
    // Why the last Connect failed (the engine's or the server's message).
    QString lastError() const { return m_lastError; }
    // True when the last Connect opened the database but could not bring its
    // schema up to date (a newer version, a failed step): lastError() is then
    // a message for the user.
    bool schemaRefused() const { return m_schemaRefused; }

    // First column of the first row as text; empty for NULL, no row or any
    // error. values: bound to the statement's '?' marks in order.
    QString GetDataBySQL(const QString& sql, const QVariantList& values = {});
    // Adds the non-empty first-column texts of every row to items (cleared first
    // when clear is set and the query opened); errors are swallowed. Returns "".
    QString GetDataBySQLToItems(const QString& sql, QStringList& items, bool clear,
                                const QVariantList& values = {});

    // The user of the connection and the role the database grants the user,
    // read when the connection opens. On a server whose cluster lacks the
    // roles, a user other than the database's owner or a superuser has none
    // (and may only read); the connection stays open.
    const SessionAccess& access() const { return m_access; }

    // The engine of the open connection; null while none is open.
    DbEngine* engine() const { return m_engine.get(); }

    // True while a read snapshot (TReadSnapshot) holds the connection's transaction.
    bool inReadSnapshot() const { return m_readSnapshot; }

private:
    friend class TReadSnapshot;
    bool m_readSnapshot = false;
    std::unique_ptr<DbEngine> m_engine;
    SessionAccess m_access;
    QString m_database;
    QString m_lastError;
    bool m_schemaRefused = false;
    // The dataset of GetDataBySQL and GetDataBySQLToItems.
    std::unique_ptr<TDataSet> m_query;
};

// The program's data module (set at start-up; tests point it at theirs). The
// windows pass it to what they call; nothing below them looks it up.
extern TDM* DM;
