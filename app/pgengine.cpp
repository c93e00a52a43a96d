// The server engine: a PostgreSQL database reached through libpq.

#include "app/databasetext.h"
#include "app/dbengine.h"
#include "app/sqldialect.h"

#include <QCoreApplication>
#include <QHash>
#include <charconv>
#include <libpq-fe.h>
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
    // The map is built on the first call. It maps each schema name in lower case back to its
    // mixed-case form, so custcode becomes CustCode. A name not in the list is returned as the
    // server sent it.
    static const QHash<QString, QString> schemaNames = [] {
        QHash<QString, QString> names;
        for (const char* n :
             {"ID",       "TypeCode", "TypeName",  "ParTypeCode", "nLeveal",    "Code",
              "UserName", "Sex",      "TelePhone", "MobilePhone", "EMail",      "Address",
              "PostCode", "Desp",     "FuncCode",  "ZZStu",       "FuncName",   "CustTypeCode",
              "Formula",  "OcrDate",  "CustCode",  "CustName",    "DepartCode", "DepartName",
              "EmpID",    "EmpName",  "Total",     "ContractNo",  "Provider",   "ClientVer"}) {
            const QString canonical = QString::fromLatin1(n);
            names.insert(canonical.toLower(), canonical);
        }
        return names;
    }();
    const QString folded = QString::fromUtf8(name);
    return schemaNames.value(folded, folded);
}

// Text that does not parse as a number leaves the value at 0.
double ToNumber(const char* text, int length) {
    double value = 0;
    std::from_chars(text, text + length, value);
    return value;
}

// Bound values go to the server as text, their types left for it to infer.
QByteArray ValueText(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        // A bool is sent as 1 or 0, not as Qt's true or false text.
        return v.toBool() ? "1" : "0";
    case QMetaType::Double:
    case QMetaType::Float:
        // Uses the shortest text that reads back as the same double, so no precision is lost.
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return v.toByteArray();
    default:
        return v.toString().toUtf8();
    }
}

// Owns one PGresult and clears it at the end of its scope. It can be moved but not copied, so a
// result returned from run is cleared only once.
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
    // Reads row 0, because a result in single-row mode holds only the one current row.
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

class PgEngine final : public DbEngine {
public:
    explicit PgEngine(PGconn* connection)
        : m_connection(connection) {}
    ~PgEngine() override { PQfinish(m_connection); }

    bool isServer() const override { return true; }
    QString displayName() const override {
        const QString port = QString::fromUtf8(PQport(m_connection));
        return ServerDisplayName(QString::fromUtf8(PQdb(m_connection)),
                                 QString::fromUtf8(PQhost(m_connection)),
                                 port == QStringLiteral("5432") ? QString() : port);
    }
    QString translate(const QString& sql) const override { return AccessToPostgres(sql); }

    // Converts each field by the column's server type: integer types and OID become qlonglong,
    // reals and numeric become double, booleans become 0 or 1, and everything else becomes text. A
    // NULL leaves the value invalid.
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
                    // In text results the server writes booleans as 't' or 'f'.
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

