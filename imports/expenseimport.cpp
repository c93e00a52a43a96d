/*
 * Checks spreadsheet rows of expense records, writes the accepted ones as an import batch, and
 * lists or undoes batches. CheckExpenseImport maps column titles to fields and resolves each row's
 * category, department and employee against data read under one snapshot. It rejects closed-period
 * dates, rows repeated within the file and rows matching stored records, and returns the good
 * records with per-line problems. WriteExpenseImport stores a batch row, each record and the links
 * between them in one transaction. UndoExpenseImport deletes a batch's records unless any lies in
 * a closed period, then marks the batch undone.
 */
#include "imports/expenseimport.h"

#include "classes/classforest.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/sqldialect.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <array>
#include <cmath>
#include <optional>

namespace {

// ImportedAt and UndoneAt are both written and parsed with this format. ImportBatches reads them
// back with QDateTime::fromString, so the two must agree.
const QString MomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

enum class Field {
    Date,
    CategoryCode,
    Category,
    DepartmentCode,
    Department,
    EmployeeCode,
    Employee,
    Amount,
    ContractNo,
    Provider,
    Remark,
};
// This count relies on Remark staying the last enumerator.
constexpr int FieldCount = int(Field::Remark) + 1;

// The titles a column of each field may have: its Chinese title, then the
// stored field names.
struct FieldTitles {
    Field field;
    QStringList titles;
};

// The entries follow the order of Field, because callers index this array with size_t(field).
const std::array<FieldTitles, FieldCount>& Titles() {
    static const std::array<FieldTitles, FieldCount> titles{{
        {Field::Date, {QStringLiteral("发生日期"), QStringLiteral("OcrDate")}},
        {Field::CategoryCode, {QStringLiteral("费用代码"), QStringLiteral("CustCode")}},
        {Field::Category, {QStringLiteral("费用类别"), QStringLiteral("CustName")}},
        {Field::DepartmentCode, {QStringLiteral("部门代码"), QStringLiteral("DepartCode")}},
        {Field::Department, {QStringLiteral("部门"), QStringLiteral("DepartName")}},
        {Field::EmployeeCode, {QStringLiteral("雇员编号"), QStringLiteral("EmpID")}},
        {Field::Employee, {QStringLiteral("雇员"), QStringLiteral("EmpName")}},
        {Field::Amount, {QStringLiteral("金额"), QStringLiteral("Total")}},
        {Field::ContractNo, {QStringLiteral("合同编号"), QStringLiteral("ContractNo")}},
        {Field::Provider, {QStringLiteral("目标单位"), QStringLiteral("Provider")}},
        {Field::Remark, {QStringLiteral("备注"), QStringLiteral("Desp")}},
    }};
    return titles;
}

// A classification's nodes by code, by path of names and by name.
struct ClassIndex {
    struct Node {
        QString code;
        QString name;
        QString path; // "管理费用\办公费"
        bool leaf = true;
    };
    QVector<Node> nodes;
    QHash<QString, int> byCode;
    QHash<QString, int> byPath;
    QHash<QString, QVector<int>> byName;
};

// Throws EDatabaseError when the rows cannot be read. When two nodes share a code or a path, the
// later one in depth-first order replaces the earlier one in the index.
ClassIndex IndexOf(TDM& dm, ClassTable table) {
    QVector<ClassRecord> rows;
    if (!ReadClassRows(dm, table, rows))
        throw EDatabaseError(QStringLiteral("cannot read %1").arg(InfoOf(table).table));
    ClassForest forest;
    forest.build(rows, ClassForest::Linking::Linked);
    ClassIndex index;
    index.nodes.resize(forest.size());
    for (const int n : forest.depthFirst()) {
        const ClassForest::Node& node = forest.node(n);
        ClassIndex::Node& indexed = index.nodes[n];
        indexed.code = node.data.code;
        indexed.name = node.data.name;
        // Depth-first order visits a parent before its children, so the parent's path is already
        // filled in here. For example, a root "管理费用" with a child "办公费" gives the path "管理费用\办公费",
        // with no trailing backslash.
        indexed.path = node.parent < 0 ? node.data.name : index.nodes[node.parent].path + u'\\' + node.data.name;
        indexed.leaf = node.children.isEmpty();
        index.byCode.insert(indexed.code, n);
        index.byPath.insert(indexed.path, n);
        // Every node of a name is kept, so FindClass can tell a unique name from a shared one.
        index.byName[indexed.name].append(n);
    }
    return index;
}

struct Employee {
    QString code;
    QString name;
    QString department;
    bool current = true;
};

// A date as clerks and spreadsheets write it: 2026-03-05, 2026/3/5, 2026.3.5
// or 20260305, with or without a time of day (9:30 or 09:30:15; midnight when
// without).
std::optional<QDateTime> ImportDate(const QString& text) {
    // The backreference \2 requires both separators to be the same, so "2026/3-5" is rejected.
    // Missing time parts capture as empty text, which converts to 0.
    static const QRegularExpression date(QStringLiteral(
        "^(?:(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})|(\\d{4})(\\d{2})(\\d{2}))"
        "(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = date.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // An empty group 1 means the eight-digit form matched, and its parts come from groups 5 to 7.
    // For example, "20260305 9:30" gives 2026-03-05 09:30:00.
    const bool digitsOnly = m.capturedLength(1) == 0;
    const QDate day(m.captured(digitsOnly ? 5 : 1).toInt(), m.captured(digitsOnly ? 6 : 3).toInt(),
                    m.captured(digitsOnly ? 7 : 4).toInt());
    const QTime time(m.captured(8).toInt(), m.captured(9).toInt(), m.captured(10).toInt());
    // The QDate and QTime checks reject values the pattern lets through, such as 2026-02-30 or
    // 9:75.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time);
}

// What makes two records the same: date, category, department, employee,
// amount and contract number.
QString RecordKey(const QString& moment, const QString& category, const QString& department,
                  const QString& employee, qint64 cents, const QString& contract) {
    // The contract number is trimmed, so a stored single space compares equal to an empty imported
    // contract. The amount is compared in whole cents.
    return QStringList{moment, category, department, employee, QString::number(cents), contract.trimmed()}.join(
        QChar(0x1f));
}

qint64 CentsOf(double amount) {
    // Rounding to the nearest cent absorbs binary error. For example, 0.1 * 100 =
    // 10.000000000000002 becomes 10.
    return std::llround(amount * 100);
}

// The node a cell names by code, path or unique name; the reason otherwise.
int FindClass(const ClassIndex& index, const QString& code, const QString& name, const QString& kind,
              QString* reason) {
    // A non-empty code decides the lookup alone. When the code is not found, the name is not
    // tried.
    if (!code.isEmpty()) {
        const int found = index.byCode.value(code, -1);
        if (found < 0)
            *reason = QStringLiteral("没有代码为 %1 的%2").arg(code, kind);
        return found;
    }
    QString path = name;
    // Trailing backslashes are dropped, so "管理费用\办公费\" matches the stored path "管理费用\办公费".
    while (path.endsWith(u'\\'))
        path.chop(1);
    // A name with a backslash must be the full path from a root. A bare name must belong to
    // exactly one node, and otherwise the reason either says there is none or gives how many share
    // the name.
    if (path.contains(u'\\')) {
        const int found = index.byPath.value(path, -1);
        if (found < 0)
            *reason = QStringLiteral("没有%1 %2").arg(kind, name);
        return found;
    }
    const QVector<int> named = index.byName.value(path);
    if (named.size() == 1)
        return named.first();
    *reason = named.isEmpty() ? QStringLiteral("没有%1 %2").arg(kind, name)
                              : QStringLiteral("有 %1 个%2叫 %3，请写出它的路径（如 上级\\%3）或代码")
                                    .arg(named.size())
                                    .arg(kind, name);
    return -1;
}

} // namespace

QString ImportProblem::text() const {
    // An empty column marks a row-level problem, such as a duplicate, that belongs to no single
    // cell.
    return column.isEmpty() ? QStringLiteral("第 %1 行：%2").arg(line).arg(reason)
                            : QStringLiteral("第 %1 行，%2：%3").arg(line).arg(column, reason);
}

QStringList ImportCheck::problemLines() const {
    QStringList lines;
    for (const QString& column : missingColumns)
        lines.append(QStringLiteral("缺少“%1”列").arg(column));
    for (const ImportProblem& problem : problems)
        lines.append(problem.text());
    return lines;
}

// Gives eight display texts: date, category, department, employee, amount, contract, provider and
// remark. A code and its name are joined by a space, and an empty part is dropped, so "0009 办公费"
// or just "办公费".
QStringList ImportRowTexts(const QStringList& titles, const QStringList& cells) {
    // The first column with one of the field's titles, as the check takes it.
    auto text = [&](Field field) {
        const QStringList& names = Titles()[size_t(field)].titles;
        // Columns are scanned in order, so the first column carrying any title of the field wins.
        // CheckExpenseImport applies the same rule.
        for (int c = 0; c < titles.size(); ++c)
            for (const QString& name : names)
                if (titles[c].trimmed().compare(name, Qt::CaseInsensitive) == 0)
                    return cells.value(c).trimmed();
        return QString();
    };
    auto joined = [&](Field code, Field name) {
        QStringList parts{text(code), text(name)};
        parts.removeAll(QString());
        return parts.join(u' ');
    };
    return {text(Field::Date),
            joined(Field::CategoryCode, Field::Category),
            joined(Field::DepartmentCode, Field::Department),
            joined(Field::EmployeeCode, Field::Employee),
            text(Field::Amount),
            text(Field::ContractNo),
            text(Field::Provider),
            text(Field::Remark)};
}

ImportCheck CheckExpenseImport(TDM& dm, const QStringList& titles, const std::vector<ImportLine>& lines) {
    ImportCheck check;
    // The column of each field, -1 when the table has none.
    std::array<int, FieldCount> column;
    column.fill(-1);
    for (int c = 0; c < titles.size(); ++c) {
        const QString title = titles[c].trimmed();
        for (const FieldTitles& field : Titles())
            for (const QString& name : field.titles)
                if (column[size_t(field.field)] < 0 && title.compare(name, Qt::CaseInsensitive) == 0)
                    column[size_t(field.field)] = c;
    }
    auto has = [&](Field field) { return column[size_t(field)] >= 0; };
    if (!has(Field::Date))
        check.missingColumns.append(QStringLiteral("发生日期"));
    if (!has(Field::CategoryCode) && !has(Field::Category))
        check.missingColumns.append(QStringLiteral("费用类别"));
    if (!has(Field::DepartmentCode) && !has(Field::Department))
        check.missingColumns.append(QStringLiteral("部门"));
    if (!has(Field::Amount))
        check.missingColumns.append(QStringLiteral("金额"));
    // With a required column missing, nothing is read from the database, and no problems or
    // records are returned.
    if (!check.missingColumns.isEmpty())
        return check;

    // The snapshot is held while the classifications, employees, closed periods and stored records
    // below are read. Read failures throw out of this function.
    const TReadSnapshot snapshot(dm);
    const ClassIndex categories = IndexOf(dm, ClassTable::Categories);
    const ClassIndex departments = IndexOf(dm, ClassTable::Departments);
    QHash<QString, Employee> employees;
    QHash<QString, QVector<QString>> employeesByName; // department code + \x1f + name → codes
    {
        TDataSet read(dm);
        read.setCommandText(QStringLiteral("Select Code, UserName, TypeCode, ZZStu from TEmployee"));
        read.open();
        for (; !read.eof(); read.next()) {
            const QVariant state = read.value(QStringLiteral("ZZStu"));
            const Employee e{read.asString(0), read.asString(1), read.asString(2),
                             !state.isValid() || state.toLongLong() != 0};
            employees.insert(e.code, e);
            // Employees are keyed by department and name, so the same name in two departments is
            // not ambiguous.
            employeesByName[e.department + QChar(0x1f) + e.name].append(e.code);
        }
    }
    const QVector<ClosedDays> closed = ReadClosedDays(dm);

    auto cell = [&](const ImportLine& line, Field field) {
        const int c = column[size_t(field)];
        return c < 0 ? QString() : line.cells.value(c).trimmed();
    };
    // Problem messages name the file's own column heading rather than the field.
    auto title = [&](Field field) { return titles.value(column[size_t(field)]).trimmed(); };
    // The rows above, by their key: the line each was on.
    QHash<QString, int> inFile;
    std::vector<QString> keys;
    for (const ImportLine& line : lines) {
        // Comparing against this count later tells whether this line added any problem.
        const size_t problemsBefore = check.problems.size();
        auto bad = [&](Field field, const QString& reason) {
            check.problems.push_back({line.line, title(field), reason});
        };
        BillEntry entry;
        const QString dateText = cell(line, Field::Date);
        const std::optional<QDateTime> moment = ImportDate(dateText);
        if (dateText.isEmpty())
            bad(Field::Date, QStringLiteral("不能为空"));
        else if (!moment)
            bad(Field::Date, QStringLiteral("“%1”不是有效的日期（如 2026-12-05 或 2026-12-05 09:30:00）").arg(dateText));
        else if (const ClosedDays* period = ClosedDaysHolding(closed, moment->date()))
            bad(Field::Date, ClosedPeriodMessage(*period));
        if (moment)
            entry.ocrDate = *moment;

        // The code column is used when it exists and its cell is filled, then the name column,
        // then the code column again. In that last case an empty cell is reported under the code
        // column's title.
        const Field categoryField = has(Field::CategoryCode) && !cell(line, Field::CategoryCode).isEmpty()
                                        ? Field::CategoryCode
                                        : (has(Field::Category) ? Field::Category : Field::CategoryCode);
        QString reason;
        const QString categoryCode = categoryField == Field::CategoryCode ? cell(line, categoryField) : QString();
        const QString categoryName = categoryField == Field::Category ? cell(line, categoryField) : QString();
        if (categoryCode.isEmpty() && categoryName.isEmpty()) {
            bad(categoryField, QStringLiteral("不能为空"));
        } else if (const int c = FindClass(categories, categoryCode, categoryName, QStringLiteral("费用类别"), &reason);
                   c < 0) {
            bad(categoryField, reason);
        } else if (!categories.nodes[c].leaf) {
            bad(categoryField, QStringLiteral("%1 下面还有费用类别，只能记在最末一级类别上").arg(categories.nodes[c].path));
        } else {
            entry.custCode = categories.nodes[c].code;
            entry.custName = categories.nodes[c].name;
        }

        const Field departmentField = has(Field::DepartmentCode) && !cell(line, Field::DepartmentCode).isEmpty()
                                          ? Field::DepartmentCode
                                          : (has(Field::Department) ? Field::Department : Field::DepartmentCode);
        const QString departmentCode =
            departmentField == Field::DepartmentCode ? cell(line, departmentField) : QString();
        const QString departmentName = departmentField == Field::Department ? cell(line, departmentField) : QString();
        if (departmentCode.isEmpty() && departmentName.isEmpty()) {
            bad(departmentField, QStringLiteral("不能为空"));
        } else if (const int d = FindClass(departments, departmentCode, departmentName, QStringLiteral("部门"), &reason);
                   d < 0) {
            bad(departmentField, reason);
        } else {
            entry.departCode = departments.nodes[d].code;
            entry.departName = departments.nodes[d].name;
        }

        // An employee, when named, of that department and still employed.
        const bool byCode = has(Field::EmployeeCode) && !cell(line, Field::EmployeeCode).isEmpty();
        const Field employeeField = byCode ? Field::EmployeeCode : Field::Employee;
        const QString employeeText = cell(line, employeeField);
        // The employee is checked only when the department resolved, because it must belong to
        // that department.
        if (!employeeText.isEmpty() && !entry.departCode.isEmpty()) {
            QString code = employeeText;
            if (!byCode) {
                // A name must match exactly one employee in the resolved department. Otherwise the
                // code is cleared, so no lookup by code follows.
                const QVector<QString> named = employeesByName.value(entry.departCode + QChar(0x1f) + employeeText);
                if (named.size() != 1) {
                    bad(employeeField, named.isEmpty()
                                           ? QStringLiteral("部门 %1 中没有雇员 %2").arg(entry.departName, employeeText)
                                           : QStringLiteral("部门 %1 中有 %2 个雇员叫 %3，请写雇员编号")
                                                 .arg(entry.departName)
                                                 .arg(named.size())
                                                 .arg(employeeText));
                    code.clear();
                } else {
                    code = named.first();
                }
            }
            // The employee must exist, belong to the row's department, and still be employed.
            if (!code.isEmpty()) {
                const auto found = employees.constFind(code);
                if (found == employees.cend())
                    bad(employeeField, QStringLiteral("没有编号为 %1 的雇员").arg(code));
                else if (found->department != entry.departCode)
                    bad(employeeField, QStringLiteral("雇员 %1 %2 不属于部门 %3").arg(found->code, found->name, entry.departName));
                else if (!found->current)
                    bad(employeeField, QStringLiteral("雇员 %1 %2 已离职").arg(found->code, found->name));
                else {
                    entry.empId = found->code;
                    entry.empName = found->name;
                }
            }
        }

        const QString amountText = cell(line, Field::Amount);
        const std::optional<double> amount = AmountFromText(amountText);
        if (amountText.isEmpty())
            bad(Field::Amount, QStringLiteral("不能为空"));
        else if (!amount)
            bad(Field::Amount, QStringLiteral("“%1”不是有效的金额（最多两位小数，-9999999999.99 至 9999999999.99）")
                                   .arg(amountText));
        else
            entry.total = *amount;

        entry.contractNo = cell(line, Field::ContractNo);
        entry.provider = cell(line, Field::Provider);
        // Unlike the other cells, the remark is kept untrimmed.
        entry.desp = has(Field::Remark) ? line.cells.value(column[size_t(Field::Remark)]) : QString();
        // A line with any problem adds no record and takes no part in the duplicate checks.
        if (check.problems.size() != problemsBefore)
            continue;
        // The key is built from resolved codes. A row naming a node by code and another naming it
        // by path therefore collide.
        const QString key = RecordKey(DateTimeToStorage(entry.ocrDate), entry.custCode, entry.departCode,
                                      entry.empId, CentsOf(entry.total), entry.contractNo);
        const auto twice = inFile.constFind(key);
        if (twice != inFile.cend()) {
            // The first line with a key is kept, and each later one is reported against that line.
            check.problems.push_back({line.line, QString(), QStringLiteral("与第 %1 行重复").arg(*twice)});
            continue;
        }
        inFile.insert(key, line.line);
        // keys and check.records are pushed together, so keys[i] belongs to check.records[i]
        // below.
        keys.push_back(key);
        check.records.push_back({line.line, entry});
        check.totalCents += CentsOf(entry.total);
    }

    // The records already stored over the days of the good rows.
    if (!check.records.empty()) {
        // Only stored records between the earliest and latest moments of the good rows are read
        // and compared.
        QDateTime first = check.records.front().entry.ocrDate;
        QDateTime last = first;
        for (const ImportedRecord& record : check.records) {
            first = std::min(first, record.entry.ocrDate);
            last = std::max(last, record.entry.ocrDate);
        }
        TDataSet read(dm);
        read.setCommandText(
            QStringLiteral("Select OcrDate, CustCode, DepartCode, EmpID, Total, ContractNo from TBillDetail "
                           "where OcrDate>=? and OcrDate<=?"),
            {DateTimeToStorage(first), DateTimeToStorage(last)});
        read.open();
        QSet<QString> stored;
        for (; !read.eof(); read.next())
            // Stored moments are already in the storage form.
            stored.insert(RecordKey(read.asString(0).left(19), read.asString(1),
                                    read.asString(2), read.asString(3), CentsOf(read.asFloat(QStringLiteral("Total"))),
                                    read.asString(5)));
        std::vector<ImportedRecord> kept;
        for (size_t i = 0; i < check.records.size(); ++i) {
            if (stored.contains(keys[i])) {
                check.problems.push_back({check.records[i].line, QString(),
                                          QStringLiteral("与已有的费用记录重复（日期、费用类别、部门、雇员、金额和合同编号都相同）")});
                // A dropped record's cents come off the total, so the total still matches the
                // remaining records.
                check.totalCents -= CentsOf(check.records[i].entry.total);
            } else {
                kept.push_back(check.records[i]);
            }
        }
        check.records = std::move(kept);
        // Duplicate-of-stored problems were appended last. The stable sort merges them into line
        // order while keeping each line's own problems in their order.
        std::stable_sort(check.problems.begin(), check.problems.end(),
                         [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
    }
    return check;
}

// The batch counts and total come from the check, and every record the check holds is written.
ImportBatch WriteExpenseImport(TDM& dm, const ImportCheck& check, const QString& fileName,
                               const QString& importedBy) {
    ImportBatch batch;
    batch.fileName = fileName;
    batch.importedBy = importedBy;
    batch.records = int(check.records.size());
    batch.total = double(check.totalCents) / 100;
    RunWriteTransaction(
        [&] {
            batch.importedAt = QDateTime::currentDateTime();
            TCommand command(dm);
            command.setCommandText(
                QStringLiteral("Insert into TImportBatch (FileName, ImportedBy, ImportedAt, Records, Total) "
                               "Values (?, ?, ?, ?, ?)"),
                {BoundText(fileName), BoundText(importedBy), batch.importedAt.toString(MomentFormat), batch.records,
                 batch.total});
            // The batch ID taken here is paired with every record ID in links.
            batch.id = command.insert();
            QVariantList links; // batch, record, batch, record, …
            links.reserve(2 * qsizetype(check.records.size()));
            for (const ImportedRecord& record : check.records) {
                const BillEntry& e = record.entry;
                command.setCommandText(
                    QStringLiteral("Insert into TBillDetail (OcrDate, DepartCode, EmpID, CustCode, Total, Desp, "
                                   "DepartName, EmpName, CustName, ContractNo, Provider) "
                                   "Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {DateTimeToStorage(e.ocrDate), BoundText(e.departCode), BoundText(e.empId),
                     BoundText(e.custCode), e.total, BoundText(e.desp), BoundText(e.departName),
                     BoundText(e.empName), BoundText(e.custName), SpaceIfEmpty(e.contractNo),
                     SpaceIfEmpty(e.provider)});
                links << batch.id << command.insert();
            }
            // The records of the batch, many to a statement.
            constexpr qsizetype LinksPerStatement = 250;
            // Up to 250 pairs, or 500 bound values, go into each statement. For example, 600
            // records give 1200 values, sent as statements of 250, 250 and 100 pairs.
            for (qsizetype at = 0; at < links.size(); at += 2 * LinksPerStatement) {
                const QVariantList values = links.mid(at, 2 * LinksPerStatement);
                QStringList marks(values.size() / 2, QStringLiteral("(?, ?)"));
                command.setCommandText(
                    QStringLiteral("Insert into TImportedBill (BatchID, BillID) Values ") + marks.join(u','), values);
                command.execute();
            }
        },
        dm);
    return batch;
}

// Batches are listed newest first by ID. A batch not yet undone has an empty UndoneAt, which
// parses to an invalid QDateTime.
QVector<ImportBatch> ImportBatches(TDM& dm) {
    TDataSet read(dm);
    read.setCommandText(QStringLiteral("Select * from TImportBatch order by ID desc"));
    read.open();
    QVector<ImportBatch> batches;
    for (; !read.eof(); read.next()) {
        ImportBatch b;
        b.id = read.asInteger(QStringLiteral("ID"));
        b.fileName = read.asString(QStringLiteral("FileName"));
        b.importedBy = read.asString(QStringLiteral("ImportedBy"));
        b.importedAt = QDateTime::fromString(read.asString(QStringLiteral("ImportedAt")), MomentFormat);
        b.records = int(read.asInteger(QStringLiteral("Records")));
        b.total = read.asFloat(QStringLiteral("Total"));
        b.undoneBy = read.asString(QStringLiteral("UndoneBy"));
        b.undoneAt = QDateTime::fromString(read.asString(QStringLiteral("UndoneAt")), MomentFormat);
        batches.append(b);
    }
    return batches;
}

UndoImportResult UndoExpenseImport(TDM& dm, qint64 batch, const QString& undoneBy) {
    UndoImportResult result;
    RunWriteTransaction(
        [&] {
            // The result is reset at the start of each run of the body, so no earlier outcome
            // carries over.
            result = {};
            TDataSet read(dm);
            read.setCommandText(QStringLiteral("Select UndoneAt from TImportBatch where ID=?"), {batch});
            read.open();
            if (read.eof()) {
                result.outcome = UndoImportResult::Outcome::NoSuchBatch;
                result.reason = QStringLiteral("没有编号为 %1 的导入批次").arg(batch);
                return;
            }
            // A non-empty UndoneAt means the batch was already undone. The message quotes the
            // stored moment.
            if (!read.asString(0).isEmpty()) {
                result.outcome = UndoImportResult::Outcome::AlreadyUndone;
                result.reason = QStringLiteral("导入批次 %1 已于 %2 撤销").arg(batch).arg(read.asString(0));
                return;
            }
            // Its records that lie in a period closed since.
            const QVector<ClosedDays> closed = ReadClosedDays(dm);
            read.setCommandText(QStringLiteral("Select b.OcrDate from TBillDetail b, TImportedBill i "
                                               "where i.BatchID=? and b.ID=i.BillID"),
                                {batch});
            read.open();
            for (; !read.eof(); read.next()) {
                // The first linked record inside a closed period stops the undo before anything is
                // deleted.
                if (const ClosedDays* period =
                        ClosedDaysHolding(closed, DateTimeFromStorage(read.asString(0)).date())) {
                    result.outcome = UndoImportResult::Outcome::PeriodClosed;
                    result.reason = ClosedPeriodMessage(*period);
                    return;
                }
            }
            TCommand command(dm);
            command.setCommandText(
                QStringLiteral("Delete from TBillDetail where ID in (Select BillID from TImportedBill where BatchID=?)"),
                {batch});
            // records is set from what the delete's execute returns.
            result.records = command.execute();
            // UndoneAt is written in MomentFormat so that ImportBatches can parse it back.
            command.setCommandText(QStringLiteral("Update TImportBatch set UndoneBy=?, UndoneAt=? where ID=?"),
                                   {BoundText(undoneBy), QDateTime::currentDateTime().toString(MomentFormat), batch});
            command.execute();
        },
        dm);
    return result;
}
