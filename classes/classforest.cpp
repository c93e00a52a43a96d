/*
 * Loads a classification table into a forest whose nodes sit in one vector and refer to their
 * parent and children by index. ReadClassRows turns the table's rows, in code order, into
 * ClassRecords. build links them into nodes, and m_byCode maps each code to every node carrying
 * it. sortByName moves only the index lists, so node indices stay valid for findNode, depthFirst
 * and AddEmployees, which appends employee nodes below the department nodes.
 */
#include "classes/classforest.h"

#include "data/dataset.h"
#include "data/dbengine.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <algorithm>
#include <vector>

const ClassTableInfo& InfoOf(ClassTable table) {
    // Both are built once, on first use. Departments' maxParentLevel of 3 lets children reach
    // level 4, five levels in all, and categories' 2 gives four levels, matching their messages.
    static const ClassTableInfo departments{QStringLiteral("TEmpClass"),
                                            QStringLiteral("输入部门主分类名称"),
                                            QStringLiteral("输入下级部门分类名称"),
                                            QStringLiteral("输入新的部门分类名称"),
                                            QStringLiteral("最多支持5级分类！"),
                                            QStringLiteral("部门"),
                                            3};
    static const ClassTableInfo categories{QStringLiteral("TCustClass"),
                                           QStringLiteral("输入费用主分类名称"),
                                           QStringLiteral("输入费用二级分类名称"),
                                           QStringLiteral("输入新的费用分类名称"),
                                           QStringLiteral("最多支持四级分类！"),
                                           QStringLiteral("费用分类"),
                                           2};
    return table == ClassTable::Departments ? departments : categories;
}

bool ClassNameLess(const QString& a, const QString& b) {
    return PinyinCollator().compare(a, b) < 0;
}

void ClassForest::build(const QVector<ClassRecord>& rows, Linking linking) {
    m_nodes.clear();
    m_roots.clear();
    m_byCode.clear();
    m_nodes.reserve(rows.size());
    // The latest level-0 node, used by TwoLevel. It is -1 until the first one, so a lower row that
    // comes earlier becomes a root.
    int currentTop = -1;
    for (const ClassRecord& row : rows) {
        if (row.level == 0) {
            currentTop = addNode(-1, row);
            continue;
        }
        if (linking == Linking::TwoLevel) {
            addNode(currentTop, row);
            continue;
        }
        // Code order puts a parent, whose code prefixes its children's, before them. A row whose
        // parent code is not found is dropped, and so is everything that would hang below it.
        const int parent = findNode(row.parentCode);
        if (parent >= 0)
            addNode(parent, row);
    }
}

int ClassForest::addNode(int parent, const ClassRecord& data) {
    const int index = int(m_nodes.size());
    m_nodes.append(Node{data, parent, {}});
    if (parent >= 0)
        m_nodes[parent].children.append(index);
    else
        m_roots.append(index);
    // Codes need not be unique, so each code keeps every node carrying it, in insertion order.
    m_byCode[data.code].append(index);
    return index;
}

void ClassForest::sortByName() {
    std::vector<QCollatorSortKey> keys;
    keys.reserve(m_nodes.size());
    for (const Node& n : m_nodes)
        keys.push_back(PinyinCollator().sortKey(n.data.name));
    auto byName = [&keys](int a, int b) { return keys[a].compare(keys[b]) < 0; };
    // The sort keys are computed once per node. Stable sorting keeps equal names in their loading
    // order.
    std::stable_sort(m_roots.begin(), m_roots.end(), byName);
    for (Node& n : m_nodes)
        std::stable_sort(n.children.begin(), n.children.end(), byName);
}

bool ClassForest::before(int a, int b) const {
    // The chains from each node up to its root, compared from the root down.
    auto chain = [this](int n) {
        QVector<int> path;
        for (; n >= 0; n = m_nodes[n].parent)
            path.prepend(n);
        return path;
    };
    // Example: a and b are the second and first children of root 0, giving chains [0,a] and [0,b].
    // They differ at i = 1, where the root's child list puts b first, so before(a, b) is false.
    // Equal nodes also give false.
    const QVector<int> pa = chain(a), pb = chain(b);
    const qsizetype common = std::min(pa.size(), pb.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (pa[i] == pb[i])
            continue;
        const QVector<int>& siblings = i == 0 ? m_roots : m_nodes[pa[i - 1]].children;
        return siblings.indexOf(pa[i]) < siblings.indexOf(pb[i]);
    }
    return pa.size() < pb.size(); // an ancestor comes before its descendants
}

