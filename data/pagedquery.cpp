/*
 * Reads a filtered, ordered list of rows on demand, one page of PageSize rows at a time, and
 * counts and sums the whole list in a separate aggregate statement. setSource() fixes the parts of
 * the statements and open() must follow before anything is read. readFirstPage() reads page 0 and
 * schedules the aggregate. valueAt() goes through page(), which reads a missing page either by
 * seeking from a neighbour's key (keyCondition) or by offset from the nearer end, and keep()
 * caches it with least-recently-used eviction. The page cache and key maps are mutable, so const
 * readers can fill them.
 */
#include "data/pagedquery.h"

#include "data/datamodule.h"
#include "data/tablecolumns.h"

#include <QTimer>
#include <algorithm>

namespace {

// Turns a closed connection into an EDatabaseError, so every read below fails the same way instead
// of reaching a null engine.
DbEngine& EngineOf(const TDM& dm) {
    DbEngine* engine = dm.engine();
    if (!engine)
        throw EDatabaseError(QStringLiteral("the database connection is closed"));
    return *engine;
}

QString Bracketed(const QString& name) {
    return QLatin1Char('[') + name + QLatin1Char(']');
}

// How many IDs beyond a page's key the rows of the next page are first looked
// for among.
constexpr qint64 NearIds = 50 * TPagedQuery::PageSize;

// Matches the name case-insensitively; the first matching column wins.
std::optional<ColumnKind> KindIn(const QVector<TableColumn>& columns, const QString& field) {
    for (const TableColumn& column : columns)
        if (column.name.compare(field, Qt::CaseInsensitive) == 0)
            return column.kind;
    return std::nullopt;
}

// The kind of a field of the list: a column of the key table, else of the
// first table of the schema that has it.
ColumnKind FieldKind(const QString& table, const QString& field) {
    if (const auto kind = KindIn(ColumnsOf(table), field))
        return *kind;
    for (const SchemaTable& other : SchemaTables())
        if (const auto kind = KindIn(other.columns, field))
            return *kind;
    // A field that no table of the schema has is treated as text, so it is ordered through
    // pinyinOrdered.
    return ColumnKind::Text;
}

} // namespace

TPagedQuery::TPagedQuery(TDM& dm, QObject* parent)
    : QObject(parent)
    , m_dm(&dm) {}

// Resets m_readFrom as well, since a whole-table read chosen for an earlier source no longer
// applies; nothing is read until open().
void TPagedQuery::setSource(const QString& table, const BoundSql& conditions) {
    m_table = table;
    m_columns = QStringLiteral("*");
    m_from = Bracketed(table);
    m_joined = false;
    m_readFrom = m_from;
    m_conditions = conditions;
}

// The from text is used as given, so it must already name its tables in the desktop dialect.
void TPagedQuery::setSource(const QString& columns, const QString& from, const QString& keyTable,
                            const BoundSql& conditions) {
    m_table = keyTable;
    m_columns = columns;
    m_from = from;
    m_joined = true;
    m_readFrom = m_from;
    m_conditions = conditions;
}

void TPagedQuery::setDefaultOrder(const QString& field, bool descending) {
    // ID is stored as empty because an empty order field already means ID alone; otherwise ID
    // would be ordered twice.
    m_defaultField = field.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0 ? QString() : field;
    m_defaultDescending = descending;
}

void TPagedQuery::open() {
    m_orderField = m_defaultField;
    m_descending = m_defaultDescending;
    m_sortedField.clear();
    readFirstPage();
}

// Emits reset only when the list was active, so closing twice signals once; the source and fields
// stay for a later open().
void TPagedQuery::close() {
    const bool was = m_active;
    m_active = false;
    m_countKnown = false;
    m_count = 0;
    m_row = 0;
    m_pages.clear();
    m_recent.clear();
    m_firstKeys.clear();
    m_lastKeys.clear();
    m_sums.clear();
    if (was)
        Q_EMIT reset();
}

