#pragma once
// The schema versions of a database. A database records its version in the
// table TSchema (one row, an integer column Version); a database with the
// seven tables and no TSchema is version 1. Each later version is one
// numbered step of statements in the desktop dialect, which every engine
// translates; where the engines need different statements (tables with their
// engine's column types, triggers), the step runs the part of the engine's own
// schema file that its version marks: from the line "-- Version N:" up to the
// next such line or the end. db/schema.sql and db/schema-postgresql.sql always
// make the newest version.

#include "data/dbengine.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One step: what it runs to bring a database of version - 1 to version.
struct SchemaStep {
    int version = 0;
    QString purpose; // what the step does, for messages (in Chinese)
    QStringList statements;
    // Then runs the part of the engine's schema script marked with version.
    bool fromSchemaScript = false;
};

// The part of a schema script marked "-- Version N:" for version, up to the
// next such mark or the end; empty when the script has no such mark.
QString SchemaScriptPart(const QString& script, int version);

// The steps of this program, in order: their last version is the newest.
const QVector<SchemaStep>& SchemaSteps();
int NewestSchemaVersion();

// The version of a database: TSchema's Version, 1 when it has the seven tables
// and no TSchema, 0 when it lacks any of the seven tables (no schema to bring
// up to date). Throws EDatabaseError.
int ReadSchemaVersion(DbEngine& db);

// Runs the steps a database of an older version misses, in one write
// transaction, and records the newest version. True when the database is up
// to date (or has no schema, which is left alone). False, the database left
// as it was, with a message for the user in error, when it is of a newer
// version than steps know (it is not touched), or when a step failed (the
// message names the step and why).
bool BringSchemaUpToDate(DbEngine& db, QString* error);
bool BringSchemaUpToDate(DbEngine& db, const QVector<SchemaStep>& steps, QString* error);

// Reads the version only, writing nothing: false with the same message as
// BringSchemaUpToDate when the database is newer than this program knows.
bool CheckSchemaNotNewer(DbEngine& db, QString* error);
