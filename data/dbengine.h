#pragma once
// The database engines under the data layer: the embedded file (the default)
// and a PostgreSQL server. Everything that differs between them lives behind
// DbEngine: connecting, running a statement with bound values, reading its
// rows, transactions and read snapshots, the id of an inserted row, the number
// of rows changed, error texts, the dialect, the tables it holds, its ID
// counters, loading many rows at once, its schema script and its name in
// messages. Nothing above the
// engines asks which engine it is on. Callers write every statement in the desktop
// dialect the system has always used (date literals #yyyy-MM-dd#, bracketed
// names, '?' for bound values); each engine translates it before running it.

#include "data/tablecolumns.h"

#include <QByteArrayView>
#include <QCollator>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <stdexcept>

// Every failure of the engine reaches the caller as this error.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString& message, bool conflict = false);
    QString message() const { return QString::fromUtf8(what()); }
    // The statement clashed with another connection's write (a duplicate key,
    // a transaction the server could not serialise): running the transaction
    // again may succeed.
    bool isConflict() const { return m_conflict; }

private:
    bool m_conflict;
};

// A failure whose message is written for the user (in Chinese), to be shown
// as it is.
class EUserMessage : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The connection to the database server was lost (the server stopped, say).
// The message names the server and says that the next action connects again.
// Nothing of a transaction the loss cut off was committed, unless the loss
// came during its commit (duringCommit()): then only the server can tell.
class EConnectionLost : public EUserMessage {
public:
    enum class When { BeforeCommit, DuringCommit, CommitInDoubt };
    // server: the database as the user sees it (DbEngine::displayName()).
    explicit EConnectionLost(const QString& server, When when = When::BeforeCommit);
    bool duringCommit() const { return m_when == When::DuringCommit; }

private:
    When m_when;
};

// The disk a database file is written on is full, or the file may grow no
// further: the write was not done.
class EDiskFull : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// Another program holds the database file's write lock for longer than a
// statement waits: nothing was written. The message asks to try again.
class EDatabaseBusy : public EUserMessage {
public:
    EDatabaseBusy();
};

// The database refused to add, change or delete an expense dated in a closed
// period (the triggers of the schema). The message names the period: "期间
// 2026-03-01 至 2026-03-31 已结账，其中的费用不能增加、修改或删除（the period
// 2026-03-01 to 2026-03-31 is closed）".
class EPeriodClosed : public EUserMessage {
public:
    using EUserMessage::EUserMessage;
    // The refusal within an engine's error text; empty when the text is another failure.
    static QString refusalIn(const QString& engineText);
};

// The server refused a statement the user's role may not run (the role was
// changed after the program looked, or another program asked). The message
// names the role the act needs, from the table the server named.
class EPermissionDenied : public EUserMessage {
public:
    explicit EPermissionDenied(const QString& engineText);
};

// One row of a streamed result, valid only during the call that receives it.
class DbRow {
public:
    virtual int columnCount() const = 0;
    virtual bool isNull(int column) const = 0;
    // The field as UTF-8 text, without a copy (empty for NULL).
    virtual QByteArrayView text(int column) const = 0;
    // The field as a number (0 for NULL).
    virtual double number(int column) const = 0;

protected:
    ~DbRow() = default;
};

using DbRowHandler = std::function<void(const DbRow&)>;

// Loads the rows of another database into one table of the schema, by the
// engine's quickest way of taking many rows, within the transaction open on
// its engine. Each row's fields come in the order of the columns the writer
// was made for, and reach the table by the kinds of those columns
// (tablecolumns.h): an integer or a real exactly as the number it is, every
// other field as its text (an empty text stays empty, never NULL), NULL as
// NULL. A field of a number column that is no number goes as its text, for
// the table to take or refuse, never as a made-up 0.
class BulkWriter {
public:
    virtual ~BulkWriter() = default;
    // Writes a row (its rows may be sent on in batches). Throws EDatabaseError.
    void add(const DbRow& row);
    // Writes what is still held back; the rows are then in the table. A
    // writer dropped before finish() abandons its rows, and the transaction
    // is to be rolled back. Throws EDatabaseError.
    virtual void finish() = 0;

protected:
    BulkWriter(const QString& table, const QStringList& columns);
    // One field of the row being added, its fields in order; then endRow().
    virtual void putNull() = 0;
    virtual void putInteger(qint64 value) = 0;
    virtual void putReal(double value) = 0;
    virtual void putText(QByteArrayView text) = 0;
    virtual void endRow() = 0;

private:
    QVector<ColumnKind> m_kinds;
};

// The ID counters of tables: per table, the last ID its counter gave.
using IdCounters = QHash<QString, qint64>;

// A whole result: its field names and, per row, one value per field (invalid
// for NULL, qlonglong for integers, double for reals, QString for text).
struct DbRows {
    QStringList fields;
    QVector<QVector<QVariant>> rows;
};

class DbEngine {
public:
    virtual ~DbEngine() = default;

