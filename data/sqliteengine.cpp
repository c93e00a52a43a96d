// The embedded engine: one SQLite database file.

#include "data/dbengine.h"
#include "data/roles.h"
#include "data/sqldialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <memory>
#include <sqlite3.h>
#include <unordered_map>

namespace {

// The failure code of db's last call as an error: another connection's lock
// held past the wait, a full disk, or the engine's words.
[[noreturn]] void ThrowFailure(sqlite3* db, int code, const QString& text, bool conflict = false) {
    if ((code & 0xff) == SQLITE_BUSY)
        throw EDatabaseBusy();
    if (IsSqliteDiskFull(db, code))
        throw EDiskFull(text);
    // The closed-period triggers name the period through json_extract's
    // complaint about a path (see db/schema.sql): their refusal is the path.
    const QString refusal = EPeriodClosed::refusalIn(text);
    if (!refusal.isEmpty())
        throw EPeriodClosed(refusal);
    throw EDatabaseError(text, conflict);
}

// The collation every connection has that orders text by pinyin.
constexpr const char* PinyinCollation = "PINYIN";

int ComparePinyin(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return PinyinCollator().compare(QString::fromUtf8(static_cast<const char*>(a), lengthA),
                                    QString::fromUtf8(static_cast<const char*>(b), lengthB));
}

// How long a statement waits for another connection's write before failing.
constexpr int BusyTimeoutMs = 10000;

class Statement final : public DbRow {
public:
    Statement(sqlite3* db, const QString& sql)
        : m_db(db) {
        const QByteArray text = AccessToSqlite(sql).toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_statement, &tail) != SQLITE_OK)
            throwError();
        if (!m_statement)
            throw EDatabaseError(QStringLiteral("the command text holds no statement"));
        if (!QByteArray(tail).trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("unable to execute multiple statements at a time"));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const QVariantList& values) {
        if (values.size() != sqlite3_bind_parameter_count(m_statement))
            throw EDatabaseError(QStringLiteral("the statement takes %1 values, %2 given")
                                     .arg(sqlite3_bind_parameter_count(m_statement))
                                     .arg(values.size()));
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            int rc;
            if (IsNullValue(v)) {
                rc = sqlite3_bind_null(m_statement, i + 1);
            } else {
                switch (v.typeId()) {
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                    rc = sqlite3_bind_int64(m_statement, i + 1, v.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(m_statement, i + 1, v.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    const QByteArray bytes = v.toByteArray();
                    rc = sqlite3_bind_blob(m_statement, i + 1, bytes.constData(), int(bytes.size()),
                                           SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    const QByteArray text = v.toString().toUtf8();
                    rc = sqlite3_bind_text(m_statement, i + 1, text.constData(), int(text.size()),
                                           SQLITE_TRANSIENT);
                    break;
                }
                }
            }
            if (rc != SQLITE_OK)
                throw EDatabaseError(errorText());
        }
    }

    // The raw statement, to bind values to its marks (counted from 1).
    sqlite3_stmt* handle() const { return m_statement; }

    // Runs the statement once more, its values bound anew.
    void rerun() {
        while (step()) {
        }
        if (sqlite3_reset(m_statement) != SQLITE_OK)
            throwError();
    }

    // The next row; false after the last one.
    bool step() {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throwError();
        return false;
    }

    QStringList fields() const {
        QStringList names;
        for (int c = 0; c < columnCount(); ++c)
            names.append(QString::fromUtf8(sqlite3_column_name(m_statement, c)));
        return names;
    }

    QVariant value(int c) const {
        switch (sqlite3_column_type(m_statement, c)) {
        case SQLITE_INTEGER:
            return qlonglong(sqlite3_column_int64(m_statement, c));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_statement, c);
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, c)),
                              sqlite3_column_bytes(m_statement, c));
        default: {
            const QByteArrayView bytes = text(c);
            return QString::fromUtf8(bytes.data(), bytes.size());
        }
        }
    }

    int columnCount() const override { return sqlite3_column_count(m_statement); }
    bool isNull(int c) const override { return sqlite3_column_type(m_statement, c) == SQLITE_NULL; }
    QByteArrayView text(int c) const override {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, c));
        return data ? QByteArrayView(data, sqlite3_column_bytes(m_statement, c)) : QByteArrayView();
    }
    double number(int c) const override { return sqlite3_column_double(m_statement, c); }