// Everything is cleared before the read, so a failing read leaves an inactive, empty list and
// still signals reset before rethrowing.
void TPagedQuery::readFirstPage() {
    m_active = false;
    m_countKnown = false;
    m_pages.clear();
    m_recent.clear();
    m_firstKeys.clear();
    m_lastKeys.clear();
    m_sums.clear();
    m_row = 0;
    m_count = 0;
    DbRows first;
    try {
        BoundSql statement = selectStatement() + BoundSql{orderClause(false), {}};
        statement.text += QStringLiteral(" limit %1").arg(PageSize);
        // The near-ID read is tried first; it gives nothing unless the list is ordered by ID on a
        // plain source and a whole page lies in the window, and then the ordered select runs.
        std::optional<DbRows> near = readNearKey(QVariant(), false);
        first = near ? std::move(*near) : EngineOf(*m_dm).query(statement.text, statement.values);
    } catch (...) {
        Q_EMIT reset();
        throw;
    }
    m_fields = first.fields;
    // The ID field is required because page keys, rowOfId and deleteRow all locate rows by it.
    m_idField = fieldIndex(QStringLiteral("ID"));
    if (m_idField < 0)
        throw EDatabaseError(QStringLiteral("a paged list needs an ID field"));
    m_orderFieldIndex = m_orderField.isEmpty() ? m_idField : fieldIndex(m_orderField);
    m_active = true;
    // Until the aggregate runs, the list is only as long as this first page.
    m_count = int(first.rows.size());
    keep(0, Page{std::move(first.rows)});
    // For example, 150 rows mean the whole list is in hand; exactly 200 rows may be the first of
    // many, so counting is deferred.
    if (m_count < PageSize) {
        // The whole list is in hand: its aggregate costs no more than the page.
        runAggregate();
    } else if (!m_countPending) {
        // Shown first, counted right after.
        m_countPending = true;
        // A zero-delay timer runs only after control returns to the event loop, so the first page
        // is shown before the count. m_countPending keeps a second open from scheduling a second
        // timer, and the lambda checks again because the list may have closed or been counted by
        // then.
        QTimer::singleShot(0, this, [this] {
            m_countPending = false;
            if (m_active && !m_countKnown) {
                try {
                    fetchCount();
                } catch (const EDatabaseError&) {
                    // The list stays as long as what was read; the next action reads again.
                }
            }
        });
    }
    Q_EMIT reset();
}

void TPagedQuery::fetchCount() {
    if (!m_active || m_countKnown)
        return;
    runAggregate();
}

// Counts the rows and sums m_sumFields over the same conditions, then chooses in m_readFrom how
// later page reads name the source.
void TPagedQuery::runAggregate() {
    DbEngine& engine = EngineOf(*m_dm);
    const QString wholeTable = m_joined ? m_from : engine.wholeTableRead(m_from);
    QString sums;
    for (const QString& field : std::as_const(m_sumFields))
        sums += QStringLiteral(", sum(%1)").arg(Bracketed(field));
    const auto aggregate = [&](const QString& columns, const QString& from) {
        const BoundSql statement =
            BoundSql{QStringLiteral("select %1 from %2 where 1=1").arg(columns, from), {}} + m_conditions;
        return engine.query(statement.text, statement.values).rows.value(0);
    };
    QVector<QVariant> row;
    // When the engine has no different whole-table form, or the source is a join, one statement
    // gives both the count and the sums.
    if (wholeTable == m_from) {
        row = aggregate(QStringLiteral("count(*)") + sums, m_from);
    } else {
        // Reading through an index of the conditions fetches a page of the
        // table for nearly every row. The count needs the index alone; when
        // the rows are more than a tenth of the table, one pass over the whole
        // table sums them, and reads each page of the list in another order,
        // far sooner.
        const qint64 count = aggregate(QStringLiteral("count(*)"), m_from).value(0).toLongLong();
        // The highest ID is taken as the table's size. For example, 30,000 matching rows against a
        // highest ID of 200,000 give 300,000 > 200,000, so the whole-table read is chosen; 10,000
        // rows stay with the index.
        const qint64 tableRows =
            engine.query(QStringLiteral("select max(ID) from %1").arg(m_from)).rows.value(0).value(0).toLongLong();
        m_readFrom = count * 10 > tableRows ? wholeTable : m_from;
        // Without sum fields the count just read is the whole result, so no second statement is
        // run.
        row = sums.isEmpty() ? QVector<QVariant>{count} : aggregate(QStringLiteral("count(*)") + sums, m_readFrom);
    }
    // Sums follow the count in the row and are keyed in lower case, the same way sum() looks them
    // up; a sum over no rows is invalid.
    m_count = int(row.value(0).toLongLong());
    m_sums.clear();
    for (int i = 0; i < m_sumFields.size(); ++i)
        m_sums.insert(m_sumFields[i].toLower(), row.value(i + 1));
    // The count is marked known before countArrived is emitted, so slots see the final count and
    // sums.
    m_countKnown = true;
    Q_EMIT countArrived();
}

