/*
 * Reads the audit trail for a filter and makes its rows readable for the user. AuditConditions
 * turns a filter into bound SQL clauses on TAudit, and SetUpAuditList, AuditEntryAt and
 * ReadAuditTrail list and read the matching rows. One fixed table list, TableTitles, lies behind
 * AuditedTables, AuditTableTitle and AuditTableNamed. The action names and their titles are paired
 * by position. AuditValueLines parses the JSON before and after an act and lines the two up field
 * by field, using the table's columns from ColumnsOf.
 */
#include "audit/auditrules.h"

#include "common/helpers.h"
#include "data/pagedquery.h"
#include "data/tablecolumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>

namespace {

const QString Table = QStringLiteral("TAudit");

struct NamedTable {
    QString table;
    QString title;
};

// Built once, on first use. Its order is the order of AuditedTables, and so the order of the
// window's table choices.
const QVector<NamedTable>& TableTitles() {
    static const QVector<NamedTable> titles{
        {QStringLiteral("TEmpClass"), QStringLiteral("部门")},
        {QStringLiteral("TCustClass"), QStringLiteral("费用类别")},
        {QStringLiteral("TEmployee"), QStringLiteral("员工")},
        {QStringLiteral("TFunc"), QStringLiteral("职务")},
        {QStringLiteral("TFormula"), QStringLiteral("分摊公式")},
        {QStringLiteral("TBillDetail"), QStringLiteral("费用明细")},
        {QStringLiteral("TPara"), QStringLiteral("系统参数")},
        {QStringLiteral("TClosedPeriod"), QStringLiteral("已结账期间")},
    };
    return titles;
}

// The keys of a recorded JSON object by their lower case, with their values.
struct RecordedValues {
    bool present = false; // the text was a JSON object
    QString unreadable;   // the text, when it was something else
    QMap<QString, QJsonValue> values;
    QMap<QString, QString> keys; // the key as written, by its lower case
};

// Empty text yields neither values nor unreadable text, so that side adds no lines. Text that is
// an array, a scalar or no JSON at all is kept whole as unreadable. When two keys differ only in
// case, the one iterated last wins in both maps.
RecordedValues Recorded(const QString& text) {
    RecordedValues recorded;
    if (text.isEmpty())
        return recorded;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        recorded.unreadable = text;
        return recorded;
    }
    recorded.present = true;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        recorded.values.insert(it.key().toLower(), it.value());
        recorded.keys.insert(it.key().toLower(), it.key());
    }
    return recorded;
}

// In a real column a JSON number or a numeric string reads as money. For example, "12.5" goes
// through FormatMoney(12.5), while a non-numeric string falls through to plain text. Nested
// objects and arrays show as compact JSON.
QString ValueText(ColumnKind kind, const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return QString();
    if (value.isObject() || value.isArray())
        return QString::fromUtf8(value.isObject()
                                     ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                     : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (kind == ColumnKind::Real) {
        bool number = value.isDouble();
        double amount = value.toDouble();
        if (value.isString())
            amount = value.toString().toDouble(&number);
        if (number)
            return FormatMoney(amount);
    }
    return value.toVariant().toString();
}

} // namespace

QString AuditFilterProblem(const AuditFilter& filter) {
    // The result is empty when either end is open. A period that starts and ends on the same day
    // is accepted.
    if (!filter.from.isValid() || !filter.to.isValid() || filter.from <= filter.to)
        return QString();
    return QStringLiteral("开始日期 %1 晚于结束日期 %2，请重新选择！")
        .arg(filter.from.toString(QStringLiteral("yyyy-MM-dd")),
             filter.to.toString(QStringLiteral("yyyy-MM-dd")));
}

BoundSql AuditConditions(const AuditFilter& filter) {
    // The moments are ISO text, which compares as the moments do.
    BoundSql conditions;
    if (filter.from.isValid())
        conditions = conditions + BoundSql{QStringLiteral(" and ActedAt>=?"),
                                           {filter.from.toString(QStringLiteral("yyyy-MM-dd"))}};
    // The end day is inclusive because the condition compares below the next day's "yyyy-MM-dd"
    // text. An act at noon on the end day, "D 12:00:00", sorts below "D+1".
    if (filter.to.isValid())
        conditions = conditions + BoundSql{QStringLiteral(" and ActedAt<?"),
                                           {filter.to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))}};
    if (!filter.user.isEmpty())
        conditions = conditions + BoundSql{QStringLiteral(" and ActedBy=?"), {filter.user}};
    if (!filter.table.isEmpty()) {
        const QString stored = AuditTableNamed(filter.table);
        // A table text that is neither a stored name nor a title is matched as typed, and such a
        // filter simply finds no rows.
        conditions = conditions +
                     BoundSql{QStringLiteral(" and TableName=?"), {stored.isEmpty() ? filter.table : stored}};
    }
    // The optional is tested for presence, so record 0 still adds a condition.
    if (filter.recordId)
        conditions = conditions + BoundSql{QStringLiteral(" and RecordID=?"), {*filter.recordId}};
    return conditions;
}

void SetUpAuditList(TPagedQuery& list, const AuditFilter& filter) {
    list.setSource(Table, AuditConditions(filter));
    // The trail list shows no sums.
    list.setSumFields({});
    list.setDefaultOrder(QStringLiteral("ID"), true);
}

