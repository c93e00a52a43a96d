#pragma once
// The list of positions as every positions grid shows it.

class TDataSet;

// Opens every position, by name in pinyin order, into a dataset; false when it
// cannot be read.
bool OpenPositions(TDataSet& dataSet);
// The same for a window's opening read: when the positions cannot be read it
// tells the user so and gives false.
bool LoadPositions(TDataSet& dataSet);
