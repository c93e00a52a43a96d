#include "output/sendtoexcel.h"

#include "app/dataset.h"
#include "output/sheetexport.h"
#include "widgets/datagrid.h"
#include "widgets/stringgrid.h"

#include <QMdiSubWindow>

void SendToExcel(const QString& title, DataGrid* grid, const QString& fileName) {
    TDataSet* dataSet = grid->dataSet();
    const bool open = dataSet && dataSet->active();
    const QString name = !fileName.isEmpty() ? fileName
                                             : ProposedFileName(title.isEmpty() ? WindowCaption(grid) : title,
                                                                {}, {}, QStringLiteral("xlsx"));
    SendDataSetToExcel(title, grid->columns(), dataSet, name);
    if (open)
        grid->followRecNo();
}

void SendStringGridToExcel(const QString& sheetTitle, StringGrid* grid, const QString& caption,
                           const QString& note, const QString& fileName) {
    const QString path = AskWorkbookFile(fileName);
    if (!path.isEmpty())
        SendSheet(StringGridSheet(sheetTitle, *grid->gridModel(), note), path, caption);
}

QString WindowCaption(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<const QMdiSubWindow*>(w->parentWidget()))
            return w->windowTitle();
    return QString();
}
