/*
 * Lays a StatTable out from the database. It first reads the deepest level of the department and
 * category trees to size the header rows and columns. It then loads both trees, appending the
 * employees to the departments, sorts them by name and walks each depth first. This gives one data
 * row per category node and one data column per department or employee node. Each node's code goes
 * in hidden row 0 or column 0, and its marked name goes in the header row or column of its depth.
 * Any failed read stops the layout and hands the user a message saying what could not be read.
 */
#include "stats/statlayout.h"

#include "classes/classforest.h"
#include "data/dataset.h"

namespace {

// The first field of the first row as an integer; an empty result reads 0.
bool ReadNumber(TDM& dm, const QString& sql, int& value) {
    // A read that throws EDatabaseError gives false and leaves value as it was; a NULL or missing
    // first field gives 0.
    TDataSet query(dm);
    query.setCommandText(sql);
    try {
        query.open();
        const QVariant first = query.eof() ? QVariant() : query.value(0);
        value = first.isValid() ? first.toInt() : 0;
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// The depth of every node (0 for the top level).
std::vector<int> Depths(const ClassForest& forest, const QVector<int>& order) {
    // Nodes that order does not list keep depth 0.
    std::vector<int> depth(size_t(forest.size()), 0);
    // order must list each parent before its children, as a depth-first walk does, so that the
    // parent's depth is already set when the child reads it.
    for (int n : order) {
        const int parent = forest.node(n).parent;
        depth[size_t(n)] = parent >= 0 ? depth[size_t(parent)] + 1 : 0;
    }
    return depth;
}

bool LoadForest(TDM& dm, ClassTable table, ClassForest& forest) {
    QVector<ClassRecord> rows;
    if (!ReadClassRows(dm, table, rows))
        return false;
    forest.build(rows, ClassForest::Linking::Linked);
    return true;
}

// False, with what could not be read in failure.
bool Unreadable(const TDM& dm, const QString& what, QString* failure) {
    if (failure)
        *failure = ReadFailureText(QStringLiteral("读取%1发生错误，统计表无法排列！").arg(what), dm);
    return false;
}

} // namespace

QString MarkedName(const QString& name, bool hasChildren) {
    return (hasChildren ? QStringLiteral("+ ") : QStringLiteral("--")) + name;
}

bool LayoutStatTable(TDM& dm, StatTable& table, QString* failure) {
    const QString departmentsName = QStringLiteral("部门");
    const QString categoriesName = QStringLiteral("费用类别");
    int departmentDepth = 0;
    if (!ReadNumber(dm, QStringLiteral("Select Max(nLeveal) from TEmpClass"), departmentDepth)) {
        table.fixedRows = 0;
        return Unreadable(dm, departmentsName, failure);
    }
    // The header rows are the hidden code row plus one name row per level, with room to spare; for
    // example, a maximum nLeveal of 2 gives 5 header rows.
    table.fixedRows = departmentDepth + 3;
    int categoryDepth = 0;
    if (!ReadNumber(dm, QStringLiteral("Select Max(nLeveal) from TCustClass"), categoryDepth))
        return Unreadable(dm, categoriesName, failure);
    // The same holds for the categories, but with one column fewer; a maximum of 2 gives 4 header
    // columns.
    table.fixedCols = categoryDepth + 2;

    ClassForest categories;
    if (!LoadForest(dm, ClassTable::Categories, categories))
        return Unreadable(dm, categoriesName, failure);
    categories.sortByName();
    ClassForest departments;
    if (!LoadForest(dm, ClassTable::Departments, departments))
        return Unreadable(dm, departmentsName, failure);
    // Employees are added after every department node, so a node's index tells
    // which of the two it is.
    const int departmentCount = departments.size();
    if (!AddEmployees(dm, departments))
        return Unreadable(dm, QStringLiteral("员工"), failure);
    departments.sortByName();

    const QVector<int> rowOrder = categories.depthFirst();
    const QVector<int> colOrder = departments.depthFirst();
    // Zeroing the counts before resize means resize moves no old text, so every cell of the new
    // layout starts empty.
    table.cells.clear();
    table.rowCount = table.colCount = 0;
    table.resize(table.fixedRows + int(rowOrder.size()), table.fixedCols + int(colOrder.size()));

    const std::vector<int> rowDepth = Depths(categories, rowOrder);
    for (int i = 0; i < rowOrder.size(); ++i) {
        const ClassForest::Node& node = categories.node(rowOrder[i]);
        const int row = table.fixedRows + i;
        table.setCell(0, row, node.data.code);
        // Column depth + 1 puts a top-level name in column 1, its children's names in column 2,
        // and so on.
        const int col = rowDepth[size_t(rowOrder[i])] + 1;
        if (col < table.colCount)
            table.setCell(col, row, MarkedName(node.data.name, !node.children.isEmpty()));
    }
    const std::vector<int> colDepth = Depths(departments, colOrder);
    // employeeColumns is indexed by data column i, not by grid column fixedCols + i.
    table.employeeColumns.assign(size_t(colOrder.size()), false);
    for (int i = 0; i < colOrder.size(); ++i) {
        const ClassForest::Node& node = departments.node(colOrder[i]);
        const int col = table.fixedCols + i;
        table.setCell(col, 0, node.data.code);
        const int row = colDepth[size_t(colOrder[i])] + 1;
        if (row < table.rowCount)
            table.setCell(col, row, MarkedName(node.data.name, !node.children.isEmpty()));
        table.employeeColumns[size_t(i)] = colOrder[i] >= departmentCount;
    }
    return true;
}
