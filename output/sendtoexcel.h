#pragma once
// Sending a data grid or a string grid to a spreadsheet (see sheetexport.h):
// the user chooses where to save the workbook, which is then written, under
// the busy cursor, and opened with the desktop's default application. A file
// that cannot be written is said to be one; when nothing opens the workbook
// the message says where it was saved.

#include "output/tabletotals.h"

#include <QString>

class DataGrid;
class StringGrid;
class QWidget;

// Exports the records of the grid's dataset, or every row of its paged list, under title (A1 and the
// workbook's title). "查询过程没有执行，没有数据库可以发送！" when neither
// is open. Afterwards the grid shows the last record as current. The name
// proposed for the file is fileName or, when that is empty, made of title or
// else the caption of the grid's window.
void SendToExcel(const QString& title, DataGrid* grid, const QString& fileName = QString());

// Exports a string grid with sheetTitle in A1 and note in A2, and its totals
// when given; caption is the workbook's title, fileName the name proposed for
// the file.
void SendStringGridToExcel(const QString& sheetTitle, StringGrid* grid, const QString& caption,
                           const QString& note, const QString& fileName, const TableTotals* totals = nullptr);

// The caption of the window a widget sits in (a child window of the main
// window counts as a window).
QString WindowCaption(const QWidget* widget);
