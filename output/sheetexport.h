#pragma once
// Sending a table on screen to a spreadsheet. The sheet is laid out as cells,
// written into an .xlsx workbook where the user chooses to save it, and opened
// with the desktop's default application for workbooks.
//
// Two sources: the rows of a data grid's dataset (title in A1, the captions of
// the visible columns in row 2, one row per record from row 3) and a string
// grid (title in A1, a note under it in A2 (the period of a statistics table),
// grid rows 1… from row 3, never the code row 0 or the code column 0).
//
// Amounts go in as numbers shown with two decimals: the value cells of a
// string grid (below its fixed rows, right of its fixed columns) and the
// records of a data-grid column whose display format is a number format. All
// other cells (codes, names, dates) are text.

#include "output/tabletotals.h"
#include "widgets/datagridcolumn.h"

#include <QDate>
#include <QStringList>
#include <QVector>
#include <functional>

class StringGridModel;
class TDataSet;
class TPagedQuery;

// A sheet of texts: rows[r][c] is the cell in sheet row r + 1, column c + 1;
// an empty text leaves the cell empty. The cells from row amountFirstRow on
// in the columns marked in amountColumns hold amounts.
struct TextSheet {
    QString name; // the sheet's name; empty leaves the application's default
    QVector<QStringList> rows;
    int amountFirstRow = 0;
    QVector<bool> amountColumns;

    int columnCount() const;
    QString cell(int row, int col) const;
    bool isAmount(int row, int col) const;
};

// Whether a data-grid column holds amounts: its display format is a number
// format and it has no key list.
bool IsAmountColumn(const DataGridColumn& column);

// The text a data-grid column puts into the sheet for a record's plain text,
// or nothing (false) when the column's key list has no entry for it: the pick
// text for a key, the text followed by " \r" in a column bound to "WorkSn",
// else the text itself.
bool SheetCellText(const DataGridColumn& column, const QString& plain, QString* text);

// The sheet of a data grid's open dataset. Walks the records from the first;
// the dataset is left standing past its last record.
TextSheet DataSetSheet(const QString& title, const QVector<DataGridColumn>& columns, TDataSet& dataSet);

// The most records a sheet holds under its title and its column captions.
constexpr int MaxSheetRecords = 1048576 - 2;
// Why a list of so many records cannot be sent to one sheet; empty when it can.
QString ListTooLongForASheet(int records);
// Writes every row of a paged list to a new workbook of one sheet laid out
// as DataSetSheet lays a dataset's, reading the rows by pages as they are
// written. False with a reason (ListTooLongForASheet's, when so) otherwise.
bool WriteListSheet(const QString& title, const QVector<DataGridColumn>& columns, TPagedQuery& list,
                    const QString& path, const QString& caption, QString* error = nullptr);

// A sheet of a table: the title in A1, the note (the period of a statistics
// table) in A2; the table's rows are to follow from row 3.
TextSheet TitledSheet(const QString& title, const QString& note);

// The sheet of a string grid: TitledSheet, then rows 1 to RowCount - 1,
// columns 1 to ColCount - 1 whose width is positive, packed; with totals, the
// 合计 column after them and the 合计 row under them.
TextSheet StringGridSheet(const QString& title, const StringGridModel& grid, const QString& note = QString(),
                          const TableTotals* totals = nullptr);

// "2026-11-01 至 2026-11-30": a period as the printouts and workbooks show it.
QString PeriodText(const QDate& first, const QDate& last);

// The name proposed for a file of a table: the title (characters a file name
// cannot hold replaced by "_"), and when the period is valid "_" and its days
// as yyyyMMdd-yyyyMMdd, then the suffix ("基本费用统计_20261101-20261130.xlsx").
QString ProposedFileName(const QString& title, const QDate& first, const QDate& last, const QString& suffix);

// Opens a written workbook; true when an application took it. The desktop's
// default application unless tests replace it; an empty opener restores that.
using WorkbookOpener = std::function<bool(const QString& path)>;
void SetWorkbookOpener(WorkbookOpener opener);

// Where files of tables are proposed: the user's documents folder, or the
// home folder when there is none.
QString DocumentsFolder();

// Asks where to save a workbook, proposing fileName in the user's documents
// folder; empty when the user cancels.
QString AskWorkbookFile(const QString& fileName);

// Writes the sheet into a workbook at path, with caption as its title; false
// (and no file left behind, the reason in error when given) when it cannot be
// written.
bool WriteSheet(const TextSheet& sheet, const QString& path, const QString& caption,
                QString* error = nullptr);

// Opens a written workbook with the opener; false when no application took it.
bool OpenWorkbook(const QString& path);
