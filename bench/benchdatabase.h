#pragma once
// What the benchmarks share: a new database file of the newest schema.

#include "data/databasefile.h"

#include <QString>
#include <cstdio>

// Creates file from db/schema.sql; false, having said why, when it cannot.
inline bool MakeBenchDatabase(const QString& file) {
    QString error;
    if (CreateDatabaseFile(file, {QStringLiteral(BRIMSOLL_SOURCE_DIR "/db/schema.sql")}, &error))
        return true;
    std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(error));
    return false;
}