// May run the aggregate synchronously, so it can throw EDatabaseError.
int TPagedQuery::recordCount() {
    fetchCount();
    return m_count;
}

// Reaching the end of an uncounted list runs the aggregate, so eof() means the true end. For
// example, at row 199 of a first page of 200, next() gives 200 and the count may then turn out to
// be 5,000.
void TPagedQuery::next() {
    if (m_row < m_count)
        ++m_row;
    if (m_row >= m_count && !m_countKnown) {
        fetchCount();
    }
}

// Clamps to 0..count-1; an empty list stands at 0.
void TPagedQuery::setRecNo(int row) {
    if (row >= m_count && !m_countKnown)
        fetchCount();
    m_row = std::clamp(row, 0, std::max(0, m_count - 1));
}

int TPagedQuery::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TPagedQuery::requireField(const QString& name) const {
    const int field = fieldIndex(name);
    if (field < 0)
        throw EDatabaseError(QStringLiteral("no field %1 in the list").arg(name));
    return field;
}

// A NULL field comes back invalid, so the as... readers below give an empty text, 0, 0.0 or an
// invalid date and time for it.
QVariant TPagedQuery::value(const QString& name) const {
    return valueAt(m_row, requireField(name));
}

QString TPagedQuery::asString(int field) const {
    const QVariant v = valueAt(m_row, field);
    return v.isValid() ? v.toString() : QString();
}

QString TPagedQuery::asString(const QString& name) const {
    return asString(requireField(name));
}

qint64 TPagedQuery::asInteger(const QString& name) const {
    const QVariant v = value(name);
    return v.isValid() ? v.toLongLong() : 0;
}

double TPagedQuery::asFloat(const QString& name) const {
    const QVariant v = value(name);
    return v.isValid() ? v.toDouble() : 0.0;
}

QDateTime TPagedQuery::asDateTime(const QString& name) const {
    const QVariant v = value(name);
    if (!v.isValid())
        return QDateTime();
    // The stored text is parsed with DateTimeFromStorage, not by QVariant's own conversion.
    return DateTimeFromStorage(v.toString());
}

// Out-of-range rows or fields give an invalid value. A row whose page is not held is read from the
// database and may throw; for example, row 450 is page 2, index 50.
QVariant TPagedQuery::valueAt(int row, int field) const {
    if (!m_active || row < 0 || row >= m_count || field < 0 || field >= m_fields.size())
        return QVariant();
    const Page& held = page(row / PageSize);
    return held.rows.value(row % PageSize).value(field);
}

// requireField throws before any state changes when the field is not listed.
void TPagedQuery::sort(const QString& field, bool descending) {
    requireField(field);
    m_orderField = field.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0 ? QString() : field;
    m_descending = descending;
    m_sortedField = field;
    // The order changes nothing of the count and the sums.
    const bool known = m_countKnown;
    const int count = m_count;
    const QHash<QString, QVariant> sums = m_sums;
    // When the count is unknown, a full reread also schedules the aggregate; otherwise the saved
    // count and sums are kept, since order does not change them.
    if (!known) {
        readFirstPage();
        return;
    }
    m_active = false;
    m_pages.clear();
    m_recent.clear();
    m_firstKeys.clear();
    m_lastKeys.clear();
    m_row = 0;
    BoundSql statement = selectStatement() + BoundSql{orderClause(false), {}};
    statement.text += QStringLiteral(" limit %1").arg(PageSize);
    DbRows first = EngineOf(*m_dm).query(statement.text, statement.values);
    m_orderFieldIndex = m_orderField.isEmpty() ? m_idField : fieldIndex(m_orderField);
    keep(0, Page{std::move(first.rows)});
    m_active = true;
    m_countKnown = true;
    m_count = count;
    m_sums = sums;
    Q_EMIT reset();
}

