#pragma once
// The positions: the list every positions grid shows, and the one row the
// position dialog edits.

class TDataSet;
class TPagedQuery;

// Opens every position, by name in pinyin order, into a dataset; false when it
// cannot be read.
bool OpenPositions(TDataSet& dataSet);
// The positions grids' list: every position, by name in pinyin order (ID
// breaking ties), ordered by the engine; false when it cannot be read.
bool OpenPositions(TPagedQuery& list);
// The list of a window's opening read: when the positions cannot be read it
// tells the user so and gives false.
bool LoadPositions(TPagedQuery& list);
// Opens the position with that ID into a dataset: one row, or none when no
// position has it (the dialog then appends one). Throws EDatabaseError.
void OpenPosition(TDataSet& dataSet, int id);
