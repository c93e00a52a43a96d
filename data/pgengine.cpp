// The server engine: a PostgreSQL database reached through libpq.

#include "data/databasetext.h"
#include "data/dbengine.h"
#include "data/sqldialect.h"
#include "data/tablecolumns.h"

#include <QCoreApplication>
#include <QThread>
#include <charconv>
#include <libpq-fe.h>
#include <poll.h>
#include <vector>

namespace {

// Type numbers of the server's built-in types that are read as numbers.
constexpr Oid BoolOid = 16;
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid OidOid = 26;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid NumericOid = 1700;

// The server folds unquoted names to lower case; a result's fields come back
// under the names the schema gives them, as on the embedded engine.
QString FieldName(const char* name) {
    return StoredColumnName(QString::fromUtf8(name));
}

double ToNumber(const char* text, int length) {
    double value = 0;
    std::from_chars(text, text + length, value);
    return value;
}

// Bound values go to the server as text, their types left for it to infer.
QByteArray ValueText(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return v.toByteArray();
    default:
        return v.toString().toUtf8();
    }
}

class Result {
public:
    explicit Result(PGresult* result = nullptr)
        : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& other) noexcept
        : m_result(std::exchange(other.m_result, nullptr)) {}
    PGresult* get() const { return m_result; }

private:
    PGresult* m_result;
};

// The current row of a result read one row at a time.
class PgRow final : public DbRow {
public:
    explicit PgRow(const PGresult* result)
        : m_result(result) {}
    int columnCount() const override { return PQnfields(m_result); }
    bool isNull(int c) const override { return PQgetisnull(m_result, 0, c); }
    QByteArrayView text(int c) const override {
        return QByteArrayView(PQgetvalue(m_result, 0, c), PQgetlength(m_result, 0, c));
    }
    double number(int c) const override {
        return ToNumber(PQgetvalue(m_result, 0, c), PQgetlength(m_result, 0, c));
    }

private:
    const PGresult* m_result;
};

class PgBulkWriter;

class PgEngine final : public DbEngine {
    friend class PgBulkWriter;

public:
    explicit PgEngine(PGconn* connection)
        : m_connection(connection) {
        const QString port = QString::fromUtf8(PQport(m_connection));
        m_displayName =
            ServerDisplayName(QString::fromUtf8(PQdb(m_connection)), QString::fromUtf8(PQhost(m_connection)),
                              port == QStringLiteral("5432") ? QString() : port);
    }
    ~PgEngine() override { PQfinish(m_connection); }

    // What every session needs, at the first connection and each new one:
    // quoted text is taken literally (a backslash is no escape), and reals
    // are written exactly, whatever the server's defaults.
    void applySessionSettings() {
        const Result result(PQexec(m_connection, "SET standard_conforming_strings = on; "
                                                 "SET extra_float_digits = 1"));
        check(result.get());
    }

    bool connectionLost() const override { return PQstatus(m_connection) == CONNECTION_BAD; }
    QString displayName() const override { return m_displayName; }
    QString databaseFile() const override { return QString(); }
    QString schemaScript() const override { return SchemaFileText(QStringLiteral("schema-postgresql.sql")); }
    QString translate(const QString& sql) const override { return AccessToPostgres(sql); }
    QStringList tableNames() override {
        return FirstColumn(query(QStringLiteral("Select table_name from information_schema.tables "
                                                "where table_schema = current_schema()"),
                                 {}));
    }