AuditEntry AuditEntryAt(const TPagedQuery& list, int row) {
    // The field index is looked up by name for each field on every call.
    auto field = [&](const char* name) { return list.valueAt(row, list.fieldIndex(QLatin1String(name))); };
    AuditEntry entry;
    entry.actedAt = field("ActedAt").toString();
    entry.actedBy = field("ActedBy").toString();
    entry.table = field("TableName").toString();
    entry.recordId = field("RecordID");
    entry.action = field("Action").toString();
    entry.valuesBefore = field("ValuesBefore").toString();
    entry.valuesAfter = field("ValuesAfter").toString();
    return entry;
}

void ReadAuditTrail(TDM& dm, const AuditFilter& filter, const std::function<void(const AuditEntry&)>& each) {
    TPagedQuery list(dm);
    SetUpAuditList(list, filter);
    list.open();
    // The count is read once, before the loop; any EDatabaseError from a page read ends the loop
    // and reaches the caller.
    const int rows = list.recordCount();
    for (int row = 0; row < rows; ++row)
        each(AuditEntryAt(list, row));
}

const QStringList& AuditedTables() {
    static const QStringList tables = [] {
        QStringList names;
        for (const NamedTable& named : TableTitles())
            names.append(named.table);
        return names;
    }();
    return tables;
}

QString AuditTableTitle(const QString& table) {
    // An empty table name marks an act on the whole database, as the rebuild and restore actions
    // record it.
    if (table.isEmpty())
        return QStringLiteral("整个数据库");
    for (const NamedTable& named : TableTitles()) {
        // The comparison ignores case, so "tbilldetail" finds the TBillDetail title.
        if (named.table.compare(table, Qt::CaseInsensitive) == 0)
            return named.title;
    }
    return table;
}

QString AuditTableNamed(const QString& text) {
    for (const NamedTable& named : TableTitles()) {
        // The stored name matches in any case and the title matches exactly. Empty text matches
        // nothing, because no entry has an empty name or title.
        if (named.table.compare(text, Qt::CaseInsensitive) == 0 || named.title == text)
            return named.table;
    }
    return QString();
}

const QStringList& AuditActions() {
    static const QStringList actions{QStringLiteral("insert"),  QStringLiteral("update"),
                                     QStringLiteral("delete"),  QStringLiteral("truncate"),
                                     QStringLiteral("rebuild"), QStringLiteral("restore")};
    return actions;
}

QString AuditActionTitle(const QString& action) {
    // The titles pair with AuditActions by position, so both lists must keep the same order and
    // length of six.
    static const QStringList titles{QStringLiteral("增加"),     QStringLiteral("修改"),
                                    QStringLiteral("删除"),     QStringLiteral("清空"),
                                    QStringLiteral("系统重建"), QStringLiteral("还原")};
    // The action is lowered first, so "UPDATE" reads as the update title. An unknown action is
    // returned as stored.
    const qsizetype at = AuditActions().indexOf(action.toLower());
    return at < 0 ? action : titles[at];
}

QVector<AuditValueLine> AuditValueLines(const QString& table, const QString& before, const QString& after) {
    const RecordedValues was = Recorded(before);
    const RecordedValues is = Recorded(after);
    QVector<AuditValueLine> lines;
    auto line = [&](const QString& key, const QString& field, ColumnKind kind) {
        const QJsonValue old = was.values.value(key);
        const QJsonValue now = is.values.value(key);
        auto blank = [](const QJsonValue& v) { return v.isNull() || v.isUndefined(); };
        // A field is marked changed only when both sides were JSON objects, so an insert or delete
        // marks nothing. A field that is blank on both sides is never marked. For example,
        // {"Name":"A"} before and {"name":"B"} after meet on the key "name" and are marked.
        const bool changed = was.present && is.present && !(blank(old) && blank(now)) && old != now;
        lines.append({field, ValueText(kind, old), ValueText(kind, now), changed});
    };
    QStringList shown;
    // The table's columns come first, in schema order, and only when present on either side. A
    // column found here is named as the schema stores it and shown by its kind.
    for (const TableColumn& column : ColumnsOf(table)) {
        const QString key = column.name.toLower();
        if (!was.values.contains(key) && !is.values.contains(key))
            continue;
        line(key, column.name, column.kind);
        shown.append(key);
    }
    // The remaining keys are sorted by their lower case. Each is named from the way it is written
    // on the after side, or on the before side when it is missing after, and each is shown as
    // text.
    QStringList others = was.keys.keys() + is.keys.keys();
    others.removeDuplicates();
    others.sort();
    for (const QString& key : std::as_const(others)) {
        if (!shown.contains(key))
            line(key, StoredColumnName(is.keys.value(key, was.keys.value(key))), ColumnKind::Text);
    }
    // The unreadable line has an empty field name and is marked changed only when both sides are
    // unreadable and differ.
    if (!was.unreadable.isEmpty() || !is.unreadable.isEmpty())
        lines.append(
            {QString(), was.unreadable, is.unreadable,
             !was.unreadable.isEmpty() && !is.unreadable.isEmpty() && was.unreadable != is.unreadable});
    return lines;
}
