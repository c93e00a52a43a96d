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
    static WorkbookOpener opener;
    return opener;
}

bool OpenOnDesktop(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

int TextSheet::columnCount() const {
    int count = 0;
    for (const QStringList& row : rows)
        count = std::max(count, int(row.size()));
    return count;
}

QString TextSheet::cell(int row, int col) const {
    return rows.value(row).value(col);
}

bool TextSheet::isAmount(int row, int col) const {
    return row >= amountFirstRow && amountColumns.value(col);
}

bool IsAmountColumn(const DataGridColumn& column) {
    return IsNumberFormat(column.displayFormat) && column.keyList.isEmpty();
}

bool SheetCellText(const DataGridColumn& column, const QString& plain, QString* text) {
    if (!column.keyList.isEmpty()) {
        const int index = column.keyIndex(plain);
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

// The sheet of a dataset or of a paged list (read page by page, a bounded
// number of pages held at a time).
template <class List>
TextSheet ListSheet(const QString& title, const QVector<DataGridColumn>& columns, List& dataSet) {
    TextSheet sheet;
    sheet.rows.append(QStringList{title});
    QStringList captions;
    QVector<int> fields;  // the dataset's field of each visible column, -1 when it has none
    QVector<int> visible; // the visible columns in order
    for (int c = 0; c < columns.size(); ++c) {
        if (!columns[c].visible)
            continue;
        visible.append(c);
        sheet.amountColumns.append(IsAmountColumn(columns[c]));
        captions.append(columns[c].title);
        fields.append(dataSet.fieldIndex(columns[c].fieldName));
    }
    sheet.rows.append(captions);
    sheet.amountFirstRow = int(sheet.rows.size());
    for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
        QStringList row;
        row.reserve(visible.size());
        for (int i = 0; i < visible.size(); ++i) {
            QString text;
            const QString plain = fields[i] < 0 ? QString() : dataSet.asString(fields[i]);
            row.append(SheetCellText(columns[visible[i]], plain, &text) ? text : QString());
        }
        sheet.rows.append(row);
    }
    return sheet;
}

} // namespace

TextSheet DataSetSheet(const QString& title, const QVector<DataGridColumn>& columns, TDataSet& dataSet) {
    return ListSheet(title, columns, dataSet);
}

TextSheet DataSetSheet(const QString& title, const QVector<DataGridColumn>& columns, TPagedQuery& list) {
    list.fetchCount();
    return ListSheet(title, columns, list);
}

TextSheet TitledSheet(const QString& title, const QString& note) {
    TextSheet sheet;
    sheet.rows.append(QStringList{title});
    sheet.rows.append(note.isEmpty() ? QStringList() : QStringList{note});
    return sheet;
}

TextSheet StringGridSheet(const QString& title, const StringGridModel& grid, const QString& note,
                          const TableTotals* totals) {
    TextSheet sheet = TitledSheet(title, note);
    QVector<int> shown;
    for (int c = 1; c < grid.colCount(); ++c)
        if (grid.colWidth(c) > 0) {
            shown.append(c);
            sheet.amountColumns.append(c >= grid.fixedCols());
        }
    if (totals)
        sheet.amountColumns.append(true);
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
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(QStringLiteral("表格"));
    if (first.isValid() && last.isValid())
        name += u'_' + first.toString(QStringLiteral("yyyyMMdd")) + u'-' +
                last.toString(QStringLiteral("yyyyMMdd"));
    return name + u'.' + suffix;
}

void SetWorkbookOpener(WorkbookOpener opener) {
    Opener() = std::move(opener);
}

QString DocumentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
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
    book.text = [&sheet](int row, int col) { return sheet.cell(row, col); };
    book.amount = [&sheet](int row, int col) { return sheet.isAmount(row, col); };
    if (WriteTextWorkbook(path, book, error))
        return true;
    QFile::remove(path);
    return false;
}

bool OpenWorkbook(const QString& path) {
    return Opener() ? Opener()(path) : OpenOnDesktop(path);
}