    DbRows query(const QString& sql, const QVariantList& values) override {
        const Result result = run(translate(sql).toUtf8(), values);
        PGresult* r = result.get();
        DbRows rows;
        const int columns = PQnfields(r);
        std::vector<Oid> types(size_t(columns), 0);
        for (int c = 0; c < columns; ++c) {
            rows.fields.append(FieldName(PQfname(r, c)));
            types[size_t(c)] = PQftype(r, c);
        }
        const int count = PQntuples(r);
        rows.rows.reserve(count);
        for (int i = 0; i < count; ++i) {
            QVector<QVariant> row(columns);
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(r, i, c))
                    continue;
                const char* text = PQgetvalue(r, i, c);
                const int length = PQgetlength(r, i, c);
                switch (types[size_t(c)]) {
                case Int8Oid:
                case Int2Oid:
                case Int4Oid:
                case OidOid: {
                    qlonglong value = 0;
                    std::from_chars(text, text + length, value);
                    row[c] = value;
                    break;
                }
                case Float4Oid:
                case Float8Oid:
                case NumericOid:
                    row[c] = ToNumber(text, length);
                    break;
                case BoolOid:
                    row[c] = qlonglong(text[0] == 't' ? 1 : 0);
                    break;
                default:
                    row[c] = QString::fromUtf8(text, length);
                    break;
                }
            }
            rows.rows.append(std::move(row));
        }
        return rows;
    }

    void stream(const QString& sql, const DbRowHandler& handler) override {
        const QByteArray text = translate(sql).toUtf8();
        ensureConnected();
        // A cancelled statement would end an open transaction with it: inside
        // one, the rows after a failed handler are read and dropped instead.
        const bool inTransaction = PQtransactionStatus(m_connection) == PQTRANS_INTRANS;
        if (!PQsendQueryParams(m_connection, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
            throwConnectionFailure();
        // One row at a time: a result of a million rows is never held whole.
        PQsetSingleRowMode(m_connection);
        QString failure;
        bool handlerFailed = false;
        std::exception_ptr thrown;
        while (PGresult* r = PQgetResult(m_connection)) {
            const Result result(r);
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_SINGLE_TUPLE) {
                if (handlerFailed)
                    continue; // the rest is read and dropped, so the connection stays usable
                try {
                    handler(PgRow(r));
                } catch (...) {
                    handlerFailed = true;
                    thrown = std::current_exception();
                    // The server is asked to stop sending the rest.
                    if (!inTransaction)
                        cancel();
                }
            } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && !handlerFailed &&
                       failure.isEmpty()) {
                failure = resultError(r);
            }
        }
        if (PQstatus(m_connection) == CONNECTION_BAD)
            throwConnectionFailure();
        if (thrown)
            std::rethrow_exception(thrown);
        if (!failure.isEmpty())
            throw EDatabaseError(failure);
    }

    // Moving a counter (setval, and the schema's trigger on every insert with
    // an ID of its own) is never undone with the transaction.
    IdCounters readIdCounters(const QStringList& tables) override {
        IdCounters used;
        for (const QString& table : tables) {
            const QString counter = idCounter(table);
            if (counter.isEmpty())
                continue;
            used.insert(table, query(QStringLiteral("SELECT CASE WHEN is_called THEN last_value "
                                                    "ELSE last_value - 1 END FROM %1")
                                         .arg(counter),
                                     {})
                                   .rows.value(0)
                                   .value(0)
                                   .toLongLong());
        }
        return used;
    }

    void restoreIdCounters(const IdCounters& counters) override {
        for (auto c = counters.begin(); c != counters.end(); ++c) {
            try {
                executeNativeScript(
                    QStringLiteral("SELECT setval('%1', GREATEST(m, 1), m > 0) FROM "
                                   "(SELECT GREATEST(%2, (SELECT COALESCE(max(id), 0) FROM %3)) AS m) s")
                        .arg(idCounter(c.key()))
                        .arg(c.value())
                        .arg(c.key().toLower()));
            } catch (const EDatabaseError&) {
            }
        }
    }

    void setCopyingRows(bool copying) override {
        query(QStringLiteral("select set_config('brimsoll.copying', ?, true)"),
              {copying ? QStringLiteral("on") : QStringLiteral("off")});
    }
    void afterRowsCopied(const QString& table) override {
        executeNativeScript(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), m) "
                                           "FROM (SELECT max(id) AS m FROM %1) s WHERE m IS NOT NULL")
                                .arg(table.toLower()));
    }

    std::unique_ptr<BulkWriter> bulkWriter(const QString& table, const QStringList& columns) override;

    // The server sums the rows (a hash aggregate), so only the sums cross the
    // connection.
    bool sumsOnItsSide() const override { return true; }
    // The server's planner chooses how to read a table.
    QString wholeTableRead(const QString& table) const override { return table; }
    // The server's ICU collation for Chinese orders by pinyin.
    QString pinyinOrdered(const QString& column) const override {
        return column + QStringLiteral(" collate \"zh-x-icu\"");
    }

    qint64 execute(const QString& sql, const QVariantList& values, qint64* insertedId) override {
        QByteArray text = translate(sql).toUtf8();
        if (insertedId)
            text += " RETURNING ID";
        const Result result = run(text, values);
        if (insertedId) {
            *insertedId =
                PQntuples(result.get()) > 0 ? QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong() : 0;
        }
        return QByteArray(PQcmdTuples(result.get())).toLongLong();
    }

    void executeScript(const QString& script) override { executeNativeScript(translate(script)); }

    void executeNativeScript(const QString& script) override {
        ensureConnected();
        const Result result(PQexec(m_connection, script.toUtf8().constData()));
        check(result.get());
    }

    void beginTransaction() override { executeNativeScript(QStringLiteral("BEGIN")); }
    void beginWriteTransaction() override {
        executeNativeScript(QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE"));
    }
    void beginReadTransaction() override {
        executeNativeScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    }

    void commit() override {
        m_committing.clear();
        try {
            ensureConnected();
            // The transaction's number, if it wrote anything, so that after a
            // connection lost during the commit the server can tell its outcome.
            if (PQtransactionStatus(m_connection) == PQTRANS_INTRANS) {
                const Result id(PQexec(m_connection, "SELECT txid_current_if_assigned()"));
                check(id.get());
                if (!PQgetisnull(id.get(), 0, 0))
                    m_committing = QByteArray(PQgetvalue(id.get(), 0, 0));
            }
        } catch (const EConnectionLost&) {
            // Lost before its commit: nothing of it was written, and it is over.
            m_transactionCutOff = false;
            throw;
        }
        const Result result(PQexec(m_connection, "COMMIT"));
        if (PQstatus(m_connection) == CONNECTION_BAD) {
            m_transactionCutOff = false;
            throw EConnectionLost(m_displayName, EConnectionLost::When::DuringCommit);
        }
        check(result.get());
    }

    void rollback() override {
        if (PQstatus(m_connection) == CONNECTION_BAD) {
            // The server ended the transaction with the connection.
            m_transactionCutOff = false;
            return;
        }
        executeNativeScript(QStringLiteral("ROLLBACK"));
    }

    bool inTransaction() const override {
        if (PQstatus(m_connection) == CONNECTION_BAD)
            return m_transactionCutOff;
        return PQtransactionStatus(m_connection) != PQTRANS_IDLE;
    }

    bool lastCommitWentThrough() override {
        ensureConnected();
        if (m_committing.isEmpty())
            return false; // it wrote nothing: running it again writes nothing twice
        // A transaction still in progress is one whose session on the server
        // has not yet noticed the lost connection; it ends soon.
        for (int wait = 0; wait < 50; ++wait) {
            const QString status =
                query(QStringLiteral("SELECT txid_status(?)"), {QString::fromLatin1(m_committing)})
                    .rows.value(0)
                    .value(0)
                    .toString();
            if (status == QStringLiteral("committed"))
                return true;
            if (status == QStringLiteral("aborted"))
                return false;
            if (status != QStringLiteral("in progress"))
                break;
            QThread::msleep(100);
        }
        throw EConnectionLost(m_displayName, EConnectionLost::When::CommitInDoubt);
    }

private:
    // The sequence that gives table's IDs; empty when it has none.
    QString idCounter(const QString& table) {
        return query(QStringLiteral("SELECT pg_get_serial_sequence(?, 'id')"), {table.toLower()})
            .rows.value(0)
            .value(0)
            .toString();
    }

    // Before each statement: a connection the server has closed meanwhile (it
    // was stopped or restarted) is noticed before anything is sent, and a new
    // one is opened, but never inside a transaction: its statements fail
    // until it is rolled back, none runs outside it.
    void ensureConnected() {
        if (m_transactionCutOff)
            throw EConnectionLost(m_displayName);
        if (PQstatus(m_connection) == CONNECTION_OK) {
            m_wasInTransaction = PQtransactionStatus(m_connection) != PQTRANS_IDLE;
            noticeClosedConnection();
            if (PQstatus(m_connection) == CONNECTION_OK)
                return;
            if (m_wasInTransaction) {
                m_transactionCutOff = true;
                throw EConnectionLost(m_displayName);
            }
        }
        m_wasInTransaction = false;
        PQreset(m_connection);
        if (PQstatus(m_connection) != CONNECTION_OK)
            throw EConnectionLost(m_displayName);
        applySessionSettings();
    }

    // Reads what the server sent while the connection was idle: the notice
    // of a server shutting down and the end of the connection mark it bad.
    void noticeClosedConnection() {
        pollfd socket{PQsocket(m_connection), POLLIN, 0};
        for (int reads = 0; reads < 8 && PQstatus(m_connection) == CONNECTION_OK; ++reads) {
            if (poll(&socket, 1, 0) <= 0 || !(socket.revents & (POLLIN | POLLHUP | POLLERR)))
                return;
            if (!PQconsumeInput(m_connection))
                return;
        }
    }

    // A statement failed without a result, or with the connection gone.
    [[noreturn]] void throwConnectionFailure() {
        if (PQstatus(m_connection) != CONNECTION_BAD)
            throw EDatabaseError(connectionError());
        // A transaction it ran in is gone with the connection; until the
        // caller ends it, its statements fail.
        m_transactionCutOff = m_wasInTransaction;
        throw EConnectionLost(m_displayName);
    }

    Result run(const QByteArray& sql, const QVariantList& values) {
        std::vector<QByteArray> texts;
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        texts.reserve(size_t(values.size()));
        for (const QVariant& v : values) {
            const bool null = IsNullValue(v);
            texts.push_back(null ? QByteArray() : ValueText(v));
            pointers.push_back(null ? nullptr : texts.back().constData());
            lengths.push_back(int(texts.back().size()));
        }
        ensureConnected();
        Result result(PQexecParams(m_connection, sql.constData(), int(values.size()), nullptr,
                                   pointers.data(), lengths.data(), nullptr, 0));
        check(result.get());
        return result;
    }

    void check(const PGresult* result) {
        if (!result || PQstatus(m_connection) == CONNECTION_BAD)
            throwConnectionFailure();
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throwResultFailure(result);
    }

    QString resultError(const PGresult* result) const {
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        return primary ? QString::fromUtf8(primary)
                       : QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    }

    // Asks the server to stop sending the running statement's rows.
    void cancel() {
        if (PGcancel* request = PQgetCancel(m_connection)) {
            char message[256];
            PQcancel(request, message, int(sizeof message));
            PQfreeCancel(request);
        }
    }

    // A duplicate key (23505), a serialisation failure (40001) or a deadlock
    // (40P01) is a conflict with another connection's write; the closed-period
    // trigger raises its refusal (P0001) for the user, and a lacking privilege
    // (42501) is told as the role it needs.
    [[noreturn]] void throwResultFailure(const PGresult* result) const {
        const QByteArray state(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        const QString text = resultError(result);
        const QString refusal = state == "P0001" ? EPeriodClosed::refusalIn(text) : QString();
        if (!refusal.isEmpty())
            throw EPeriodClosed(refusal);
        if (state == "42501")
            throw EPermissionDenied(text);
        throw EDatabaseError(text, state == "23505" || state == "40001" || state == "40P01");
    }

    QString connectionError() const { return QString::fromUtf8(PQerrorMessage(m_connection)).trimmed(); }

    PGconn* m_connection;
    QString m_displayName;
    // The last statement was sent inside a transaction.
    bool m_wasInTransaction = false;
    // The connection was lost inside a transaction not yet ended by the caller.
    bool m_transactionCutOff = false;
    // The number of the transaction last committed, when it wrote anything.
    QByteArray m_committing;
};

// Loads rows through COPY FROM STDIN in its text format: fields separated by
// tabs, rows ended by a newline, NULL as \N, and a backslash, tab, newline or
// carriage return within a text escaped with a backslash. The rows go to the
// server in batches as they come.
class PgBulkWriter final : public BulkWriter {
public:
    PgBulkWriter(PgEngine& engine, const QString& table, const QStringList& columns)
        : BulkWriter(table, columns)
        , m_engine(engine) {
        m_engine.ensureConnected();
        const QByteArray copy =
            QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(u',')).toUtf8();
        const Result result(PQexec(m_engine.m_connection, copy.constData()));
        if (!result.get() || PQresultStatus(result.get()) != PGRES_COPY_IN)
            m_engine.check(result.get());
        m_copying = true;
        m_batch.reserve(BatchBytes + 4096);
    }
    // An unfinished copy is ended as failed, so the connection can be rolled back.
    ~PgBulkWriter() override {
        if (!m_copying || PQstatus(m_engine.m_connection) == CONNECTION_BAD)
            return;
        PQputCopyEnd(m_engine.m_connection, "the copy was abandoned");
        while (PGresult* r = PQgetResult(m_engine.m_connection))
            PQclear(r);
    }
    PgBulkWriter(const PgBulkWriter&) = delete;
    PgBulkWriter& operator=(const PgBulkWriter&) = delete;

    void finish() override {
        send();
        m_copying = false;
        if (PQputCopyEnd(m_engine.m_connection, nullptr) != 1)
            m_engine.throwConnectionFailure();
        // The outcome of the copy, then the end of its results.
        Result outcome(PQgetResult(m_engine.m_connection));
        while (PGresult* r = PQgetResult(m_engine.m_connection))
            PQclear(r);
        m_engine.check(outcome.get());
    }

protected:
    void putNull() override {
        separate();
        m_batch.append("\\N", 2);
    }
    void putInteger(qint64 value) override {
        separate();
        char text[24];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        m_batch.append(text, end - text);
    }
    // The shortest text that reads back as the same number.
    void putReal(double value) override {
        separate();
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        m_batch.append(text, end - text);
    }
    void putText(QByteArrayView text) override {
        separate();
        const char* run = text.data();
        for (const char* c = run; c != text.data() + text.size(); ++c) {
            char escaped;
            switch (*c) {
            case '\\':
                escaped = '\\';
                break;
            case '\t':
                escaped = 't';
                break;
            case '\n':
                escaped = 'n';
                break;
            case '\r':
                escaped = 'r';
                break;
            default:
                continue;
            }
            m_batch.append(run, c - run);
            m_batch.append('\\');
            m_batch.append(escaped);
            run = c + 1;
        }
        m_batch.append(run, text.data() + text.size() - run);
    }
    void endRow() override {
        m_batch.append('\n');
        m_first = true;
        if (m_batch.size() >= BatchBytes)
            send();
    }

private:
    // How much is gathered before it is sent.
    static constexpr qsizetype BatchBytes = 256 * 1024;

    void separate() {
        if (!std::exchange(m_first, false))
            m_batch.append('\t');
    }

    void send() {
        if (m_batch.isEmpty())
            return;
        if (PQputCopyData(m_engine.m_connection, m_batch.constData(), int(m_batch.size())) != 1) {
            m_copying = false;
            if (PQstatus(m_engine.m_connection) == CONNECTION_BAD)
                m_engine.throwConnectionFailure();
            // The server refused the copy before its end: its reason.
            PQputCopyEnd(m_engine.m_connection, nullptr);
            Result outcome(PQgetResult(m_engine.m_connection));
            while (PGresult* r = PQgetResult(m_engine.m_connection))
                PQclear(r);
            m_engine.check(outcome.get());
            throw EDatabaseError(m_engine.connectionError());
        }
        m_batch.clear();
    }

    PgEngine& m_engine;
    QByteArray m_batch;
    bool m_first = true;
    bool m_copying = false;
};

