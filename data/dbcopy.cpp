#include "data/dbcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <utility>

namespace {

bool Fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// Holds one read transaction on the source for the whole copy, so every table
// is read as of one moment while others go on writing.
class Snapshot {
public:
    explicit Snapshot(DbEngine& db)
        : m_db(db) {
        db.beginReadTransaction();
    }
    ~Snapshot() {
        try {
            m_db.rollback();
        } catch (const EDatabaseError&) {
            // Nothing was written; a lost connection ends the transaction anyway.
        }
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

private:
    DbEngine& m_db;
};

// Runs a transaction on the target that is rolled back unless committed.
class Transaction {
public:
    explicit Transaction(DbEngine& db)
        : m_db(db) {
        db.beginTransaction();
    }
    ~Transaction() { rollback(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        m_db.commit();
        m_open = false;
    }
    void rollback() {
        if (!std::exchange(m_open, false))
            return;
        try {
            m_db.rollback();
        } catch (const EDatabaseError&) {
            // The server ends the transaction with a lost connection.
        }
    }

private:
    DbEngine& m_db;
    bool m_open = true;
};

// The tables a database holds, as their names compare without case.
QSet<QString> TablesOf(DbEngine& db) {
    QSet<QString> names;
    for (const QString& table : db.tableNames())
        names.insert(table.toLower());
    return names;
}

// Deletes every row of the system's tables, those created later first;
// positions go last, as they cannot be deleted while employees or formulas
// name them.
// The audit trail is never deleted: a copy over a database keeps its trail.
const QString AuditTable = QStringLiteral("TAudit");

void DeleteAllRows(DbEngine& db) {
    QStringList tables = SystemTableNames();
    tables.removeOne(AuditTable);
    std::reverse(tables.begin(), tables.end());
    tables.move(tables.indexOf(QStringLiteral("TFunc")), tables.size() - 1);
    for (const QString& table : tables)
        db.execute(QStringLiteral("Delete from %1").arg(table));
}

// Tells which database a failure of a copy came from: the first to fail is
// named; a failure nobody claimed is the target's.
class FailureSide {
public:
    explicit FailureSide(CopySide* side)
        : m_side(side) {
        if (m_side)
            *m_side = CopySide::Target;
    }
    // Runs work that reads the source; its failure is the source's, unless
    // a write to the target within it failed first.
    template <class Work> auto fromSource(Work&& work) -> decltype(work()) {
        try {
            return work();
        } catch (const EDatabaseError&) {
            claim(CopySide::Source);
            throw;
        }
    }
    template <class Work> auto toTarget(Work&& work) -> decltype(work()) {
        try {
            return work();
        } catch (const EDatabaseError&) {
            claim(CopySide::Target);
            throw;
        }
    }

private:
    void claim(CopySide side) {
        if (m_side && !m_claimed)
            *m_side = side;
        m_claimed = true;
    }
    CopySide* m_side;
    bool m_claimed = false;
};

// How many rows are copied between two reports of progress.
constexpr int RowsPerReport = 1000;

// Copies the rows of one table through the target's bulk writer.
void CopyTable(DbEngine& source, DbEngine& target, const QString& table,
               const std::function<void(int)>& copied, FailureSide& side) {
    const QStringList columns = side.fromSource(
        [&] { return source.query(QStringLiteral("Select * from %1 where 1=0").arg(table)).fields; });
    if (columns.isEmpty())
        return;
    const std::unique_ptr<BulkWriter> writer =
        side.toTarget([&] { return target.bulkWriter(table, columns); });
    int pending = 0;
    const bool hasId = columns.contains(QStringLiteral("ID"), Qt::CaseInsensitive);
    side.fromSource([&] {
        source.stream(QStringLiteral("Select %1 from %2%3")
                          .arg(columns.join(u','), table, hasId ? QStringLiteral(" order by ID") : QString()),
                      [&](const DbRow& row) {
                          side.toTarget([&] { writer->add(row); });
                          if (++pending == RowsPerReport) {
                              copied(pending);
                              pending = 0;
                          }
                      });
    });
    side.toTarget([&] { writer->finish(); });
    copied(pending);
    if (hasId)
        target.afterRowsCopied(table);
}

// The tables of the schema that have an ID column, and so an ID counter.
QStringList TablesWithIds() {
    QStringList tables;
    for (const SchemaTable& table : SchemaTables()) {
        for (const TableColumn& column : table.columns) {
            if (column.name == QStringLiteral("ID"))
                tables.append(table.name);
        }
    }
    return tables;
}

} // namespace

QVector<TableState> ReadTableStates(DbEngine& db) {
    const QSet<QString> present = TablesOf(db);
    QVector<TableState> states;
    for (const QString& table : SystemTableNames()) {
        TableState state{table, present.contains(table.toLower()), 0};
        if (state.present) {
            const DbRows count = db.query(QStringLiteral("Select Count(*) from %1").arg(table));
            state.rows = count.rows.value(0).value(0).toLongLong();
        }
        states.append(state);
    }
    return states;
}

SchemaPresence Presence(const QVector<TableState>& tables) {
    const auto present =
        std::count_if(tables.begin(), tables.end(), [](const TableState& t) { return t.present; });
    if (present == 0)
        return SchemaPresence::Absent;
    return present == tables.size() ? SchemaPresence::Complete : SchemaPresence::Incomplete;
}

bool HoldsData(const QVector<TableState>& tables) {
    return std::any_of(tables.begin(), tables.end(), [](const TableState& t) {
        return t.rows > 0 && t.table != QStringLiteral("TPara") && t.table != AuditTable;
    });
}

bool CreateSchema(DbEngine& db) {
    Transaction transaction(db);
    if (Presence(ReadTableStates(db)) != SchemaPresence::Absent)
        return false;
    db.executeNativeScript(db.schemaScript());
    transaction.commit();
    return true;
}

CopyOutcome CopyDatabase(DbEngine& source, DbEngine& target, bool replace, const CopyProgress& progress,
                         CopySide* failed, const std::function<void()>& beforeCommit) {
    FailureSide side(failed);
    const Snapshot snapshot = side.fromSource([&] { return Snapshot(source); });
    const QVector<TableState> from = side.fromSource([&] { return ReadTableStates(source); });
    qint64 total = 0;
    for (const TableState& table : from) {
        // A source of an older version lacks the tables later versions added: they are copied empty.
        if (!table.present && TableSince(table.table) == 1)
            side.fromSource(
                [&] { throw EDatabaseError(QStringLiteral("the source has no table %1").arg(table.table)); });
        total += table.rows;
    }
    Transaction transaction(target);
    const QVector<TableState> to = ReadTableStates(target);
    switch (Presence(to)) {
    case SchemaPresence::Absent:
        target.executeNativeScript(target.schemaScript());
        break;
    case SchemaPresence::Incomplete:
        return CopyOutcome::TargetSchemaIncomplete;
    case SchemaPresence::Complete:
        if (HoldsData(to) && !replace)
            return CopyOutcome::TargetHoldsData;
        break;
    }
    // A failed copy puts the counters back; those the schema created in this
    // transaction go with it.
    const IdCounters counters =
        Presence(to) == SchemaPresence::Complete ? target.readIdCounters(TablesWithIds()) : IdCounters();
    qint64 done = 0;
    const int scale =
        total > std::numeric_limits<int>::max() ? int(total / std::numeric_limits<int>::max()) + 1 : 1;
    auto copied = [&](int rows) {
        done += rows;
        if (progress)
            progress(int(done / scale), int(total / scale));
    };
    // A target with a trail of its own keeps it rather than take the source's.
    const bool keepTrail = std::any_of(
        to.begin(), to.end(), [](const TableState& t) { return t.table == AuditTable && t.rows > 0; });
    try {
        target.setCopyingRows(true);
        // The schema's own parameter row, or the target's data, makes way for the source's rows.
        DeleteAllRows(target);
        for (const TableState& table : from) {
            if (table.present && !(keepTrail && table.table == AuditTable))
                CopyTable(source, target, table.table, copied, side);
        }
        target.setCopyingRows(false);
        if (beforeCommit)
            beforeCommit();
        transaction.commit();
    } catch (const EDatabaseError&) {
        transaction.rollback();
        target.restoreIdCounters(counters);
        throw;
    }
    if (progress)
        progress(int(total / scale), int(total / scale));
    return CopyOutcome::Copied;
}

QString TemporaryBeside(const QString& file) {
    return QStringLiteral("%1.%2.part")
        .arg(file)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
}

void RemoveTemporary(const QString& file) {
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
}

QStringList RemoveLeftoverTemporaries(const QString& file) {
    const QFileInfo info(file);
    const QRegularExpression temporary(u'^' + QRegularExpression::escape(info.fileName()) +
                                       QStringLiteral(R"(\.[0-9a-f]{8}\.part$)"));
    QStringList removed;
    const QDir folder = info.absoluteDir();
    for (const QString& name : folder.entryList({info.fileName() + QStringLiteral(".*.part")}, QDir::Files)) {
        if (!temporary.match(name).hasMatch())
            continue;
        const QString path = folder.filePath(name);
        // A copy still writing the file holds its lock: that file stays.
        sqlite3* db = nullptr;
        bool inUse = false;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK) {
            const int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE; ROLLBACK", nullptr, nullptr, nullptr);
            inUse = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
        }
        sqlite3_close(db);
        if (inUse)
            continue;
        RemoveTemporary(path);
        if (!QFileInfo::exists(path))
            removed.append(path);
    }
    return removed;
}

bool RenameOver(const QString& file, const QString& target, QString* error) {
    if (QFileInfo::exists(target))
        QFile::setPermissions(file, QFile::permissions(target));
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) != 0)
        return Fail(error, QStringLiteral("cannot replace %1").arg(target));
    return true;
}

