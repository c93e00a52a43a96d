/*
 * Provides the in-memory dataset and command objects that run on a TDM's engine, plus the
 * write-transaction and read-snapshot helpers. TDataSet::open loads every row of a query at once;
 * edit or append fills a buffer, setValue records changed fields, and post writes them inside
 * RunWriteTransaction. Before an update, post checks that the stored row still equals the one
 * read, and afterwards it reads the row back as stored. RunWriteTransaction retries after write
 * conflicts with growing random pauses, and once after a lost connection. TReadSnapshot holds a
 * read transaction for its lifetime.
 */
#include "data/dataset.h"

#include "data/datamodule.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <numeric>

namespace {

// How often work that clashed with another connection's write runs again.
constexpr int WriteAttempts = 8;

// Every database call here goes through this, so a closed connection becomes an EDatabaseError
// instead of a null dereference.
DbEngine& EngineOf(const TDM& dm) {
    DbEngine* engine = dm.engine();
    if (!engine)
        throw EDatabaseError(QStringLiteral("the database connection is closed"));
    return *engine;
}

void RollbackQuietly(DbEngine& engine) {
    try {
        // Rolls back only an open transaction; a failing rollback is swallowed so the error being
        // handled is the one that propagates.
        if (engine.inTransaction())
            engine.rollback();
    } catch (const EDatabaseError&) {
        // The transaction is gone with the failure that ended it.
    }
}

// The row of table with the ID, its values in the order of fields (a field
// the table lacks keeps its value from others); false when there is no such row.
bool ReadRow(DbEngine& engine, const QString& table, const QVariant& id, const QStringList& fields,
             const QVector<QVariant>& others, QVector<QVariant>& row) {
    // select * gives the table's columns in its own order; each is matched to fields by name,
    // ignoring case and double quotes.
    const DbRows now = engine.query(QStringLiteral("select * from [%1] where ID=?").arg(table), {id});
    if (now.rows.isEmpty())
        return false;
    // Starting from others keeps values for query fields that the table has no column for.
    row = others;
    for (int f = 0; f < fields.size(); ++f) {
        for (int c = 0; c < now.fields.size(); ++c) {
            if (QString(now.fields[c]).remove(u'"').compare(fields[f], Qt::CaseInsensitive) == 0) {
                row[f] = now.rows[0][c];
                break;
            }
        }
    }
    return true;
}

QVariant ToStorage(const QVariant& value) {
    // A date alone is stored as its start of day.
    if (value.typeId() == QMetaType::QDateTime)
        return DateTimeToStorage(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return DateTimeToStorage(value.toDate().startOfDay());
    return value;
}

} // namespace

// ---------------------------------------------------------------------------

ERecordChanged::ERecordChanged(bool deleted)
    : EUserMessage(deleted ? QStringLiteral("这条记录已经被其他用户删除，您的修改没有保存。\n"
                                            "请关闭本窗口后重新打开，查看最新的数据。")
                           : QStringLiteral("这条记录在您打开之后已经被其他用户修改，您的修改没有保存。\n"
                                            "请关闭本窗口后重新打开，在最新的数据上重新修改。"))
    , m_deleted(deleted) {}

QString SaveFailureText(const EDatabaseError& error, const QString& otherwise) {
    // Only errors that already carry a message for the user keep it; any other gives otherwise.
    return dynamic_cast<const EUserMessage*>(&error) ? error.message() : otherwise;
}

QString ReadFailureText(const QString& otherwise, const TDM& dm) {
    const DbEngine* engine = dm.engine();
    if (engine && engine->connectionLost())
        return EConnectionLost(engine->displayName()).message();
    return otherwise;
}

void RunWriteTransaction(const std::function<void()>& work, TDM& dm) {
    DbEngine& engine = EngineOf(dm);
    // Work inside an open transaction joins it: it is neither committed nor retried here, and its
    // errors go to the transaction's owner.
    if (engine.inTransaction()) {
        // A write inside a read snapshot would be undone or refused with it.
        if (dm.inReadSnapshot())
            throw EUserMessage(QStringLiteral("正在读取统计数据，请等统计表填好后再保存。"));
        work();
        return;
    }
    bool connectedAgain = false;
    for (int attempt = 1;; ++attempt) {
        // On a server that went away meanwhile this connects again, or fails
        // saying that it is still away.
        engine.beginWriteTransaction();
        try {
            work();
            engine.commit();
            return;
        } catch (const EConnectionLost& e) {
            RollbackQuietly(engine);
            // Lost during its commit, it may have been committed all the same:
            // the server tells, and then it is not written twice.
            if (e.duringCommit() && engine.lastCommitWentThrough())
                return;
            // Nothing of it was written: it runs again as a whole, once, on a
            // new connection.
            if (connectedAgain)
                throw;
            connectedAgain = true;
        } catch (const EDatabaseError& e) {
            RollbackQuietly(engine);
            // Only conflicts are retried, for at most WriteAttempts rounds in all; other errors
            // propagate after the rollback.
            if (!e.isConflict() || attempt >= WriteAttempts)
                throw;
            // Clerks who clashed try again after different, growing pauses,
            // so that they do not clash again and again.
            QThread::msleep(ulong(QRandomGenerator::global()->bounded(1 << std::min(attempt + 2, 8)) + 1));
        } catch (...) {
            // Any other exception from work still rolls back before it propagates.
            RollbackQuietly(engine);
            throw;
        }
    }
}

TReadSnapshot::TReadSnapshot(TDM& dm) {
    DbEngine* engine = dm.engine();
    // Without a connection, or inside an existing transaction, m_dm stays null and the destructor
    // does nothing.
    if (!engine || engine->inTransaction())
        return;
    try {
        engine->beginReadTransaction();
    } catch (const EDatabaseError&) {
        return; // the reads fail on their own
    }
    // The flag makes RunWriteTransaction refuse writes while this snapshot is open.
    dm.m_readSnapshot = true;
    m_dm = &dm;
}

TReadSnapshot::~TReadSnapshot() {
    // The flag may already be cleared, for example by TDM::close; the transaction is then not
    // ended here.
    if (!m_dm || !m_dm->inReadSnapshot())
        return;
    m_dm->m_readSnapshot = false;
    if (DbEngine* engine = m_dm->engine()) {
        try {
            // Only reads ran, so committing ends the transaction; a failure is rolled back quietly
            // because a destructor must not throw.
            engine->commit();
        } catch (const EDatabaseError&) {
            RollbackQuietly(*engine);
        }
    }
}

// ---------------------------------------------------------------------------

BoundSql operator+(BoundSql left, const BoundSql& right) {
    // Texts and values are appended in the same order, so the '?' marks of left keep coming before
    // those of right.
    left.text += right.text;
    left.values += right.values;
    return left;
}

QVariant BoundText(const QString& text) {
    // A null QString is bound as an empty string instead of NULL.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// ---------------------------------------------------------------------------

TDataSet::TDataSet(TDM& dm, QObject* parent)
    : QObject(parent)
    , m_dm(&dm) {}

void TDataSet::setCommandText(const QString& sql, const QVariantList& values) {
    m_commandText = sql;
    m_parameters = values;
}

void TDataSet::open() {
    close();
    DbRows result = EngineOf(*m_dm).query(m_commandText, m_parameters);
    // Quotes are stripped from column names so lookups by the plain name work.
    for (QString& field : result.fields)
        field.remove(u'"');
    m_fields = std::move(result.fields);
    m_rows = std::move(result.rows);
    m_row = 0;
    m_state = State::Browse;
    Q_EMIT reset();
}

void TDataSet::close() {
    const bool wasActive = active();
    m_fields.clear();
    m_rows.clear();
    m_buffer.clear();
    m_changed.clear();
    m_row = 0;
    m_state = State::Inactive;
    // reset is emitted only when a result was showing, so closing an already closed dataset is
    // silent.
    if (wasActive)
        Q_EMIT reset();
}

void TDataSet::next() {
    // The position stops at one past the last row.
    if (m_row < m_rows.size())
        ++m_row;
}

void TDataSet::last() {
    m_row = m_rows.isEmpty() ? 0 : int(m_rows.size()) - 1;
}

void TDataSet::setRecNo(int row) {
    // Example: with 3 rows, setRecNo(7) gives 3 and setRecNo(-1) gives 0.
    m_row = std::clamp(row, 0, int(m_rows.size()));
}

int TDataSet::fieldIndex(const QString& name) const {
    // For duplicate names the first column wins.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TDataSet::requireField(const QString& name) const {
    const int index = fieldIndex(name);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("no field named %1").arg(name));
    return index;
}

QVariant TDataSet::value(int field) const {
    if (field < 0 || field >= m_fields.size())
        throw EDatabaseError(QStringLiteral("no field number %1").arg(field));
    if (m_state == State::Insert || m_state == State::Edit)
        return m_buffer.value(field);
    if (eof())
        throw EDatabaseError(QStringLiteral("no current row"));
    return m_rows[m_row][field];
}

QVariant TDataSet::value(const QString& name) const {
    return value(requireField(name));
}

QVariant TDataSet::valueAt(int row, int field) const {
    // An out-of-range row or field gives an invalid QVariant instead of throwing.
    return m_rows.value(row).value(field);
}

QString TDataSet::asString(int field) const {
    const QVariant v = value(field);
    // NULL reads as an empty string here and as 0 in asInteger and asFloat.
    return v.isValid() ? v.toString() : QString();
}

QString TDataSet::asString(const QString& name) const {
    return asString(requireField(name));
}

qint64 TDataSet::asInteger(const QString& name) const {
    const QVariant v = value(name);
    return v.isValid() ? v.toLongLong() : 0;
}

double TDataSet::asFloat(const QString& name) const {
    const QVariant v = value(name);
    return v.isValid() ? v.toDouble() : 0.0;
}

QDateTime TDataSet::asDateTime(const QString& name) const {
    const QVariant v = value(name);
    if (!v.isValid())
        return QDateTime();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    // A value that is not a QDateTime is taken as stored text and converted back.
    return DateTimeFromStorage(v.toString());
}

void TDataSet::sort(const QString& name, bool descending) {
    requireBrowse("sort");
    const int field = requireField(name);
    // The column counts as numeric only when every non-NULL value is an integer or a double; one
    // other value makes the sort use the collator.
    bool numeric = true;
    for (const auto& row : m_rows) {
        const QVariant& v = row[field];
        const int type = v.typeId();
        if (v.isValid() && type != QMetaType::LongLong && type != QMetaType::Int &&
            type != QMetaType::Double) {
            numeric = false;
            break;
        }
    }
    QVector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // NULL sorts before every value.
    if (numeric) {
        auto key = [&](int r) {
            const QVariant& v = m_rows[r][field];
            // false sorts before true, so invalid values come first, then by number.
            return std::pair<bool, double>(v.isValid(), v.toDouble());
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return descending ? key(b) < key(a) : key(a) < key(b); });
    } else {
        // Sort keys are built once per row, so comparisons do not collate strings again.
        const QCollator& collator = PinyinCollator();
        std::vector<QCollatorSortKey> keys;
        keys.reserve(m_rows.size());
        for (const auto& row : m_rows)
            keys.push_back(collator.sortKey(row[field].toString()));
        auto less = [&](int a, int b) {
            const bool va = m_rows[a][field].isValid(), vb = m_rows[b][field].isValid();
            if (va != vb)
                return !va;
            return keys[a].compare(keys[b]) < 0;
        };
        // stable_sort keeps rows with equal keys in their loaded order; descending swaps the
        // arguments of the same comparison.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return descending ? less(b, a) : less(a, b); });
    }
    QVector<QVector<QVariant>> sorted;
    sorted.reserve(m_rows.size());
    for (int r : order)
        sorted.append(std::move(m_rows[r]));
    m_rows = std::move(sorted);
    m_row = 0;
    Q_EMIT reset();
}

