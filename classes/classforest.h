#pragma once
// Classifications (departments, expense categories): hierarchical codes of four
// digits per level, and the forest they form once loaded. The forest is the one
// loading of a classification for every window and for the statistics; the
// tree view shows it.

#include <QHash>
#include <QString>
#include <QVector>

// One node of a classification as stored (a department or an expense
// category; in trees that also hold employees, an employee).
struct ClassRecord {
    int id = -1;        // an employee's TEmployee.ID in trees that also hold employees
    QString code;       // stored as TypeCode
    QString parentCode; // stored as ParTypeCode
    QString name;       // stored as TypeName
    int level = 0;      // the depth below the top level (0), stored as nLeveal
};

enum class ClassTable { Departments, Categories };

// The table, its editing texts and its depth limit.
struct ClassTableInfo {
    QString table;        // TEmpClass or TCustClass
    QString rootPrompt;   // name of a new top-level node
    QString childPrompt;  // name of a new child
    QString renamePrompt; // new name of a node
    QString depthMessage; // a child below the deepest level
    QString nodeKind;     // what a node is, as a deletion question names it
    int maxParentLevel;   // a child may be added below levels 0 .. maxParentLevel
};
const ClassTableInfo& InfoOf(ClassTable table);

class TDM;

// Orders names as a Chinese reader expects (by pinyin: PinyinCollator()).
bool ClassNameLess(const QString& a, const QString& b);

class ClassForest {
public:
    enum class Linking {
        Linked,   // a row hangs below the node its parentCode names; orphans are dropped
        TwoLevel, // every lower-level row hangs below the most recent top-level row
    };
    struct Node {
        ClassRecord data;
        int parent = -1;
        QVector<int> children;
    };

    // Builds the forest from rows in code order.
    void build(const QVector<ClassRecord>& rows, Linking linking);
    // Appends a node as the last child of parent (-1: top level); returns its index.
    int addNode(int parent, const ClassRecord& data);
    // Sorts every level by name.
    void sortByName();

    // The first node in tree order whose code equals code, -1 if none.
    int findNode(const QString& code) const;

    int size() const { return int(m_nodes.size()); }
    const Node& node(int index) const { return m_nodes[index]; }
    const QVector<int>& roots() const { return m_roots; }
    // Every node, each directly before its descendants, siblings in their order.
    QVector<int> depthFirst() const;

private:
    bool before(int a, int b) const; // a comes first in tree order

    QVector<Node> m_nodes;
    QVector<int> m_roots;
    QHash<QString, QVector<int>> m_byCode;
};

// Reads "Select * from <table> order by TypeCode"; false when the query failed.
bool ReadClassRows(TDM& dm, ClassTable table, QVector<ClassRecord>& rows);

// Hangs the employees of every department node (of a non-empty code) below it,
// as its last children in the order of their IDs, after its sub-departments.
// An employee node's record: id its TEmployee.ID, code its Code,
// parentCode its department's code, name its UserName, level its depth
// in the forest. False, adding nothing, when the employees cannot be read.
// Current leaves out the employees who left (在职状态 离职).
enum class EmployeeScope { All, Current };
bool AddEmployees(TDM& dm, ClassForest& departments, EmployeeScope scope = EmployeeScope::All);