int ClassForest::findNode(const QString& code) const {
    const auto it = m_byCode.constFind(code);
    if (it == m_byCode.constEnd() || it->isEmpty())
        return -1;
    // The earliest node in tree order wins. Each before call walks both chains up to their roots.
    int first = it->constFirst();
    for (qsizetype i = 1; i < it->size(); ++i) {
        if (before(it->at(i), first))
            first = it->at(i);
    }
    return first;
}

QVector<int> ClassForest::depthFirst() const {
    QVector<int> order;
    order.reserve(m_nodes.size());
    // Roots, and then each node's children, are pushed in reverse so that the first ones pop
    // first. The result is preorder without recursion.
    QVector<int> stack(m_roots.crbegin(), m_roots.crend());
    while (!stack.isEmpty()) {
        const int n = stack.takeLast();
        order.append(n);
        const QVector<int>& children = m_nodes[n].children;
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.append(*it);
    }
    return order;
}

bool ReadClassRows(TDM& dm, ClassTable table, QVector<ClassRecord>& rows) {
    rows.clear();
    TDataSet records(dm);
    // The table's name is the program's own; no statement binds a name.
    records.setCommandText(QStringLiteral("Select * from %1 order by TypeCode").arg(InfoOf(table).table));
    try {
        records.open();
        const int code = records.fieldIndex(QStringLiteral("TypeCode"));
        const int parent = records.fieldIndex(QStringLiteral("ParTypeCode"));
        const int name = records.fieldIndex(QStringLiteral("TypeName"));
        const int level = records.fieldIndex(QStringLiteral("nLeveal"));
        if (code < 0 || parent < 0 || name < 0 || level < 0)
            return false;
        rows.reserve(records.recordCount());
        for (int r = 0; r < records.recordCount(); ++r) {
            ClassRecord row;
            row.code = records.valueAt(r, code).toString();
            row.parentCode = records.valueAt(r, parent).toString();
            row.name = records.valueAt(r, name).toString();
            row.level = records.valueAt(r, level).toInt();
            rows.append(std::move(row));
        }
    } catch (const EDatabaseError&) {
        return false;
    }
    return true;
}

bool AddEmployees(TDM& dm, ClassForest& departments, EmployeeScope scope) {
    TDataSet dsEmp(dm);
    // ZZStu: 1 在职, 0 离职 (anything else: not recorded).
    dsEmp.setCommandText(QStringLiteral("Select ID,Code,UserName,TypeCode,ZZStu from TEmployee Order By ID"));
    try {
        dsEmp.open();
    } catch (const EDatabaseError&) {
        return false;
    }
    // The department nodes of each code, and their depths, before any employee is added.
    const int count = departments.size();
    QHash<QString, QVector<int>> byCode;
    std::vector<int> depth(size_t(count), 0);
    for (int n : departments.depthFirst()) {
        const ClassForest::Node& node = departments.node(n);
        if (node.parent >= 0)
            depth[size_t(n)] = depth[size_t(node.parent)] + 1;
        if (!node.data.code.isEmpty())
            byCode[node.data.code].append(n);
    }
    for (int r = 0; r < dsEmp.recordCount(); ++r) {
        const QVariant status = dsEmp.valueAt(r, 4);
        // Current leaves out only an explicit 0; a null status counts as current.
        if (scope == EmployeeScope::Current && !status.isNull() && status.toInt() == 0)
            continue;
        // Columns are read by their position in the select list: 0 ID, 1 Code, 2 UserName, 3
        // TypeCode, 4 ZZStu.
        const auto it = byCode.constFind(dsEmp.valueAt(r, 3).toString());
        if (it == byCode.constEnd())
            continue;
        // The employee goes below every department node carrying its TypeCode, so it can appear
        // more than once.
        for (int department : *it) {
            ClassRecord employee;
            employee.id = dsEmp.valueAt(r, 0).toInt();
            employee.code = dsEmp.valueAt(r, 1).toString();
            employee.parentCode = departments.node(department).data.code;
            employee.name = dsEmp.valueAt(r, 2).toString();
            // Rows arrive ordered by ID and each is appended last. A department's employees
            // therefore follow its sub-departments in ID order.
            employee.level = depth[size_t(department)] + 1;
            departments.addNode(department, employee);
        }
    }
    // Only a failed open returns false. Employees of an unknown department are skipped.
    return true;
}