std::unique_ptr<BulkWriter> PgEngine::bulkWriter(const QString& table, const QStringList& columns) {
    return std::make_unique<PgBulkWriter>(*this, table, columns);
}

} // namespace

std::unique_ptr<DbEngine> OpenPgEngine(const QString& connection, QString* error) {
    const QByteArray text = connection.toUtf8();
    const QByteArray application = QCoreApplication::applicationName().toUtf8();
    // The connection text is read as a whole (keywords or a URI); the client
    // encoding is always UTF-8, whatever the text says.
    const char* const keywords[] = {"dbname", "fallback_application_name", "client_encoding", nullptr};
    const char* const values[] = {text.constData(), application.constData(), "UTF8", nullptr};
    PGconn* connected = PQconnectdbParams(keywords, values, 1);
    if (!connected) {
        if (error)
            *error = QStringLiteral("out of memory");
        return nullptr;
    }
    auto engine = std::make_unique<PgEngine>(connected);
    if (PQstatus(connected) != CONNECTION_OK) {
        if (error)
            *error = WithoutPassword(QString::fromUtf8(PQerrorMessage(connected)).trimmed(), connection);
        return nullptr;
    }
    try {
        engine->applySessionSettings();
    } catch (const EDatabaseError& e) {
        if (error)
            *error = e.message();
        return nullptr;
    }
    return engine;
}
