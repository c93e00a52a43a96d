#pragma once
// Which database the programs open. A database text names one: a text that
// starts with postgresql:// or postgres://, or a keyword/value string such as
// "host=/run/pg dbname=acme" (it holds '='), names a PostgreSQL server; any
// other text is the path of a database file.
//
// Without configuration the programs open DB/Data.MDB beside themselves. The
// BRIMSOLL_DB environment variable, else the Connection= entry of the
// [Database] section of Brimsoll.ini beside the program, names another. A
// password never goes in Brimsoll.ini: the server's client library reads it
// from ~/.pgpass (or the file PGPASSFILE names, or pg_service.conf).

#include <QString>

bool IsServerDatabaseText(const QString& text);

// True when a server's connection text carries a password (a password keyword,
// or user:password@ in a URI).
bool CarriesPassword(const QString& text);

// message with the password the connection text carries, if any, hidden.
QString WithoutPassword(const QString& message, const QString& connection);

// The database as the user sees it, without a password: a file as a native
// path; a server as "PostgreSQL name@host" (with ":port" when one is given).
QString DatabaseDisplayName(const QString& text);
QString ServerDisplayName(const QString& database, const QString& host, const QString& port);

struct DatabaseChoice {
    QString database; // the database text to open; empty when refused
    // Why the configured database was refused, in Chinese and in English.
    QString refusal;
    QString refusalEnglish;
    bool refused() const { return !refusal.isEmpty(); }
};

// The database to open: explicitText when it is not empty (a command-line
// choice), else BRIMSOLL_DB, else Brimsoll.ini in programDir, else
// programDir + "DB/Data.MDB". A relative file named in Brimsoll.ini is taken
// from programDir. programDir ends in "/".
DatabaseChoice ChooseDatabase(const QString& programDir, const QString& explicitText = QString());