QString TDataSet::tableName() const {
    // Example: "select * from [TStock] where ..." gives TStock.
    static const QRegularExpression from(QStringLiteral(R"(\bfrom\s+\[?(\w+)\]?)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(m_commandText);
    if (!m.hasMatch())
        throw EDatabaseError(QStringLiteral("the statement names no table to edit"));
    return m.captured(1);
}

void TDataSet::requireBrowse(const char* operation) const {
    if (m_state != State::Browse)
        throw EDatabaseError(QStringLiteral("cannot %1: the dataset is %2")
                                 .arg(QLatin1String(operation), m_state == State::Inactive
                                                                    ? QStringLiteral("closed")
                                                                    : QStringLiteral("being edited")));
}

void TDataSet::append() {
    requireBrowse("append");
    // The new row starts with every field invalid; only fields set later are written.
    m_buffer = QVector<QVariant>(m_fields.size());
    m_changed.clear();
    m_state = State::Insert;
}

void TDataSet::edit() {
    requireBrowse("edit");
    if (eof())
        throw EDatabaseError(QStringLiteral("no current row to edit"));
    // m_rows keeps the row as it was read, for the check in post.
    m_buffer = m_rows[m_row];
    m_changed.clear();
    m_state = State::Edit;
}

void TDataSet::setValue(const QString& name, const QVariant& value) {
    if (m_state != State::Insert && m_state != State::Edit)
        throw EDatabaseError(QStringLiteral("the dataset is not being edited"));
    const int field = requireField(name);
    m_buffer[field] = ToStorage(value);
    // Each field is listed once, in the order first set; only these are written.
    if (!m_changed.contains(m_fields[field]))
        m_changed.append(m_fields[field]);
}

void TDataSet::post(const std::function<void()>& beforeWrite) {
    if (m_state != State::Insert && m_state != State::Edit)
        throw EDatabaseError(QStringLiteral("the dataset is not being edited"));
    DbEngine& engine = EngineOf(*m_dm);
    const QString table = tableName();
    // The ID is needed to check the row before an update and to read the written row back.
    const int idField = requireField(QStringLiteral("ID"));
    QVector<QVariant> written;
    RunWriteTransaction(
        [&] {
            // beforeWrite runs inside the transaction, so its writes commit or roll back with the
            // row.
            if (beforeWrite)
                beforeWrite();
            QStringList names;
            QVariantList values;
            for (const QString& f : m_changed) {
                names.append(u'[' + f + u']');
                values.append(m_buffer[fieldIndex(f)]);
            }
            QVariant id;
            if (m_state == State::Insert) {
                QString sql;
                if (names.isEmpty()) {
                    // With no field set, the row takes the table's defaults.
                    sql = QStringLiteral("insert into [%1] default values").arg(table);
                } else {
                    QStringList marks(names.size(), QStringLiteral("?"));
                    sql = QStringLiteral("insert into [%1] (%2) values (%3)")
                              .arg(table, names.join(u','), marks.join(u','));
                }
                qint64 inserted = 0;
                engine.execute(sql, values, &inserted);
                id = inserted;
            } else {
                // The row must still be as it was read: another user's change
                // is never overwritten, and a deleted row is no saved row.
                id = m_rows[m_row][idField];
                QVector<QVariant> now;
                if (!ReadRow(engine, table, id, m_fields, m_rows[m_row], now))
                    throw ERecordChanged(true);
                for (int f = 0; f < m_fields.size(); ++f) {
                    // Every field is compared, not only the changed ones; fields the table lacks
                    // came from the row as read and so compare equal.
                    if (now[f] != m_rows[m_row][f])
                        throw ERecordChanged(false);
                }
                // With nothing changed only the check runs and no update is issued.
                if (!names.isEmpty()) {
                    QStringList sets;
                    for (const QString& n : names)
                        sets.append(n + QStringLiteral("=?"));
                    values.append(id);
                    engine.execute(
                        QStringLiteral("update [%1] set %2 where ID=?").arg(table, sets.join(u',')), values);
                }
            }
            // The row as stored, so that a later edit compares like with like.
            if (!ReadRow(engine, table, id, m_fields, m_buffer, written))
                throw EDatabaseError(QStringLiteral("the row written is not in %1").arg(table));
        },
        *m_dm);
    // The dataset changes only after the commit; an error leaves it editing, with the buffer
    // intact.
    if (m_state == State::Insert) {
        m_rows.append(written);
        m_row = int(m_rows.size()) - 1;
    } else {
        m_rows[m_row] = written;
    }
    m_buffer.clear();
    m_changed.clear();
    m_state = State::Browse;
    // After an insert the position is the new last row.
    Q_EMIT rowWritten(m_row);
}

void TDataSet::cancel() {
    // Outside editing, cancel does nothing.
    if (m_state == State::Insert || m_state == State::Edit) {
        m_buffer.clear();
        m_changed.clear();
        m_state = State::Browse;
    }
}

void TDataSet::deleteRow() {
    requireBrowse("delete");
    if (eof())
        throw EDatabaseError(QStringLiteral("no current row to delete"));
    const int idField = requireField(QStringLiteral("ID"));
    // The delete is keyed on the ID alone and runs directly on the engine, outside
    // RunWriteTransaction.
    EngineOf(*m_dm).execute(QStringLiteral("delete from [%1] where ID=?").arg(tableName()),
                            {m_rows[m_row][idField]});
    const int removed = m_row;
    m_rows.remove(removed);
    // After the last row is removed the position moves to the new last row; an emptied dataset
    // stays at 0.
    if (m_row >= m_rows.size() && m_row > 0)
        m_row = int(m_rows.size()) - 1;
    Q_EMIT rowRemoved(removed);
}

// ---------------------------------------------------------------------------

TCommand::TCommand(TDM& dm)
    : m_dm(&dm) {}

void TCommand::setCommandText(const QString& sql, const QVariantList& values) {
    m_commandText = sql;
    m_parameters = values;
}

int TCommand::execute() {
    return int(EngineOf(*m_dm).execute(m_commandText, m_parameters));
}

qint64 TCommand::insert() {
    qint64 id = 0;
    // id stays 0 unless the engine writes the inserted row's ID into it.
    EngineOf(*m_dm).execute(m_commandText, m_parameters, &id);
    return id;
}
