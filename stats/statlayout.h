#pragma once
// Lays a statistics table out from the database: the header rows and columns,
// the codes in row 0 and column 0, the marked names, one data row per expense
// category node and one data column per department and employee node.

#include "stats/stattable.h"

class TDM;

// False when what the table is laid out from cannot be read; failure, when
// given, then receives what could not be read, for the user
// ("读取部门发生错误，统计表无法排列！").
bool LayoutStatTable(TDM& dm, StatTable& table, QString* failure = nullptr);

// The marker in front of a name: "+ " for a node with children, "--" without.
QString MarkedName(const QString& name, bool hasChildren);
