#pragma once
// The thin layer between the windows and the database: a dataset that runs a
// statement and holds its rows, editing of one table's rows through it, and a
// command for statements without a result. Statements are written in the
// desktop database dialect the system has always used (date literals
// #yyyy-MM-dd#); the engine of the data module translates them. Values, and
// above all what the user typed, reach a statement bound to its '?' marks,
// never joined into its text.

#include "data/dbengine.h"
#include "data/sqldialect.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

class TDM;

// A row being saved that another user changed or deleted since it was read;
// nothing was written. The message says so in words for the user.
class ERecordChanged : public EUserMessage {
public:
    explicit ERecordChanged(bool deleted);
    bool deleted() const { return m_deleted; }

private:
    bool m_deleted;
};

// What to tell the user when reading or saving failed: the message of an
// EUserMessage (a record another user changed, a lost connection to the
// server, say), otherwise the caller's.
QString SaveFailureText(const EDatabaseError& error, const QString& otherwise);

// What to tell the user when a read that reports only whether it worked
// failed: that the connection to the database server was lost, when it was,
// otherwise the caller's text.
QString ReadFailureText(const QString& otherwise, const TDM& dm);

// Runs work in one write transaction on dm: committed when work returns, rolled back when it throws. Work
// that clashed with another connection's write (EDatabaseError::isConflict) runs again in a new transaction,
// a few times, before the error reaches the caller. Work cut off by a lost connection to a server runs again
// as a whole on a new connection, unless it was committed all the same (the loss came during the commit): it
// is never written twice, and while the server is away EConnectionLost reaches the caller. Inside a
// transaction already open, work simply joins it.
void RunWriteTransaction(const std::function<void()>& work, TDM& dm);

// While it exists, every read on dm sees one snapshot of the database: a read transaction, joined when one is
// already open. Writes on the same connection meanwhile are refused by
// RunWriteTransaction; on the embedded file other connections' writes wait
// for it to end.
class TReadSnapshot {
public:
    explicit TReadSnapshot(TDM& dm);
    ~TReadSnapshot();
    TReadSnapshot(const TReadSnapshot&) = delete;
    TReadSnapshot& operator=(const TReadSnapshot&) = delete;

private:
    TDM* m_dm = nullptr;
};

// A statement, or clauses to join into one, with the values for its '?'
// marks in order.
struct BoundSql {
    QString text;
    QVariantList values;
};

BoundSql operator+(BoundSql left, const BoundSql& right);

// A text as a bound value: an empty text, never NULL, when it is null.
QVariant BoundText(const QString& text);

class TDataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };

    explicit TDataSet(TDM& dm, QObject* parent = nullptr);

    // The data module it runs on.
    TDM& dataModule() const { return *m_dm; }

    // The statement, with the values bound to its '?' marks in order.
    void setCommandText(const QString& sql, const QVariantList& values = {});
    void setCommandText(const BoundSql& statement) { setCommandText(statement.text, statement.values); }
    QString commandText() const { return m_commandText; }

    // Runs the command text and loads its rows; throws EDatabaseError.
    void open();
    void close();
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    // Navigation over the loaded rows.
    bool eof() const { return m_row >= m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    void first() { m_row = 0; }
    void next();
    void last();
    int recordCount() const { return int(m_rows.size()); }
    int recNo() const { return m_row; } // 0-based position of the current row
    void setRecNo(int row);

    // Fields of the result; names are matched without regard to case.
    int fieldCount() const { return int(m_fields.size()); }
    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when there is no such field

    // The current row's field as stored (invalid QVariant for NULL).
    QVariant value(int field) const;
    QVariant value(const QString& name) const;
    // The same, typed: NULL reads as empty text, 0 or 0.0 (an invalid date-time).
    QString asString(const QString& name) const;
    QString asString(int field) const;
    qint64 asInteger(const QString& name) const;
    double asFloat(const QString& name) const;
    QDateTime asDateTime(const QString& name) const;
    // Any row's field, for views that show the whole result.
    QVariant valueAt(int row, int field) const;

    // Orders the loaded rows by one field, ascending or descending.
    void sort(const QString& field, bool descending);

    // Editing of the one table the command text selects from ("Select * from T ...").
    // The table must carry an ID field. post() writes the row in one write
    // transaction and reads it back; it throws EDatabaseError when the
    // database refuses it, and ERecordChanged when the row being edited is no
    // longer as it was read (another user changed or deleted it), writing
    // nothing (the row stays in edit state). beforeWrite, when given, runs
    // first in the same transaction: to set values that depend on the table
    // as it is now, or to refuse the write by throwing.
    void append();
    void edit();
    void setValue(const QString& name, const QVariant& value);
    void post(const std::function<void()>& beforeWrite = {});
    void cancel();
    void deleteRow(); // deletes the current row from the table and from the result

Q_SIGNALS:
    // The loaded rows changed as a whole (open, close, sort).
    void reset();
    // One row was removed (a deletion) or written (a post).
    void rowRemoved(int row);
    void rowWritten(int row);

private:
    int requireField(const QString& name) const;
    QString tableName() const;
    void requireBrowse(const char* operation) const;

    TDM* m_dm;
    QString m_commandText;
    QVariantList m_parameters;
    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
    QVector<QVariant> m_buffer; // the row being appended or edited
    QStringList m_changed;      // fields set since append/edit
    int m_row = 0;
    State m_state = State::Inactive;
};

// Runs one statement that returns no rows; throws EDatabaseError.
class TCommand {
public:
    explicit TCommand(TDM& dm);
    // The statement, with the values bound to its '?' marks in order.
    void setCommandText(const QString& sql, const QVariantList& values = {});
    void setCommandText(const BoundSql& statement) { setCommandText(statement.text, statement.values); }
    QString commandText() const { return m_commandText; }
    // Returns the number of rows changed.
    int execute();
    // Runs an Insert of one row and returns the ID the row was given.
    qint64 insert();
    // The data module it runs on.
    TDM& dataModule() const { return *m_dm; }

private:
    TDM* m_dm;
    QString m_commandText;
    QVariantList m_parameters;
};
