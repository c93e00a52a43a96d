#pragma once
// What the benchmarks share: a new database file of the newest schema, and
// their command line.

#include "data/databasefile.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Creates file from db/schema.sql; false, having said why, when it cannot.
inline bool MakeBenchDatabase(const QString& file) {
    QString error;
    if (CreateDatabaseFile(file, {QStringLiteral(BRIMSOLL_SOURCE_DIR "/db/schema.sql")}, &error))
        return true;
    std::fprintf(stderr, "cannot make the database: %s\n", qPrintable(error));
    return false;
}

// A benchmark's command line: [--server CONNECTION] [rows].
struct BenchArguments {
    QString server; // empty: on a database file
    int rows = 0;
};

inline BenchArguments ReadBenchArguments(int argc, char** argv, int defaultRows) {
    BenchArguments arguments{QString(), defaultRows};
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--server" && i + 1 < argc)
            arguments.server = QString::fromLocal8Bit(argv[++i]);
        else
            arguments.rows = std::max(1, std::atoi(argv[i]));
    }
    return arguments;
}
