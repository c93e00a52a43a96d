#pragma once
// The 合计 row under a table and the 合计 column to its right, as texts, for
// the workbooks and printouts of a table shown with them.

#include <QString>
#include <QStringList>

struct TableTotals {
    QStringList underColumns; // the row's text under each grid column
    QStringList besideRows;   // the column's text beside each grid row
    QString grandTotal;       // where the two meet
};
