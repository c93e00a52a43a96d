/*
 * Lays out tables as cells and writes them through WriteTextWorkbook, which pulls every cell
 * through text and amount callbacks. There are two routes: a TextSheet built fully in memory
 * (DataSetSheet, StringGridSheet on TitledSheet) and written by WriteSheet, or WriteListSheet,
 * which reads a paged list's values inside the callback. Both writers remove the file when they
 * fail. Opening goes through a process-wide opener that can be replaced, and falls back to the
 * desktop default when it is empty.
 */
#include "output/sheetexport.h"

#include "common/prompts.h"
#include "data/dataset.h"
#include "data/pagedquery.h"
#include "output/xlsxfile.h"
#include "widgets/stringgridmodel.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace {

WorkbookOpener& Opener() {
    // The static local is created on first use and stays empty until SetWorkbookOpener gives it a
    // function.
    static WorkbookOpener opener;
    return opener;
}

bool OpenOnDesktop(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

int TextSheet::columnCount() const {
    // Rows may differ in length; the widest row sets the count, so rows of 1, 5 and 3 cells give
    // 5.
    int count = 0;
    for (const QStringList& row : rows)
        count = std::max(count, int(row.size()));
    return count;
}

QString TextSheet::cell(int row, int col) const {
    // value() returns an empty string for a missing row or column, so short rows read as empty
    // cells.
    return rows.value(row).value(col);
}

bool TextSheet::isAmount(int row, int col) const {
    // Columns beyond amountColumns read as false, so they are text.
    return row >= amountFirstRow && amountColumns.value(col);
}

bool IsAmountColumn(const DataGridColumn& column) {
    return IsNumberFormat(column.displayFormat) && column.keyList.isEmpty();
}

bool SheetCellText(const DataGridColumn& column, const QString& plain, QString* text) {
    if (!column.keyList.isEmpty()) {
        const int index = column.keyIndex(plain);
        // A value the key list does not know produces no text at all, and SheetText turns that
        // into an empty cell.
        if (index < 0)
            return false;
        *text = column.pickList[index];
    } else if (column.fieldName == QStringLiteral("WorkSn")) {
        *text = plain + QStringLiteral(" \r");
    } else {
        *text = plain;
    }
    return true;
}

namespace {

// The visible columns of a list, as the sheet shows them.
struct SheetColumns {
    QStringList captions;
    // The four vectors run in parallel, one entry per shown column i.
    QVector<int> fields;  // the list's field of each, -1 when it has none
    QVector<int> visible; // their places among the grid's columns
    QVector<bool> amount;
};

// Works for both TDataSet and TPagedQuery; each only has to provide fieldIndex.
template <class List> SheetColumns SheetColumnsOf(const QVector<DataGridColumn>& columns, const List& list) {
    SheetColumns shown;
    for (int c = 0; c < columns.size(); ++c) {
        if (!columns[c].visible)
            continue;
        shown.visible.append(c);
        shown.amount.append(IsAmountColumn(columns[c]));
        shown.captions.append(columns[c].title);
        shown.fields.append(list.fieldIndex(columns[c].fieldName));
    }
    return shown;
}

// The text of the i-th shown column for a record's plain text of its field.
QString SheetText(const QVector<DataGridColumn>& columns, const SheetColumns& shown, int i, const QString& plain) {
    QString text;
    return SheetCellText(columns[shown.visible[i]], plain, &text) ? text : QString();
}

} // namespace

TextSheet DataSetSheet(const QString& title, const QVector<DataGridColumn>& columns, TDataSet& dataSet) {
    const SheetColumns shown = SheetColumnsOf(columns, dataSet);
    TextSheet sheet;
    sheet.rows.append(QStringList{title});
    sheet.rows.append(shown.captions);
    sheet.amountColumns = shown.amount;
    // With the title and captions above, records start at index 2, which is sheet row 3.
    sheet.amountFirstRow = int(sheet.rows.size());
    for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
        QStringList row;
        row.reserve(shown.visible.size());
        for (int i = 0; i < shown.visible.size(); ++i)
            row.append(SheetText(columns, shown, i, shown.fields[i] < 0 ? QString() : dataSet.asString(shown.fields[i])));
        sheet.rows.append(row);
    }
    return sheet;
}

QString ListTooLongForASheet(int records) {
    // The limit is inclusive: exactly MaxSheetRecords records plus the two title rows still fit.
    if (records <= MaxSheetRecords)
        return QString();
    return QStringLiteral("列表共有 %1 条记录，一张工作表最多能放 %2 条。请缩短查询期间或加上查询条件后再发送到Excel。")
        .arg(records)
        .arg(MaxSheetRecords);
}

