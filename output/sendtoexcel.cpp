/*
 * Sends a data grid or a string grid to a workbook: it checks that there is data, asks for a path,
 * then writes and opens the file through WriteAndOpen. The data grid route picks between the
 * grid's paged list, which is read page by page while writing, and its dataset, which is first
 * copied into a TextSheet.
 */
#include "output/sendtoexcel.h"

#include "common/dialogs.h"
#include "common/prompts.h"
#include "data/dataset.h"
#include "data/pagedquery.h"
#include "output/sheetexport.h"
#include "widgets/datagrid.h"
#include "widgets/stringgrid.h"

#include <QDir>
#include <QMdiSubWindow>

namespace {

// Writes and opens the workbook under the busy cursor, then says what went
// wrong, if anything.
void WriteAndOpen(const std::function<bool()>& write, const QString& path) {
    bool written = false;
    bool opened = false;
    {
        // The busy cursor only covers writing and opening. Its scope ends before any message box
        // appears.
        const BusyCursor busy;
        written = write();
        // Opening is attempted only after a successful write.
        opened = written && OpenWorkbook(path);
    }
    const QString place = QDir::toNativeSeparators(path);
    if (!written)
        ShowWarningMessage(QStringLiteral("不能写入文件“%1”！").arg(place));
    else if (!opened)
        ShowMessage(QStringLiteral("工作簿已保存为“%1”，但没有找到能打开它的电子表格程序。").arg(place));
}

} // namespace

void SendToExcel(const QString& title, DataGrid* grid, const QString& fileName) {
    TDataSet* dataSet = grid->dataSet();
    TPagedQuery* list = grid->pagedQuery();
    // At least one of the dataset and the paged list must be open. When a list is present it takes
    // priority below.
    if (!(dataSet && dataSet->active()) && !(list && list->active())) {
        ShowMessage(QStringLiteral("查询过程没有执行，没有数据库可以发送！"));
        return;
    }
    // A list is checked against the sheet limit before the file dialog, so the user is not asked
    // for a path that cannot be used. Reading its count may throw EDatabaseError.
    if (list) {
        QString tooLong;
        try {
            tooLong = ListTooLongForASheet(list->recordCount());
        } catch (const EDatabaseError& e) {
            ShowMessage(SaveFailureText(e, QStringLiteral("读取数据出现错误，没有发送到Excel。")));
            return;
        }
        if (!tooLong.isEmpty()) {
            ShowMessage(tooLong);
            return;
        }
    }
    // The proposal is fileName, else a name built from title or the window caption with no period;
    // a title "X" proposes "X.xlsx".
    const QString path =
        AskWorkbookFile(!fileName.isEmpty() ? fileName
                                            : ProposedFileName(title.isEmpty() ? WindowCaption(grid) : title,
                                                               {}, {}, QStringLiteral("xlsx")));
    if (path.isEmpty())
        return;
    const QString caption = title;
    WriteAndOpen(
        [&] {
            return list ? WriteListSheet(title, grid->columns(), *list, path, caption)
                        : WriteSheet(DataSetSheet(title, grid->columns(), *dataSet), path, caption);
        },
        path);
    // The list ends on its last row, as the walk through a dataset leaves it.
    if (list && list->active())
        list->setRecNo(list->knownCount());
    grid->followRecNo();
}

void SendStringGridToExcel(const QString& sheetTitle, StringGrid* grid, const QString& caption,
                           const QString& note, const QString& fileName, const TableTotals* totals) {
    const QString path = AskWorkbookFile(fileName);
    if (!path.isEmpty())
        WriteAndOpen(
            [&] { return WriteSheet(StringGridSheet(sheetTitle, *grid->gridModel(), note, totals), path, caption); },
            path);
}

// Walks up the parents. It stops at a top-level window or at a widget placed directly in a
// QMdiSubWindow. A null widget or no such ancestor gives an empty caption.
QString WindowCaption(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<const QMdiSubWindow*>(w->parentWidget()))
            return w->windowTitle();
    return QString();
}
