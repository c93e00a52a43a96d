#pragma once
// The positions: the list every positions grid shows, and the one row the
// position dialog edits.

class TDataSet;

// Opens every position, by name in pinyin order, into a dataset; false when it
// cannot be read.
bool OpenPositions(TDataSet& dataSet);
// The same for a window's opening read: when the positions cannot be read it
// tells the user so and gives false.
bool LoadPositions(TDataSet& dataSet);
// Opens the position with that ID into a dataset: one row, or none when no
// position has it (the dialog then appends one). Throws EDatabaseError.
void OpenPosition(TDataSet& dataSet, int id);
