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

// Lays the sheet out, writes and opens the workbook under the busy cursor,
// then says what went wrong, if anything.
void WriteAndOpen(const std::function<TextSheet()>& layOut, const QString& path, const QString& caption) {
    bool written = false;
    bool opened = false;
    {
        const BusyCursor busy;
        written = WriteSheet(layOut(), path, caption);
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
    if (!(dataSet && dataSet->active()) && !(list && list->active())) {
        ShowMessage(QStringLiteral("查询过程没有执行，没有数据库可以发送！"));
        return;
    }
    const QString path =
        AskWorkbookFile(!fileName.isEmpty() ? fileName
                                            : ProposedFileName(title.isEmpty() ? WindowCaption(grid) : title,
                                                               {}, {}, QStringLiteral("xlsx")));
    if (path.isEmpty())
        return;
    WriteAndOpen(
        [&] {
            return list ? DataSetSheet(title, grid->columns(), *list)
                        : DataSetSheet(title, grid->columns(), *dataSet);
        },
        path, title);
    grid->followRecNo();
}

void SendStringGridToExcel(const QString& sheetTitle, StringGrid* grid, const QString& caption,
                           const QString& note, const QString& fileName, const TableTotals* totals) {
    const QString path = AskWorkbookFile(fileName);
    if (!path.isEmpty())
        WriteAndOpen([&] { return StringGridSheet(sheetTitle, *grid->gridModel(), note, totals); }, path,
                     caption);
}

QString WindowCaption(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<const QMdiSubWindow*>(w->parentWidget()))
            return w->windowTitle();
    return QString();
}