namespace {

// Writes a new database file through fill: beside file first, renamed over it
// once fill has ended without an error.
bool WriteNewFile(const QString& file, const std::function<void(DbEngine&)>& fill, QString* error) {
    const QString temporary = TemporaryBeside(file);
    {
        // An empty file is an empty database.
        QFile empty(temporary);
        if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return Fail(error, QStringLiteral("cannot write %1: %2").arg(temporary, empty.errorString()));
    }
    QString failure;
    {
        const std::unique_ptr<DbEngine> target = OpenSqliteEngine(temporary, &failure);
        if (target) {
            try {
                fill(*target);
            } catch (const EDatabaseError& e) {
                failure = e.message();
            }
        }
    }
    if (failure.isEmpty())
        RenameOver(temporary, file, &failure);
    if (!failure.isEmpty()) {
        RemoveTemporary(temporary);
        return Fail(error, failure);
    }
    return true;
}

} // namespace

bool CopyIntoNewFile(DbEngine& source, const QString& file, QString* error, const CopyProgress& progress,
                     CopyFailure* failure) {
    CopyFailure why;
    const bool written = WriteNewFile(
        file,
        [&](DbEngine& target) {
            try {
                CopyDatabase(source, target, false, progress, &why.side);
            } catch (const EDatabaseError& e) {
                why.diskFull = dynamic_cast<const EDiskFull*>(&e) != nullptr;
                if (dynamic_cast<const EUserMessage*>(&e))
                    why.userMessage = e.message();
                throw;
            }
        },
        error);
    if (failure)
        *failure = why;
    return written;
}

bool CreateSchemaFile(const QString& file, QString* error) {
    return WriteNewFile(
        file, [](DbEngine& target) { CreateSchema(target); }, error);
}
