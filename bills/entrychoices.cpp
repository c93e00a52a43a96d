/*
 * Builds the candidate lists the category, department and employee boxes offer, and ranks
 * candidates against typed text. ReadClassPaths reads a classification table into a ClassForest
 * and gives each node a backslash-joined path from its top level down. ReadClassCandidates turns
 * those nodes into sorted candidates. Employees are read by their own query and hung on the
 * department forest by their TypeCode. MatchEntryCandidates returns positions into the list it was
 * given, so the list must stay unchanged while a caller uses them.
 */
#include "bills/entrychoices.h"

#include "classes/classforest.h"
#include "common/helpers.h"
#include "data/dataset.h"

#include <algorithm>
#include <array>

namespace {

// The forest of a classification with the path of every node.
bool ReadClassPaths(TDM& dm, ClassTable table, ClassForest& forest, QVector<QString>& paths) {
    QVector<ClassRecord> rows;
    if (!ReadClassRows(dm, table, rows))
        return false;
    forest.build(rows, ClassForest::Linking::Linked);
    paths = QVector<QString>(forest.size());
    // paths[node.parent] is read here, so this relies on depthFirst visiting a parent before its
    // children: 管理费用 must be set before 管理费用\办公费 is built from it.
    for (int n : forest.depthFirst()) {
        const ClassForest::Node& node = forest.node(n);
        paths[n] = node.parent < 0 ? node.data.name : paths[node.parent] + u'\\' + node.data.name;
    }
    return true;
}

EntryCandidate Candidate(const QString& code, const QString& name, const QString& path) {
    // The three department fields stay empty; only employee candidates fill them.
    return EntryCandidate{code, name, path, PinyinInitials(name).toUpper(), {}, {}, {}};
}

// Code order, as the master data lists are sorted.
void SortByCode(QVector<EntryCandidate>& candidates) {
    // QString's operator< compares UTF-16 units, so code "10" sorts before "9". The sort is
    // stable, so equal codes keep their depth-first order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const EntryCandidate& a, const EntryCandidate& b) { return a.code < b.code; });
}

bool ReadClassCandidates(TDM& dm, ClassTable table, bool leavesOnly, QVector<EntryCandidate>& candidates) {
    candidates.clear();
    ClassForest forest;
    QVector<QString> paths;
    if (!ReadClassPaths(dm, table, forest, paths))
        return false;
    for (int n : forest.depthFirst()) {
        const ClassForest::Node& node = forest.node(n);
        // With leavesOnly, a node that has children is never offered: for categories only the last
        // level can be chosen.
        if (!leavesOnly || node.children.isEmpty())
            candidates.append(Candidate(node.data.code, node.data.name, paths[n]));
    }
    SortByCode(candidates);
    return true;
}

} // namespace

bool ReadCategoryCandidates(TDM& dm, QVector<EntryCandidate>& candidates) {
    return ReadClassCandidates(dm, ClassTable::Categories, true, candidates);
}

bool ReadDepartmentCandidates(TDM& dm, QVector<EntryCandidate>& candidates) {
    return ReadClassCandidates(dm, ClassTable::Departments, false, candidates);
}

bool ReadEmployeeCandidates(TDM& dm, QVector<EntryCandidate>& candidates) {
    candidates.clear();
    ClassForest departments;
    QVector<QString> paths;
    if (!ReadClassPaths(dm, ClassTable::Departments, departments, paths))
        return false;
    TDataSet employees(dm);
    // 0 is 离职; a status never chosen (-1, or none at all) is not a departure.
    employees.setCommandText(QStringLiteral(
        "Select Code,UserName,TypeCode from TEmployee Where ZZStu is null or ZZStu<>0 Order By Code"));
    // On a failed open the list was already cleared, so the caller gets false with an empty list.
    try {
        employees.open();
    } catch (const EDatabaseError&) {
        return false;
    }
    for (int r = 0; r < employees.recordCount(); ++r) {
        // Column 2 is TypeCode, looked up as a department code; an employee whose department is
        // not in the forest is skipped.
        const int department = departments.findNode(employees.valueAt(r, 2).toString());
        if (department < 0)
            continue;
        const ClassRecord& place = departments.node(department).data;
        const QString name = employees.valueAt(r, 1).toString();
        EntryCandidate employee =
            Candidate(employees.valueAt(r, 0).toString(), name, paths[department] + u'\\' + name);
        employee.departmentCode = place.code;
        employee.departmentName = place.name;
        employee.departmentPath = paths[department];
        candidates.append(std::move(employee));
    }
    return true;
}

EntryMatches MatchEntryCandidates(const QVector<EntryCandidate>& candidates, const QString& typed,
                                  int limit) {
    EntryMatches result;
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return result;
    // The kinds of match, best first; each candidate counts once, as its best kind.
    enum Kind {
        Code,
        CodeStart,
        NameStart,
        InitialsStart,
        NameContains,
        PathContains,
        InitialsContains,
        Kinds
    };
    std::array<QVector<int>, Kinds> byKind;
    int codeStarts = 0;
    for (int i = 0; i < candidates.size(); ++i) {
        const EntryCandidate& c = candidates[i];
        const bool startsCode = c.code.startsWith(text, Qt::CaseInsensitive);
        codeStarts += startsCode;
        // Kinds stands for "no match"; such a candidate is in no bucket.
        int kind = Kinds;
        if (c.code.compare(text, Qt::CaseInsensitive) == 0)
            kind = Code;
        else if (startsCode)
            kind = CodeStart;
        else if (c.name.startsWith(text, Qt::CaseInsensitive))
            kind = NameStart;
        else if (c.initials.startsWith(text, Qt::CaseInsensitive))
            kind = InitialsStart;
        else if (c.name.contains(text, Qt::CaseInsensitive))
            kind = NameContains;
        else if (c.path.contains(text, Qt::CaseInsensitive))
            kind = PathContains;
        else if (c.initials.contains(text, Qt::CaseInsensitive))
            kind = InitialsContains;
        if (kind < Kinds)
            byKind[size_t(kind)].append(i);
    }
    // Buckets are emptied best kind first, each in list order, until limit is reached; a limit of
    // 0 or less gives no matches.
    for (const QVector<int>& kind : byKind)
        for (int i : kind)
            if (result.matches.size() < limit)
                result.matches.append(i);
    // Example: codes "10", "101", "2" and text "10": "10" is Code and "101" is CodeStart, so
    // codeStarts is 2 and exactCode stays -1. Two candidates both coded "10" also leave it -1.
    // This is computed from all candidates, not only the first limit of them.
    if (byKind[Code].size() == 1 && codeStarts == 1)
        result.exactCode = byKind[Code].front();
    return result;
}