    // Each row goes to handler as it arrives. The connection takes no new statement until
    // PQgetResult returns null, so the loop keeps reading after any failure.
    void stream(const QString& sql, const DbRowHandler& handler) override {
        const QByteArray text = translate(sql).toUtf8();
        // A cancelled statement would end an open transaction with it: inside
        // one, the rows after a failed handler are read and dropped instead.
        const bool inTransaction = PQtransactionStatus(m_connection) == PQTRANS_INTRANS;
        if (!PQsendQueryParams(m_connection, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
            throw EDatabaseError(connectionError());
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
                    // Only the first exception is kept, and no later row reaches the handler.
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
        // The handler's exception is rethrown in preference to a server error.
        if (thrown)
            std::rethrow_exception(thrown);
        if (!failure.isEmpty())
            throw EDatabaseError(failure);
    }

    QString periodRecordsStatement(const QString& condition, qint64& records) override {
        // The server sums the records (a hash aggregate), so only the groups
        // cross the connection; how many there will be is not known beforehand.
        records = 0;
        return QStringLiteral("Select CustCode,DepartCode,EmpID,Sum(Total) from TBillDetail where 1=1") +
               condition + QStringLiteral(" Group By CustCode,DepartCode,EmpID");
    }

    // With insertedId set, RETURNING ID is appended, so the new key comes back in the same round
    // trip; the statement must then accept that clause. PQcmdTuples gives the changed-row count as
    // text, and empty text becomes 0.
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
        // PQexec takes text with several statements separated by semicolons, but no bound values.
        const Result result(PQexec(m_connection, script.toUtf8().constData()));
        check(result.get());
    }

    void beginTransaction() override { executeNativeScript(QStringLiteral("BEGIN")); }
    // Under serializable isolation, a write can fail with a serialisation error, which
    // resultFailure marks as a conflict.
    void beginWriteTransaction() override {
        executeNativeScript(QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE"));
    }
    void beginReadTransaction() override {
        executeNativeScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    }
    void commit() override { executeNativeScript(QStringLiteral("COMMIT")); }
    void rollback() override { executeNativeScript(QStringLiteral("ROLLBACK")); }
    // Counts as true in any state but idle, including a failed transaction.
    bool inTransaction() const override { return PQtransactionStatus(m_connection) != PQTRANS_IDLE; }

private:
    // NULL values are sent as null pointers and all other values as text. texts is reserved up
    // front, so it never reallocates while pointers into its elements are being collected.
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
        // With no type array, the server infers each parameter's type. Result format 0 asks for
        // text results.
        Result result(PQexecParams(m_connection, sql.constData(), int(values.size()), nullptr,
                                   pointers.data(), lengths.data(), nullptr, 0));
        check(result.get());
        return result;
    }

    // A null result means no result could be made, and the connection's message is used. Any
    // status other than command OK or tuples OK throws with the server's message.
    void check(const PGresult* result) const {
        if (!result)
            throw EDatabaseError(connectionError());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw resultFailure(result);
    }

    // Prefers the primary message without severity or detail lines, and falls back to the whole
    // message.
    QString resultError(const PGresult* result) const {
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        return primary ? QString::fromUtf8(primary)
                       : QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    }

    // Asks the server to stop sending the running statement's rows.
    void cancel() {
        // PQgetCancel gives null when no request can be made, and then nothing is sent. A cancel
        // that fails is ignored, and the remaining rows are simply read through.
        if (PGcancel* request = PQgetCancel(m_connection)) {
            char message[256];
            PQcancel(request, message, int(sizeof message));
            PQfreeCancel(request);
        }
    }

    // A duplicate key (23505), a serialisation failure (40001) or a deadlock
    // (40P01) is a conflict with another connection's write.
    EDatabaseError resultFailure(const PGresult* result) const {
        const QByteArray state(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        return EDatabaseError(resultError(result), state == "23505" || state == "40001" || state == "40P01");
    }

    QString connectionError() const { return QString::fromUtf8(PQerrorMessage(m_connection)).trimmed(); }

    PGconn* m_connection;
};

} // namespace

std::unique_ptr<DbEngine> OpenPgEngine(const QString& connection, QString* error) {
    const QByteArray text = connection.toUtf8();
    const QByteArray application = QCoreApplication::applicationName().toUtf8();
    // The connection text is read as a whole (keywords or a URI); the client
    // encoding is always UTF-8, whatever the text says.
    const char* const keywords[] = {"dbname", "fallback_application_name", "client_encoding", nullptr};
    const char* const values[] = {text.constData(), application.constData(), "UTF8", nullptr};
    // Passing 1 lets the dbname value hold a whole connection text. fallback_application_name
    // applies only when that text sets no application name.
    PGconn* connected = PQconnectdbParams(keywords, values, 1);
    if (!connected) {
        if (error)
            *error = QStringLiteral("out of memory");
        return nullptr;
    }
    // The engine owns the connection from here, so each failure return below closes it through
    // PQfinish.
    auto engine = std::make_unique<PgEngine>(connected);
    if (PQstatus(connected) != CONNECTION_OK) {
        if (error)
            *error = WithoutPassword(QString::fromUtf8(PQerrorMessage(connected)).trimmed(), connection);
        return nullptr;
    }
    try {
        // Quoted text is taken literally (a backslash is no escape), and reals
        // are written exactly, whatever the server's defaults.
        engine->executeNativeScript(QStringLiteral("SET standard_conforming_strings = on; "
                                                   "SET extra_float_digits = 1"));
    } catch (const EDatabaseError& e) {
        if (error)
            *error = e.message();
        return nullptr;
    }
    return engine;
}
