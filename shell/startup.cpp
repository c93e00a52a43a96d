/*
 * Runs the program: it sets the application name and appearance and installs the prompt handling.
 * It then publishes a stack data module through DM for as long as the main window lives. The event
 * loop runs only when the database opens, and DM is cleared after the window is destroyed.
 */
#include "shell/startup.h"

#include "common/appearance.h"
#include "common/dialogs.h"
#include "common/usersettings.h"
#include "common/widgetprompts.h"
#include "data/datamodule.h"
#include "shell/mainwindow.h"
#include "shell/termination.h"

#include <QApplication>

int RunBrimsoll(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Brimsoll系统"));
    ApplyAppearance(app);
    InstallWidgetPrompts();
    InstallButtonEnter();
    MoveRenamedSettings();

    TDM dm;
    DM = &dm;
    int result = 1;
    {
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
