/*
 * Works out a database's schema version and brings an older schema forward. ReadVersion infers the
 * version from which tables exist and from TSchema's single row. CheckSchemaNotNewer only reads
 * that version. BringSchemaUpToDate reads it once outside any transaction, then again inside a
 * write transaction, runs every step above it in vector order (its statements, then its marked
 * part of the engine's schema script) and records the newest version before committing. On any
 * failure the transaction is rolled back, so the database keeps its old version.
 */
#include "data/schemaversion.h"

#include "data/tablecolumns.h"

#include <QSet>

// Order matters: the newest version is taken from the last entry, and the steps run in this order.
// Step 2 creates TSchema and sets it to 2; steps 3 to 5 run only their marked script parts.
const QVector<SchemaStep>& SchemaSteps() {
    static const QVector<SchemaStep> steps{
        {2,
         QStringLiteral("记录表结构版本"),
         {QStringLiteral("Create Table TSchema (Version INTEGER NOT NULL)"),
          QStringLiteral("Insert Into TSchema (Version) Values (2)")}},
        {3, QStringLiteral("记录已结账的期间及结账时的统计表"), {}, true},
        {4, QStringLiteral("记录导入费用的批次"), {}, true},
        {5, QStringLiteral("设立角色并记录每一次数据修改"), {}, true},
    };
    return steps;
}

// For version 3 the mark is "\n-- Version 3:". The part starts just after that newline and runs
// through the newline before the next "\n-- Version " mark. A mark on the script's first line,
// with no newline before it, is never found.
QString SchemaScriptPart(const QString& script, int version) {
    const QString mark = QStringLiteral("\n-- Version %1:").arg(version);
    const qsizetype start = script.indexOf(mark);
    if (start < 0)
        return QString();
    // Searching from past the mark keeps the mark itself from matching as the next one.
    const qsizetype end = script.indexOf(QStringLiteral("\n-- Version "), start + mark.size());
    return script.mid(start + 1, end < 0 ? -1 : end - start);
}

int NewestSchemaVersion() {
    return SchemaSteps().last().version;
}

namespace {

// Both sides are folded to lower case, so a table counts whatever case the engine reports its name
// in.
int ReadVersion(DbEngine& db) {
    QSet<QString> tables;
    for (const QString& table : db.tableNames())
        tables.insert(table.toLower());
    for (const QString& table : FirstVersionTableNames())
        if (!tables.contains(table.toLower()))
            return 0;
    if (!tables.contains(QStringLiteral("tschema")))
        return 1;
    const DbRows rows = db.query(QStringLiteral("Select Version from TSchema"));
    // Zero rows, several rows or a NULL Version all throw rather than yield a guessed version.
    if (rows.rows.size() != 1 || !rows.rows[0].value(0).isValid())
        throw EDatabaseError(
            QStringLiteral("表 TSchema 应当恰有一行表结构版本，却有 %1 行").arg(rows.rows.size()));
    return rows.rows[0].value(0).toInt();
}

QString TooNewText(const DbEngine& db, int version, int newest) {
    return QStringLiteral("数据库 %1 的表结构版本是 %2，本程序只能使用到版本 %3 的数据库。\n"
                          "请先把程序更新到最新版本，再打开这个数据库。")
        .arg(db.displayName())
        .arg(version)
        .arg(newest);
}

QString UnreadableText(const DbEngine& db, const QString& reason) {
    return QStringLiteral("无法读取数据库 %1 的表结构版本：%2").arg(db.displayName(), reason);
}

// error may be null, in which case the message is dropped.
void Set(QString* error, const QString& text) {
    if (error)
        *error = text;
}

} // namespace

int ReadSchemaVersion(DbEngine& db) {
    return ReadVersion(db);
}

bool CheckSchemaNotNewer(DbEngine& db, QString* error) {
    try {
        const int version = ReadVersion(db);
        if (version > NewestSchemaVersion()) {
            Set(error, TooNewText(db, version, NewestSchemaVersion()));
            return false;
        }
    } catch (const EDatabaseError& e) {
        Set(error, UnreadableText(db, e.message()));
        return false;
    }
    return true;
}

bool BringSchemaUpToDate(DbEngine& db, QString* error) {
    return BringSchemaUpToDate(db, SchemaSteps(), error);
}

bool BringSchemaUpToDate(DbEngine& db, const QVector<SchemaStep>& steps, QString* error) {
    // With no steps, newest is 1, so only a version-1 database counts as current.
    const int newest = steps.isEmpty() ? 1 : steps.last().version;
    int version = 0;
    try {
        // Most databases are up to date: they are only read.
        version = ReadVersion(db);
    } catch (const EDatabaseError& e) {
        Set(error, UnreadableText(db, e.message()));
        return false;
    }
    // A database lacking the first-version tables (version 0) is left untouched and reported as up
    // to date.
    if (version == 0 || version == newest)
        return true;
    if (version > newest) {
        Set(error, TooNewText(db, version, newest));
        return false;
    }
    const int from = version;
    const SchemaStep* running = nullptr;
    try {
        db.beginWriteTransaction();
        // Another program may have brought it up to date meanwhile.
        version = ReadVersion(db);
        // The version read inside the transaction may exceed newest if a newer program wrote it
        // meanwhile.
        if (version > newest) {
            db.rollback();
            Set(error, TooNewText(db, version, newest));
            return false;
        }
        for (const SchemaStep& step : steps) {
            // Steps at or below the version read inside the transaction are skipped: a database at
            // 3 with newest 5 runs steps 4 and 5 only.
            if (step.version <= version)
                continue;
            // running names the step for the failure message. It is cleared after the loop, so a
            // failure in the version update or the commit gets the message without a step.
            running = &step;
            for (const QString& statement : step.statements)
                db.execute(statement);
            if (step.fromSchemaScript) {
                const QString part = SchemaScriptPart(db.schemaScript(), step.version);
                if (part.isEmpty())
                    throw EDatabaseError(
                        QStringLiteral("the schema script has no part for version %1").arg(step.version));
                db.executeNativeScript(part);
            }
        }
        running = nullptr;
        // version equals newest here only when another program finished first; then nothing ran
        // and nothing is written.
        if (version < newest)
            db.execute(QStringLiteral("Update TSchema Set Version = ?"), {newest});
        db.commit();
        return true;
    } catch (const EDatabaseError& e) {
        // A failing rollback is swallowed so that the step's own error is the one reported.
        if (db.inTransaction()) {
            try {
                db.rollback();
            } catch (const EDatabaseError&) {
                // A lost connection has ended the transaction already.
            }
        }
        {
            // Another program may have brought it up to date first: then its
            // steps clashed with this one's.
            try {
                if (ReadVersion(db) == newest)
                    return true;
            } catch (const EDatabaseError&) {
            }
        }
        if (running)
            Set(error, QStringLiteral("无法把数据库 %1 的表结构从版本 %2 更新到版本 %3，数据库没有改动。\n"
                                      "第 %4 步（%5）失败：%6")
                           .arg(db.displayName())
                           .arg(from)
                           .arg(newest)
                           .arg(running->version)
                           .arg(running->purpose, e.message()));
        else
            Set(error, QStringLiteral("无法把数据库 %1 的表结构从版本 %2 更新到版本 %3，数据库没有改动：%4")
                           .arg(db.displayName())
                           .arg(from)
                           .arg(newest)
                           .arg(e.message()));
        return false;
    }
}
