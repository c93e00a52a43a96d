#pragma once
// The desktop dialect the statements are written in, translated for each
// engine. Quoted text, comments and anything a user typed into a quoted value
// pass through untouched.

#include <QDateTime>
#include <QString>

// For the embedded engine: date literals #yyyy-MM-dd# (optionally with a time)
// outside quoted text become text literals 'yyyy-MM-dd'. Quoted text and
// bracketed names pass unchanged.
QString AccessToSqlite(const QString& sql);

// For PostgreSQL: date literals as above; [Name] and "Name" become Name; LIKE
// becomes ILIKE, which ignores case as the embedded engine's LIKE does, and a
// backslash in its quoted pattern matches itself unless an ESCAPE clause
// follows the pattern (which then reads as on the embedded engine); IFNULL becomes COALESCE;
// '?' marks become $1, $2...; each ORDER BY key sorts NULL before every value
// as the embedded engine does.
QString AccessToPostgres(const QString& sql);

// Dates as stored on both engines: ISO text "yyyy-MM-dd HH:mm:ss".
QString DateTimeToStorage(const QDateTime& value);
QDateTime DateTimeFromStorage(const QString& text);