// Remembers the place first. If the ID is no longer listed, the same place is used, and setRecNo
// clamps it: place 37 of a list now 37 long becomes 36.
void TPagedQuery::reopenAt(const QVariant& id) {
    const int place = m_row;
    readFirstPage();
    int row = id.isValid() ? rowOfId(id) : -1;
    if (row < 0)
        row = place;
    setRecNo(row);
}

// Held pages are searched first; otherwise the row's key is fetched and the rows before it are
// counted, which equals its 0-based place.
int TPagedQuery::rowOfId(const QVariant& id) {
    if (!m_active || !id.isValid())
        return -1;
    // Among the rows held first; then counted by the engine from the row's key.
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        for (int i = 0; i < it->rows.size(); ++i)
            if (it->rows[i].value(m_idField) == id)
                return it.key() * PageSize + i;
    }
    const QString keyColumn = m_orderField.isEmpty() ? idColumn() : orderColumn();
    // The ID is bound first because its '?' comes before the conditions' marks in the text.
    const BoundSql find =
        BoundSql{QStringLiteral("select %1, %2 from %3 where %2=?").arg(keyColumn, idColumn(), m_from),
                 {id}} +
        m_conditions;
    const DbRows found = EngineOf(*m_dm).query(find.text, find.values);
    if (found.rows.isEmpty())
        return -1;
    // Column 0 is the order key (the ID itself when ordered by ID), and column 1 is the ID.
    const Key key{found.rows[0].value(0), found.rows[0].value(1)};
    const BoundSql before = BoundSql{QStringLiteral("select count(*) from %1 where 1=1").arg(m_from), {}} +
                            m_conditions + keyCondition(key, false);
    const DbRows counted = EngineOf(*m_dm).query(before.text, before.values);
    return int(counted.rows.value(0).value(0).toLongLong());
}

// Deletes from the key table by ID, even for a join, then rereads the list standing on the same
// place.
void TPagedQuery::deleteRow() {
    if (!m_active || eof())
        throw EDatabaseError(QStringLiteral("no current row to delete"));
    const QVariant id = valueAt(m_row, m_idField);
    EngineOf(*m_dm).execute(QStringLiteral("delete from %1 where ID=?").arg(Bracketed(m_table)), {id});
    reopenAt(QVariant());
}

// In a join the ID is qualified with the key table so that IDs of joined tables are not ambiguous.
QString TPagedQuery::idColumn() const {
    return m_joined ? Bracketed(m_table) + QStringLiteral(".ID") : QStringLiteral("ID");
}

QString TPagedQuery::orderColumn() const {
    const QString field = Bracketed(m_orderField);
    // Only a column of the key table is qualified; any other field is left as the joins and
    // conditions name it.
    return m_joined && KindIn(ColumnsOf(m_table), m_orderField) ? Bracketed(m_table) + u'.' + field : field;
}

QString TPagedQuery::orderedColumn() const {
    const QString column = orderColumn();
    // Text columns go through the engine's pinyin ordering; numbers and dates compare as they are.
    return FieldKind(m_table, m_orderField) == ColumnKind::Text ? EngineOf(*m_dm).pinyinOrdered(column)
                                                                : column;
}

QString TPagedQuery::orderClause(bool reversed) const {
    // reversed flips the list's direction, and ID follows with the same direction so the order is
    // total. For example, descending and reversed gives ascending.
    const QString direction = m_descending != reversed ? QStringLiteral(" desc") : QString();
    if (m_orderField.isEmpty())
        return QStringLiteral(" order by ") + idColumn() + direction;
    return QStringLiteral(" order by ") + orderedColumn() + direction + QStringLiteral(", ") + idColumn() +
           direction;
}

