#pragma once
// A list of one table's rows (with fields of tables joined to it) that reads
// them by pages as they are asked for, so that a list of millions of records
// costs what is looked at, not what the database holds. It knows the number
// of rows, and the sums a footer shows, from one aggregate statement over the
// same conditions; on a long list that statement runs after the first page
// is shown (countKnown() tells), and until it has run the list is as long as
// what was read.
//
// The rows stand in the order of one field and then ID, both ascending or
// both descending, so the order is total and stable; text is ordered by
// pinyin, by the engine (DbEngine::pinyinOrdered). A page that follows (or
// precedes) one read before is read by its neighbour's key; a page far away
// by its place, counted from the nearer end. At most MaxPages pages are kept,
// the least recently used given up first.
//
// Navigation, reading of the current row and deletion mirror TDataSet, so the
// windows, the grid and the exports treat both alike.

#include "data/dataset.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

class TDM;

class TPagedQuery : public QObject {
    Q_OBJECT
public:
    static constexpr int PageSize = 200;
    static constexpr int MaxPages = 64;

    explicit TPagedQuery(TDM& dm, QObject* parent = nullptr);

    TDM& dataModule() const { return *m_dm; }

    // The rows of table that meet conditions (clauses each starting with
    // " and ", values bound), and the fields the aggregate sums.
    void setSource(const QString& table, const BoundSql& conditions);
    // The rows of a join: the fields of columns (a select list) of the rows of
    // from (tables and their joins) that meet conditions, one row for each row
    // of keyTable, whose ID is the rows' key (and deleteRow() deletes from).
    // The conditions name their columns with their tables; an order field of
    // keyTable is named with it, any other as it is.
    void setSource(const QString& columns, const QString& from, const QString& keyTable,
                   const BoundSql& conditions);
    void setSumFields(const QStringList& fields) { m_sumFields = fields; }
    // The order a list opens in: by field (ID when empty), and ID.
    void setDefaultOrder(const QString& field, bool descending);

    // Reads the first page in the default order; throws EDatabaseError.
    void open();
    void close();
    bool active() const { return m_active; }
    TDataSet::State state() const { return m_active ? TDataSet::State::Browse : TDataSet::State::Inactive; }

    // Whether the aggregate has run; fetchCount() runs it now if not.
    bool countKnown() const { return m_countKnown; }
    void fetchCount();
    // The rows known so far: every row once the count is known.
    int knownCount() const { return m_count; }
    // The number of rows (runs the aggregate when it has not run yet).
    int recordCount();
    // The sum of a field given to setSumFields, once the count is known.
    QVariant sum(const QString& field) const { return m_sums.value(field.toLower()); }

    bool isEmpty() const { return m_count == 0; }
    bool eof() const { return m_row >= m_count; }
    void first() { m_row = 0; }
    void next();
    int recNo() const { return m_row; }
    void setRecNo(int row);

    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString& name) const;

    QVariant value(int field) const { return valueAt(m_row, field); }
    QVariant value(const QString& name) const;
    QString asString(const QString& name) const;
    QString asString(int field) const;
    qint64 asInteger(const QString& name) const;
    double asFloat(const QString& name) const;
    QDateTime asDateTime(const QString& name) const;
    // Any row's field; reads its page when it is not held.
    QVariant valueAt(int row, int field) const;

    // Reads the list again in the order of field (ascending or descending, ID
    // breaking ties); the current row goes to the first.
    void sort(const QString& field, bool descending);
    // The field sort() last ordered the list by; empty in the opening order.
    QString sortedField() const { return m_sortedField; }
    bool orderDescending() const { return m_descending; }

    // Reads the list again in its order, with the aggregate, standing on the
    // row with the ID when it is listed, else on the same place.
    void reopenAt(const QVariant& id);
    // The place of the row with the ID in the list's order; -1 when not listed.
    int rowOfId(const QVariant& id);

    // Deletes the current row from the table and reads the list again.
    void deleteRow();

    // How many pages are held now (for tests of the bound).
    int heldPages() const { return int(m_pages.size()); }

Q_SIGNALS:
    // The rows changed as a whole (open, close, sort, deletion).
    void reset();
    // The aggregate has run: the count and the sums are known.
    void countArrived();

private:
    struct Key {
        QVariant value;
        QVariant id;
    };
    struct Page {
        QVector<QVector<QVariant>> rows;
    };

    // The key's ID and the order field as the statements name them, the
    // latter plain (for NULL tests) or ordered (text by pinyin).
    QString idColumn() const;
    QString orderColumn() const;
    QString orderedColumn() const;
    QString orderClause(bool reversed) const;
    // The condition that picks the rows after (or before) a key in the order.
    BoundSql keyCondition(const Key& key, bool after) const;
    BoundSql selectStatement() const;
    QVector<QVector<QVariant>> readRows(const BoundSql& conditions, bool reversed, int offset) const;
    // In the order of ID (reversed: against it): the page beyond an ID (none:
    // from the start of the order), in the order read, when the rows of the
    // next NearIds IDs hold a whole page (limit rows) of it; nothing otherwise.
    std::optional<DbRows> readNearKey(const QVariant& beyond, bool reversed, int limit = PageSize) const;
    const Page& page(int number) const;
    void keep(int number, Page page) const;
    Key keyOf(const QVector<QVariant>& row) const;
    void runAggregate();
    void readFirstPage();
    int requireField(const QString& name) const;

    TDM* m_dm;
    QString m_table;   // the table whose ID is the key
    QString m_columns; // the select list
    QString m_from;    // the tables read; a join when not the key table alone
    bool m_joined = false;
    // The source as the list's reads name it: the whole table read in one
    // pass when the list holds most of it (known once the aggregate has run).
    QString m_readFrom;
    BoundSql m_conditions;
    QStringList m_sumFields;
    QString m_defaultField;
    bool m_defaultDescending = true;
    QString m_orderField; // empty: ID alone
    QString m_sortedField;
    bool m_descending = true;
    bool m_active = false;
    bool m_countKnown = false;
    bool m_countPending = false; // the aggregate is scheduled
    int m_count = 0;
    int m_row = 0;
    int m_idField = -1;
    int m_orderFieldIndex = -1;
    QStringList m_fields;
    QHash<QString, QVariant> m_sums;
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_recent; // held pages, the most recently used last
    // The first and last key of every page read since the list was opened.
    mutable QHash<int, Key> m_firstKeys;
    mutable QHash<int, Key> m_lastKeys;
};
