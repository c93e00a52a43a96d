#pragma once
// The tables of the newest schema and their columns, each listed once: the
// name as stored and the kind of its values. The server engine gives result
// fields these names, a copy reads each column by its kind, and a test checks
// that db/schema.sql and db/schema-postgresql.sql create these columns. A
// change of the schema changes this list with the schema files.

#include <QString>
#include <QStringList>
#include <QVector>

// What a column holds. Dates are stored as ISO text "yyyy-MM-dd HH:mm:ss".
enum class ColumnKind { Text, Integer, Real, DateTime };

struct TableColumn {
    QString name;
    ColumnKind kind;
};

struct SchemaTable {
    QString name;
    QVector<TableColumn> columns;
    int since = 1; // the schema version that added it
};

// Every table of the newest schema, in the order the schema creates them:
// the seven tables of the system, then TSchema, then the tables of the closed
// periods and those of the imports.
const QVector<SchemaTable>& SchemaTables();

// The tables of the system, in the order they are created (TSchema, the
// schema's own record, is not among them): the seven tables of the first
// version, then those later versions added. A copy writes them in this order,
// so the records are there before the periods that close them.
const QStringList& SystemTableNames();
// The seven tables of the first version, which every database has.
const QStringList& FirstVersionTableNames();
// The version that added table (its name in any case); 0 for a table the schema does not have.
int TableSince(const QString& table);

// The columns of table (its name in any case); none for a table the schema
// does not have.
QVector<TableColumn> ColumnsOf(const QString& table);

// The kind of column of table (both names in any case); Text for a column
// the schema does not have.
ColumnKind KindOf(const QString& table, const QString& column);

// A column's name as the schema spells it, of the name in lower case (as a
// server folds an unquoted name); any other name as it is.
QString StoredColumnName(const QString& folded);