// NULL stands before every value in ascending order and after every value in
// descending order, on both engines.
BoundSql TPagedQuery::keyCondition(const Key& key, bool after) const {
    // Moving along the list's order: towards larger keys when ascending.
    const bool larger = after != m_descending;
    // For example, a descending list reading after a key moves to smaller keys, so "<" is used.
    const QString beyond = larger ? QStringLiteral(">") : QStringLiteral("<");
    const QString id = idColumn();
    // With ID order, the ID comparison alone is the seek.
    if (m_orderField.isEmpty())
        return {QStringLiteral(" and %1%2?").arg(id, beyond), {key.id}};
    const QString field = orderColumn();
    // A NULL key: when ascending, NULLs stand first, so everything non-null lies beyond it, and so
    // do the NULLs with larger IDs.
    if (!key.value.isValid()) {
        if (larger) // past the NULLs: every value, and the NULLs further on by ID
            return {QStringLiteral(" and (%1 is not null or %2%3?)").arg(field, id, beyond), {key.id}};
        // Before a NULL key only NULLs with smaller IDs can stand.
        return {QStringLiteral(" and %1 is null and %2%3?").arg(field, id, beyond), {key.id}};
    }
    // Compared in the order the rows are read in: text by pinyin.
    const QString ordered = orderedColumn();
    // Moving towards smaller keys, the NULLs lie on that side of every value, so they are
    // included.
    const QString nulls = larger ? QString() : QStringLiteral(" or %1 is null").arg(field);
    // The value is bound twice, once for each '?' of the ordered column, then the ID. For example,
    // ascending after ('b', 7) picks rows above 'b', or equal to 'b' with ID > 7.
    return {QStringLiteral(" and (%1%2?%3 or (%1=? and %4%2?))").arg(ordered, beyond, nulls, id),
            {key.value, key.value, key.id}};
}

BoundSql TPagedQuery::selectStatement() const {
    // "where 1=1" lets every condition begin with " and ". m_readFrom carries the whole-table read
    // once the aggregate has chosen it.
    return BoundSql{QStringLiteral("select %1 from %2 where 1=1").arg(m_columns, m_readFrom), {}} + m_conditions;
}