bool WriteListSheet(const QString& title, const QVector<DataGridColumn>& columns, TPagedQuery& list,
                    const QString& path, const QString& caption, QString* error) {
    list.fetchCount();
    const QString tooLong = ListTooLongForASheet(list.recordCount());
    if (!tooLong.isEmpty()) {
        if (error)
            *error = tooLong;
        return false;
    }
    const SheetColumns shown = SheetColumnsOf(columns, list);
    // The title, the captions, then a record a row, read by pages as the
    // writer reaches them: the pages held stay bounded however long the list.
    constexpr int TitleRows = 2;
    TextWorkbook book;
    book.documentTitle = caption;
    // The row count is fixed before writing at two title rows plus the record count, so records
    // from 0 to recordCount - 1 are read.
    book.rows = TitleRows + list.recordCount();
    // At least one column is written, even when no column is visible.
    book.cols = int(std::max<qsizetype>(1, shown.visible.size()));
    QString unread; // why a page could not be read; the rest of the sheet is then left empty
    book.text = [&](int row, int col) -> QString {
        if (row == 0)
            return col == 0 ? title : QString();
        if (row == 1)
            return shown.captions.value(col);
        const int field = shown.fields.value(col, -1);
        // After the first failed read, every later value cell stays empty. The failure message is
        // kept for the result.
        if (field < 0 || !unread.isEmpty())
            return QString();
        QVariant value;
        try {
            value = list.valueAt(row - TitleRows, field);
        } catch (const EDatabaseError& e) {
            unread = e.message();
        }
        // An invalid value is treated as empty text but still passes through the key list, so a
        // key column can map it.
        return SheetText(columns, shown, col, value.isValid() ? value.toString() : QString());
    };
    book.amount = [&](int row, int col) { return row >= TitleRows && shown.amount.value(col); };
    // Success needs both a completed write and no failed read. A read failure replaces the
    // writer's error text, and the file is removed either way.
    if (WriteTextWorkbook(path, book, error) && unread.isEmpty())
        return true;
    if (!unread.isEmpty() && error)
        *error = unread;
    QFile::remove(path);
    return false;
}

TextSheet TitledSheet(const QString& title, const QString& note) {
    TextSheet sheet;
    sheet.rows.append(QStringList{title});
    // The note row is added even when empty, so the table always starts at row 3.
    sheet.rows.append(note.isEmpty() ? QStringList() : QStringList{note});
    return sheet;
}

TextSheet StringGridSheet(const QString& title, const StringGridModel& grid, const QString& note,
                          const TableTotals* totals) {
    TextSheet sheet = TitledSheet(title, note);
    QVector<int> shown;
    // Column 0 and zero-width columns are skipped. amountColumns follows the packed positions, and
    // a column counts as amounts from fixedCols on.
    for (int c = 1; c < grid.colCount(); ++c)
        if (grid.colWidth(c) > 0) {
            shown.append(c);
            sheet.amountColumns.append(c >= grid.fixedCols());
        }
    if (totals)
        sheet.amountColumns.append(true);
    // With 2 fixed rows this gives 3, the index of grid row 2; with 0 or 1 it gives 2, grid row 1.
    sheet.amountFirstRow = std::max(1, grid.fixedRows()) + 1; // grid row r is sheet row r + 2
    for (int r = 1; r < grid.rowCount(); ++r) {
        QStringList row;
        row.reserve(shown.size() + 1);
        for (const int c : shown)
            row.append(grid.cell(c, r));
        if (totals)
            row.append(totals->besideRows.value(r));
        sheet.rows.append(row);
    }
    if (totals) {
        QStringList row;
        // The totals row falls at or below amountFirstRow, so its values are amounts.
        for (const int c : shown)
            row.append(totals->underColumns.value(c));
        row.append(totals->grandTotal);
        sheet.rows.append(row);
    }
    return sheet;
}

QString PeriodText(const QDate& first, const QDate& last) {
    return first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 至 ") +
           last.toString(QStringLiteral("yyyy-MM-dd"));
}

QString ProposedFileName(const QString& title, const QDate& first, const QDate& last, const QString& suffix) {
    QString name;
    for (const QChar c : title)
        name += (c < u' ' || QStringLiteral("/\\:*?\"<>|").contains(c)) ? u'_' : c;
    name = name.trimmed();
    // An empty name or one starting with a dot gets 表格 in front: "" gives "表格.xlsx".
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(QStringLiteral("表格"));
    // The period is added only when both dates are valid; ProposedFileName(t, {}, {}, ...) adds
    // none.
    if (first.isValid() && last.isValid())
        name += u'_' + first.toString(QStringLiteral("yyyyMMdd")) + u'-' +
                last.toString(QStringLiteral("yyyyMMdd"));
    return name + u'.' + suffix;
}

void SetWorkbookOpener(WorkbookOpener opener) {
    // Giving an empty function here makes OpenWorkbook use the desktop again.
    Opener() = std::move(opener);
}

QString DocumentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when Qt reports no documents location or it is not an existing
    // folder.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString AskWorkbookFile(const QString& fileName) {
    return AskSaveFileName(QStringLiteral("发送到Excel"), DocumentsFolder(),
                           QStringLiteral("Excel工作簿 (*.xlsx)"), fileName, QStringLiteral("xlsx"));
}

bool WriteSheet(const TextSheet& sheet, const QString& path, const QString& caption, QString* error) {
    TextWorkbook book;
    book.documentTitle = caption;
    book.sheetName = sheet.name;
    book.rows = int(sheet.rows.size());
    book.cols = sheet.columnCount();
    // The callbacks hold a reference to sheet, which stays valid for the whole call to
    // WriteTextWorkbook.
    book.text = [&sheet](int row, int col) { return sheet.cell(row, col); };
    book.amount = [&sheet](int row, int col) { return sheet.isAmount(row, col); };
    if (WriteTextWorkbook(path, book, error))
        return true;
    QFile::remove(path);
    return false;
}

bool OpenWorkbook(const QString& path) {
    // The opener is called when set; otherwise the path goes to the desktop's default handler as a
    // local file URL.
    return Opener() ? Opener()(path) : OpenOnDesktop(path);
}
