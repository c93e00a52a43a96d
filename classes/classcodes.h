#pragma once
// Codes of new classification nodes and the statements that write them.

#include "classes/classforest.h"

#include <QString>

struct BoundSql;

class TDM;

// The next code under parent given the highest child code in use (empty when
// the parent has no child yet): parent + the next four-digit group. Empty when
// the groups are used up (9999) or the highest code cannot be read.
QString NextClassCode(const QString& parentCode, const QString& maxChildCode);

// The code of the top-level node a code lies under (its first group); the code
// itself when it is shorter.
QString TopLevelCode(const QString& code);

enum class NextCodeResult { Ok, QueryFailed, GroupsExhausted };

// Reads the highest child code of parent (empty parent: the top level) and
// gives the next one.
NextCodeResult ReadNextChildCode(TDM& dm, ClassTable table, const QString& parentCode, QString& code);

// Writes node as a new child of node.parentCode with the next code under it,
// read in the same write transaction as the insert, so that two clerks adding
// at the same moment get distinct codes (a clash is tried again with the
// next code). node.code receives the code stored. Works on dm.
NextCodeResult InsertClassNode(TDM& dm, ClassTable table, ClassRecord& node);

// Renames the node of code from loadedName, the name it had when it was
// read, to name, in one write transaction on dm. Throws ERecordChanged when another user renamed or deleted
// the node meanwhile, EDatabaseError when the database refuses the write.
void RenameClassNode(TDM& dm, ClassTable table, const QString& code, const QString& loadedName,
                     const QString& name);

// The statements of the editing commands, the codes and names bound.
BoundSql InsertClassStatement(ClassTable table, const ClassRecord& node);
BoundSql RenameClassStatement(ClassTable table, const QString& code, const QString& name);
BoundSql DeleteClassStatement(ClassTable table, const QString& code);