    // The database as the user sees it, in messages: the file, or
    // "PostgreSQL name@host". Never carries a password.
    virtual QString displayName() const = 0;
    // The file this engine keeps the whole database in (a copy of the file is
    // a backup of it); empty for a server.
    virtual QString databaseFile() const = 0;
    // The script that creates the newest schema, in this engine's own dialect
    // (its schema file in db/).
    virtual QString schemaScript() const = 0;
    // A statement of the desktop dialect as this engine runs it.
    virtual QString translate(const QString& sql) const = 0;
    // The names of the tables the database holds (a server: in the current
    // schema), as the engine spells them. Throws EDatabaseError.
    virtual QStringList tableNames() = 0;

    // Each of these runs one statement of the desktop dialect, with values
    // bound to its '?' marks in order, and throws EDatabaseError on failure.
    virtual DbRows query(const QString& sql, const QVariantList& values = {}) = 0;
    // Hands each row to handler as it is read, without holding the result.
    virtual void stream(const QString& sql, const DbRowHandler& handler) = 0;
    // Returns the number of rows changed; insertedId, when given, receives the
    // ID of the row an insert wrote.
    virtual qint64 execute(const QString& sql, const QVariantList& values = {},
                           qint64* insertedId = nullptr) = 0;
    // Runs several statements separated by ';', without bound values.
    virtual void executeScript(const QString& script) = 0;
    // The same for statements already in this engine's own dialect (a schema).
    virtual void executeNativeScript(const QString& script) = 0;

    virtual void beginTransaction() = 0;
    // A transaction that reads and then writes what it read: no other
    // connection writes in between (the embedded file takes its write lock at
    // once; a server runs it serialisable and may refuse it with a conflict).
    virtual void beginWriteTransaction() = 0;
    // A transaction whose reads all see the database as it was at its first
    // read, whatever other connections write meanwhile (a snapshot to read).
    virtual void beginReadTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // True while a transaction is open on this connection, a transaction cut
    // off by a lost connection included until it is committed or rolled back
    // (its statements fail meanwhile, they never run outside it).
    virtual bool inTransaction() const = 0;
    // After commit() failed with EConnectionLost::duringCommit(): connects
    // again and tells whether that transaction was committed all the same.
    // Throws EConnectionLost while the server is still away, and
    // EConnectionLost (When::CommitInDoubt) when the server cannot tell.
    virtual bool lastCommitWentThrough() = 0;
    // True when the last statement failed because the connection to the
    // server was lost (the next statement connects again).
    virtual bool connectionLost() const = 0;

    // The ID counters of tables that have one, as they stand. Empty on an
    // engine whose counters go back with a rolled back transaction.
    virtual IdCounters readIdCounters(const QStringList& tables) = 0;
    // After a failed transaction, outside it: puts counters read before it
    // back, each where it stood or past the highest ID its table then holds.
    // A counter that cannot be put back keeps a gap in the IDs, never a clash.
    virtual void restoreIdCounters(const IdCounters& counters) = 0;
    // After rows with IDs of their own were written into table: the next row
    // added without an ID gets one past them.
    virtual void afterRowsCopied(const QString& table) = 0;
    // A writer that loads rows into table (a table of the schema), its
    // fields in the order of columns, in the open transaction. Until it is
    // finished or dropped, nothing else runs on this engine. Throws EDatabaseError.
    virtual std::unique_ptr<BulkWriter> bulkWriter(const QString& table, const QStringList& columns) = 0;
    // While set, in the open transaction, the audit trail does not record
    // the rows written: whole tables copied in are kept as they were, their
    // own trail with them. On a server only an admin's copy is spared.
    virtual void setCopyingRows(bool copying) = 0;

    // True when summing rows of equal codes is quicker done by the engine
    // than by its reader (a server: only the sums cross the connection).
    virtual bool sumsOnItsSide() const = 0;
    // table as a statement names it to read its rows in the order of its key
    // rather than through an index of other columns: most of its rows in one
    // pass over the whole table, or a range of its IDs.
    virtual QString wholeTableRead(const QString& table) const = 0;
    // column (a text column as a statement names it) ordered and compared by
    // pinyin, as PinyinCollator() orders texts: an ORDER BY key, or an operand
    // of <, > and = that compares in the same order.
    virtual QString pinyinOrdered(const QString& column) const = 0;
};

// The order of Chinese texts by pinyin that every list sorts text by, in
// memory and on the engines.
const QCollator& PinyinCollator();

// The first column of every row, as text.
QStringList FirstColumn(const DbRows& rows);

// True when a bound value is to be NULL: an invalid value, or a null text,
// byte array or date.
bool IsNullValue(const QVariant& value);

struct sqlite3;
// True when the embedded engine's failure code, on connection db, means that
// a write found no room: a full disk, a full quota, or a file that may grow
// no further.
bool IsSqliteDiskFull(sqlite3* db, int code);

// Opens the database a database text names (see databasetext.h): a file of
// the embedded engine, which must exist and be a database, or a server.
// Returns null, with the reason in error, when it cannot be opened.
std::unique_ptr<DbEngine> OpenDbEngine(const QString& database, QString* error);

std::unique_ptr<DbEngine> OpenSqliteEngine(const QString& file, QString* error);
std::unique_ptr<DbEngine> OpenPgEngine(const QString& connection, QString* error);

// An engine's schema file of db/ (schema.sql, say) as the build compiled it
// into the programs; empty for a name that is none of them.
QString SchemaFileText(const QString& name);
