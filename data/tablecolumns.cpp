/*
 * Holds one static list of the schema's tables and their columns, built on the first call to
 * SchemaTables, and answers lookups against it. Find matches a table name without regard to case,
 * and TableSince, ColumnsOf and KindOf all go through it, giving 0, no columns or Text for a name
 * it lacks. SystemTableNames, FirstVersionTableNames and StoredColumnName each build their own
 * static list from SchemaTables on their first call, so they keep its order and contents.
 */
#include "data/tablecolumns.h"

#include <QHash>

namespace {

// The kind defaults to Text, so only columns of other kinds name one; the name is read as Latin-1.
TableColumn Column(const char* name, ColumnKind kind = ColumnKind::Text) {
    return {QString::fromLatin1(name), kind};
}

// The two classification tables, of departments and of expense categories.
QVector<TableColumn> ClassColumns() {
    // Both classification tables share this list, and their since stays 1.
    return {Column("ID", ColumnKind::Integer), Column("TypeCode"), Column("TypeName"), Column("ParTypeCode"),
            Column("nLeveal", ColumnKind::Integer)};
}

// A linear scan where the first case-insensitive match wins, giving nullptr when none matches; the
// pointer is into the static vector of SchemaTables, so it stays valid after the call.
const SchemaTable* Find(const QString& table) {
    for (const SchemaTable& t : SchemaTables()) {
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

} // namespace

const QVector<SchemaTable>& SchemaTables() {
    // An entry with no third value keeps since = 1; the order of this list is the order that
    // SystemTableNames and FirstVersionTableNames keep.
    static const QVector<SchemaTable> tables{
        {QStringLiteral("TEmpClass"), ClassColumns()},
        {QStringLiteral("TCustClass"), ClassColumns()},
        {QStringLiteral("TEmployee"),
         {Column("ID", ColumnKind::Integer), Column("Code"), Column("UserName"),
          Column("Sex", ColumnKind::Integer), Column("TelePhone"), Column("MobilePhone"), Column("EMail"),
          Column("Address"), Column("PostCode"), Column("Desp"), Column("TypeCode"), Column("FuncCode"),
          Column("ZZStu", ColumnKind::Integer)}},
        {QStringLiteral("TFunc"),
         {Column("ID", ColumnKind::Integer), Column("FuncCode"), Column("FuncName")}},
        {QStringLiteral("TFormula"),
         {Column("ID", ColumnKind::Integer), Column("FuncCode"), Column("CustTypeCode"), Column("Formula")}},
        {QStringLiteral("TBillDetail"),
         {Column("ID", ColumnKind::Integer), Column("OcrDate", ColumnKind::DateTime), Column("CustCode"),
          Column("CustName"), Column("DepartCode"), Column("DepartName"), Column("EmpID"), Column("EmpName"),
          Column("Total", ColumnKind::Real), Column("ContractNo"), Column("Provider"), Column("Desp")}},
        {QStringLiteral("TPara"), {Column("ClientVer")}},
        {QStringLiteral("TSchema"), {Column("Version", ColumnKind::Integer)}, 2},
        {QStringLiteral("TClosingRun"),
         {Column("ID", ColumnKind::Integer), Column("FirstDay"), Column("LastDay"), Column("ClosedBy"),
          Column("ClosedAt", ColumnKind::DateTime)},
         3},
        {QStringLiteral("TClosingTable"),
         {Column("ID", ColumnKind::Integer), Column("RunID", ColumnKind::Integer), Column("Kind"),
          Column("Content")},
         3},
        {QStringLiteral("TClosingHistory"),
         {Column("ID", ColumnKind::Integer), Column("RunID", ColumnKind::Integer), Column("Action"),
          Column("ActedBy"), Column("ActedAt", ColumnKind::DateTime), Column("Reason")},
         3},
        {QStringLiteral("TClosedPeriod"),
         {Column("ID", ColumnKind::Integer), Column("FirstDay"), Column("LastDay"),
          Column("RunID", ColumnKind::Integer)},
         3},
        {QStringLiteral("TImportBatch"),
         {Column("ID", ColumnKind::Integer), Column("FileName"), Column("ImportedBy"),
          Column("ImportedAt", ColumnKind::DateTime), Column("Records", ColumnKind::Integer),
          Column("Total", ColumnKind::Real), Column("UndoneBy"), Column("UndoneAt", ColumnKind::DateTime)},
         4},
        {QStringLiteral("TImportedBill"),
         {Column("ID", ColumnKind::Integer), Column("BatchID", ColumnKind::Integer),
          Column("BillID", ColumnKind::Integer)},
         4},
        {QStringLiteral("TAudit"),
         {Column("ID", ColumnKind::Integer), Column("ActedAt", ColumnKind::DateTime), Column("ActedBy"),
          Column("TableName"), Column("RecordID", ColumnKind::Integer), Column("Action"),
          Column("ValuesBefore"), Column("ValuesAfter")},
         5},
    };
    return tables;
}

const QStringList& SystemTableNames() {
    // Built on the first call: every name but TSchema, in the order of SchemaTables; the test is
    // an exact, case-sensitive match.
    static const QStringList names = [] {
        QStringList system;
        for (const SchemaTable& table : SchemaTables()) {
            if (table.name != QStringLiteral("TSchema"))
                system.append(table.name);
        }
        return system;
    }();
    return names;
}

const QStringList& FirstVersionTableNames() {
    static const QStringList names = [] {
        QStringList first;
        for (const SchemaTable& table : SchemaTables()) {
            // Only entries that left since at 1, TEmpClass through TPara, so seven names.
            if (table.since == 1)
                first.append(table.name);
        }
        return first;
    }();
    return names;
}

int TableSince(const QString& table) {
    const SchemaTable* found = Find(table);
    // For example "taudit" finds TAudit and gives 5, and a name that isn't there gives 0.
    return found ? found->since : 0;
}

QVector<TableColumn> ColumnsOf(const QString& table) {
    const SchemaTable* found = Find(table);
    // Returns a copy of the table's columns, or an empty vector for an unknown table.
    return found ? found->columns : QVector<TableColumn>();
}

ColumnKind KindOf(const QString& table, const QString& column) {
    // For example KindOf("tbilldetail", "total") gives Real; an unknown table yields no columns,
    // so the loop falls through to Text.
    for (const TableColumn& c : ColumnsOf(table)) {
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return c.kind;
    }
    return ColumnKind::Text;
}

QString StoredColumnName(const QString& folded) {
    // Maps each column name in lower case to its spelling in the schema, across every table; where
    // several tables have the same lowered name, the last table's spelling is the one kept.
    static const QHash<QString, QString> stored = [] {
        QHash<QString, QString> names;
        for (const SchemaTable& table : SchemaTables()) {
            for (const TableColumn& column : table.columns)
                names.insert(column.name.toLower(), column.name);
        }
        return names;
    }();
    // The lookup is exact: "ocrdate" gives "OcrDate", but "OCRDATE" is not a key and comes back
    // unchanged, as does any name that isn't a column.
    return stored.value(folded, folded);
}
