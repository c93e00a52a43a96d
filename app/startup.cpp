/*
 * Starts the program: it sets the name, the appearance and the global input helpers, and moves
 * settings kept under old keys before any window reads them. It then runs the event loop for as
 * long as the main window has a database open.
 */
#include "app/startup.h"

#include "app/appearance.h"
#include "app/datamodule.h"
#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/termination.h"
#include "app/usersettings.h"
#include "app/widgetprompts.h"

#include <QApplication>

int RunBrimsoll(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Brimsoll系统"));
    ApplyAppearance(app);
    InstallWidgetPrompts();
    InstallButtonEnter();
    MoveRenamedSettings();

    TDM dm;
    DM = &dm;
    // The result is 1 when the database could not be opened and the loop never ran.
    int result = 1;
    {
        // The main window is destroyed at the end of its block, before DM is cleared and before dm
        // goes out of scope.
        MainWindow main;
        if (main.openDatabase()) {
            main.showAsLastLeft();
            EndOnTerminationRequest(&main);
            result = QApplication::exec();
        }
    }
    DM = nullptr;
    return result;
}