QVector<QVector<QVariant>> TPagedQuery::readRows(const BoundSql& conditions, bool reversed,
                                                 int offset) const {
    BoundSql statement = selectStatement() + conditions + BoundSql{orderClause(reversed), {}};
    statement.text += QStringLiteral(" limit %1").arg(PageSize);
    if (offset > 0)
        statement.text += QStringLiteral(" offset %1").arg(offset);
    QVector<QVector<QVariant>> rows = EngineOf(*m_dm).query(statement.text, statement.values).rows;
    // A reversed read fetches the PageSize rows just before a key, nearest first, and flipping
    // them restores the list's order.
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

std::optional<DbRows> TPagedQuery::readNearKey(const QVariant& beyond, bool reversed, int limit) const {
    // This read selects * from the key table alone, so it only fits a plain source ordered by ID.
    if (!m_orderField.isEmpty() || m_joined)
        return std::nullopt;
    // A list mostly shows the latest records, whose IDs stand together at the
    // end of the table: the rows of the next IDs, read in the table's own
    // order, hold the page far quicker than an index of the conditions,
    // through which every row they pick would be read and sorted first.
    const bool descending = m_descending != reversed;
    DbEngine& engine = EngineOf(*m_dm);
    qint64 from = 0;
    if (beyond.isValid()) {
        from = beyond.toLongLong();
    } else {
        // Without a starting ID, the read starts just past the end of the order.
        const DbRows end = engine.query(QStringLiteral("select %1(ID) from %2")
                                            .arg(descending ? QStringLiteral("max") : QStringLiteral("min"),
                                                 Bracketed(m_table)));
        const QVariant id = end.rows.value(0).value(0);
        // An empty table has no max or min, so nothing is read here.
        if (!id.isValid())
            return std::nullopt;
        // For example, descending with a highest ID of 10,000 gives from 10,001 and to 1, so the
        // window is 1 <= ID < 10,001.
        from = id.toLongLong() + (descending ? 1 : -1);
    }
    const qint64 to = descending ? from - NearIds : from + NearIds;
    BoundSql statement{QStringLiteral("select * from %1 where 1=1").arg(engine.wholeTableRead(Bracketed(m_table))),
                       {}};
    statement = statement + m_conditions +
                BoundSql{descending ? QStringLiteral(" and ID<? and ID>=?") : QStringLiteral(" and ID>? and ID<=?"),
                         {from, to}} +
                BoundSql{descending ? QStringLiteral(" order by ID desc") : QStringLiteral(" order by ID"), {}};
    statement.text += QStringLiteral(" limit %1").arg(limit);
    DbRows rows = engine.query(statement.text, statement.values);
    // With fewer than limit rows in the window, rows further along could belong to the page, so
    // the caller falls back to the ordered select.
    if (rows.rows.size() < limit)
        return std::nullopt;
    return rows;
}

const TPagedQuery::Page& TPagedQuery::page(int number) const {
    auto held = m_pages.find(number);
    // A hit moves the page to the most recently used end.
    if (held != m_pages.end()) {
        m_recent.removeOne(number);
        m_recent.append(number);
        return *held;
    }
    const int first = number * PageSize;
    // The last page may be short: with a count of 450, page 2 starts at 400 and holds 50 rows.
    const int rowsInPage = std::min(PageSize, m_count - first);
    QVector<QVector<QVariant>> rows;
    std::optional<DbRows> near;
    // Only full pages have a last key, so a short page never serves as the neighbour to read
    // after.
    if (m_lastKeys.contains(number - 1)) {
        near = readNearKey(m_lastKeys[number - 1].id, false);
        rows = near ? std::move(near->rows) : readRows(keyCondition(m_lastKeys[number - 1], true), false, 0);
    } else if (m_firstKeys.contains(number + 1) && rowsInPage == PageSize) {
        near = readNearKey(m_firstKeys[number + 1].id, true);
        if (near)
            std::reverse(near->rows.begin(), near->rows.end());
        rows = near ? std::move(near->rows) : readRows(keyCondition(m_firstKeys[number + 1], false), true, 0);
    } else if (m_countKnown && first > m_count / 2) {
        // Nearer the end: counted back from it, in the reversed order.
        const int fromEnd = m_count - first - rowsInPage;
        near = fromEnd == 0 ? readNearKey(QVariant(), true, rowsInPage) : std::nullopt;
        if (near) {
            rows = std::move(near->rows);
        } else {
            BoundSql statement = selectStatement() + BoundSql{orderClause(true), {}};
            statement.text += QStringLiteral(" limit %1").arg(rowsInPage);
            if (fromEnd > 0)
                statement.text += QStringLiteral(" offset %1").arg(fromEnd);
            rows = EngineOf(*m_dm).query(statement.text, statement.values).rows;
        }
        std::reverse(rows.begin(), rows.end());
    } else {
        // Otherwise the page is read by offset from the start, for example offset 600 for page 3.
        rows = readRows({}, false, first);
    }
    keep(number, Page{std::move(rows)});
    return m_pages[number];
}

// Keys outlive the pages they came from, so an evicted neighbour's key still lets a page be read
// by seeking.
void TPagedQuery::keep(int number, Page page) const {
    if (!page.rows.isEmpty()) {
        m_firstKeys.insert(number, keyOf(page.rows.first()));
        if (page.rows.size() == PageSize)
            m_lastKeys.insert(number, keyOf(page.rows.last()));
    }
    m_pages.insert(number, std::move(page));
    m_recent.removeOne(number);
    m_recent.append(number);
    // The page just kept is last in m_recent, so eviction drops others; a 65th page drops the
    // least recently used one.
    while (m_recent.size() > MaxPages)
        m_pages.remove(m_recent.takeFirst());
}

// With ID order, m_orderFieldIndex is the ID field, so both parts of the key are the ID.
TPagedQuery::Key TPagedQuery::keyOf(const QVector<QVariant>& row) const {
    return {row.value(m_orderFieldIndex), row.value(m_idField)};
}