private:
    // A duplicate key is a conflict with another connection's insert.
    [[noreturn]] void throwError() const {
        const int code = sqlite3_extended_errcode(m_db);
        ThrowFailure(m_db, code, errorText(),
                     code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    QString errorText() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// Loads rows through one insert prepared once and run for every row, in the
// transaction open on the file.
class SqliteBulkWriter final : public BulkWriter {
public:
    SqliteBulkWriter(sqlite3* db, const QString& table, const QStringList& columns)
        : BulkWriter(table, columns)
        , m_insert(db, QStringLiteral("Insert into %1 (%2) Values (%3)")
                           .arg(table, columns.join(u','),
                                QStringList(columns.size(), QStringLiteral("?")).join(u','))) {}
    void finish() override {}

protected:
    void putNull() override { check(sqlite3_bind_null(m_insert.handle(), ++m_field)); }
    void putInteger(qint64 value) override { check(sqlite3_bind_int64(m_insert.handle(), ++m_field, value)); }
    void putReal(double value) override { check(sqlite3_bind_double(m_insert.handle(), ++m_field, value)); }
    // The row's text lives until the row is written, within add(); an empty
    // text is bound as one, never as NULL.
    void putText(QByteArrayView text) override {
        check(sqlite3_bind_text(m_insert.handle(), ++m_field, text.isEmpty() ? "" : text.data(),
                                int(text.size()), SQLITE_STATIC));
    }
    void endRow() override {
        m_field = 0;
        m_insert.rerun();
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            throw EDatabaseError(QString::fromUtf8(sqlite3_errstr(rc)));
    }

    Statement m_insert;
    int m_field = 0;
};

class SqliteEngine final : public DbEngine {
public:
    SqliteEngine(sqlite3* db, const QString& file)
        : m_db(db)
        , m_file(file) {}
    ~SqliteEngine() override {
        m_prepared.clear(); // finalized before the connection closes
        m_naming.reset();
        sqlite3_close_v2(m_db);
    }

    bool connectionLost() const override { return false; }
    QString displayName() const override { return QDir::toNativeSeparators(m_file); }
    QString databaseFile() const override { return m_file; }
    QString schemaScript() const override { return SchemaFileText(QStringLiteral("schema.sql")); }
    QString translate(const QString& sql) const override { return AccessToSqlite(sql); }
    QStringList tableNames() override {
        return FirstColumn(query(QStringLiteral("Select name from sqlite_master where type = 'table'"), {}));
    }

    DbRows query(const QString& sql, const QVariantList& values) override {
        Statement statement(m_db, sql);
        statement.bind(values);
        DbRows result;
        result.fields = statement.fields();
        const int columns = statement.columnCount();
        while (statement.step()) {
            QVector<QVariant> row(columns);
            for (int c = 0; c < columns; ++c)
                row[c] = statement.value(c);
            result.rows.append(std::move(row));
        }
        return result;
    }

    void stream(const QString& sql, const DbRowHandler& handler) override {
        Statement statement(m_db, sql);
        while (statement.step())
            handler(statement);
    }

    qint64 execute(const QString& sql, const QVariantList& values, qint64* insertedId) override {
        Statement& statement = prepared(sql);
        if (!sqlite3_stmt_readonly(statement.handle())) {
            if (sqlite3_get_autocommit(m_db)) {
                // A write on its own runs in a transaction of its own, which
                // names the user to the audit trail.
                beginWriteTransaction();
                qint64 changes = 0;
                try {
                    changes = run(statement, values, insertedId);
                    commit();
                } catch (const EDatabaseError&) {
                    if (!sqlite3_get_autocommit(m_db))
                        rollback();
                    throw;
                }
                return changes;
            }
            nameUser();
        }
        return run(statement, values, insertedId);
    }

    void executeScript(const QString& script) override { executeNativeScript(AccessToSqlite(script)); }

    void executeNativeScript(const QString& script) override {
        char* message = nullptr;
        const int rc = sqlite3_exec(m_db, script.toUtf8().constData(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
            sqlite3_free(message);
            ThrowFailure(m_db, rc, text);
        }
    }

    // A counter (sqlite_sequence) moves with the rows inserted and goes
    // back with a rolled back transaction.
    IdCounters readIdCounters(const QStringList&) override { return {}; }
    void restoreIdCounters(const IdCounters&) override {}
    void afterRowsCopied(const QString&) override {}
    std::unique_ptr<BulkWriter> bulkWriter(const QString& table, const QStringList& columns) override {
        return std::make_unique<SqliteBulkWriter>(m_db, table, columns);
    }

    // Grouping in the engine sorts every row; summing them as they come is
    // far quicker.
    bool sumsOnItsSide() const override { return false; }
    // Fetching rows through an index reads a page for nearly every row unless
    // they lie in the index's order; a pass over the table reads each page once.
    QString wholeTableRead(const QString& table) const override {
        return table + QStringLiteral(" not indexed");
    }
    QString pinyinOrdered(const QString& column) const override {
        return column + QStringLiteral(" collate ") + QLatin1String(PinyinCollation);
    }

    void beginTransaction() override { executeNativeScript(QStringLiteral("BEGIN")); }
    void beginWriteTransaction() override {
        executeNativeScript(QStringLiteral("BEGIN IMMEDIATE"));
        nameUser();
    }
    // The file's shared lock, taken at the first read, keeps every writer out
    // until the transaction ends.
    void beginReadTransaction() override { executeNativeScript(QStringLiteral("BEGIN DEFERRED")); }
    void commit() override {
        if (m_named) {
            runNaming(QVariant());
            m_named = false;
        }
        executeNativeScript(QStringLiteral("COMMIT"));
    }
    void rollback() override {
        m_named = false;
        executeNativeScript(QStringLiteral("ROLLBACK"));
    }
    void setCopyingRows(bool copying) override {
        execute(QStringLiteral("Update TAuditUser Set Copying = ?"), {copying ? 1 : 0}, nullptr);
    }
    bool inTransaction() const override { return sqlite3_get_autocommit(m_db) == 0; }
    // The file's connection is never lost, so no commit is left in doubt.
    bool lastCommitWentThrough() override { return false; }

private:
    // How many statements execute() keeps prepared.
    static constexpr size_t PreparedKept = 32;

    // The statement of sql as execute() last prepared it: a statement run
    // again and again (the inserts of an import) is prepared once.
    qint64 run(Statement& statement, const QVariantList& values, qint64* insertedId) {
        // Kept for its next run, the statement is reset whatever becomes of this one.
        const auto reset = qScopeGuard([&] { sqlite3_reset(statement.handle()); });
        statement.bind(values);
        while (statement.step()) {
        }
        if (insertedId)
            *insertedId = sqlite3_last_insert_rowid(m_db);
        return sqlite3_changes64(m_db);
    }

    // The audit triggers record as the writer the user a transaction names
    // in TAuditUser; the name is taken out again before the commit, so that
    // a write of another program, which names nobody, is recorded as such.
    void nameUser() {
        if (!m_named && runNaming(OsUserName()))
            m_named = true;
    }
    // False on a database of a version before the audit trail.
    bool runNaming(const QVariant& user) {
        if (!m_naming) {
            try {
                m_naming =
                    std::make_unique<Statement>(m_db, QStringLiteral("Update TAuditUser Set UserName = ?"));
            } catch (const EDatabaseError&) {
                return false;
            }
        }
        run(*m_naming, {user}, nullptr);
        return true;
    }

    Statement& prepared(const QString& sql) {
        auto found = m_prepared.find(sql);
        if (found == m_prepared.end()) {
            auto statement = std::make_unique<Statement>(m_db, sql);
            if (m_prepared.size() >= PreparedKept)
                m_prepared.clear();
            found = m_prepared.emplace(sql, std::move(statement)).first;
        }
        return *found->second;
    }

    sqlite3* m_db;
    QString m_file;
    std::unordered_map<QString, std::unique_ptr<Statement>> m_prepared;
    std::unique_ptr<Statement> m_naming;
    bool m_named = false; // the open transaction names the user
};

} // namespace

bool IsSqliteDiskFull(sqlite3* db, int code) {
    if ((code & 0xff) == SQLITE_FULL)
        return true;
    if ((code & 0xff) != SQLITE_IOERR)
        return false;
    // The file keeps the errno of its last failed write; the connection's
    // own may be gone by the time the statement has failed.
    int fileErrno = 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &fileErrno);
    for (const int error : {sqlite3_system_errno(db), fileErrno}) {
        if (error == ENOSPC || error == EDQUOT || error == EFBIG)
            return true;
    }
    return false;
}

std::unique_ptr<DbEngine> OpenSqliteEngine(const QString& file, QString* error) {
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return nullptr;
    };
    if (!QFileInfo(file).isFile())
        return fail(QStringLiteral("database file not found: %1").arg(file));
    sqlite3* db = nullptr;
    // Read-write without create: an existing file only, never a new one.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return fail(message);
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    if (sqlite3_create_collation_v2(db, PinyinCollation, SQLITE_UTF8, nullptr, ComparePinyin, nullptr) !=
        SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return fail(message);
    }
    auto engine = std::make_unique<SqliteEngine>(db, file);
    // A file that is not a database opens but fails at the first read.
    try {
        engine->query(QStringLiteral("select count(*) from sqlite_master"), {});
    } catch (const EDatabaseError& e) {
        return fail(e.message());
    }
    return engine;
}
