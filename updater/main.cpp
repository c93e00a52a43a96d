// Renovo, the online updater: brings the installation in its own directory up
// to date and starts the main program again. It always ends with exit code 0.

#include "common/appearance.h"
#include "common/widgetprompts.h"
#include "updater/updatewindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimsoll软件自动升级"));
    ApplyAppearance(app);
    // Unattended (RENOVO_UNATTENDED set): every message goes to standard error
    // and every question takes its default answer.
    if (qEnvironmentVariableIsEmpty("RENOVO_UNATTENDED"))
        InstallWidgetPrompts();

    UpdateWindow form;
    form.show();
    form.activateWindow();
    QApplication::exec();
    return 0;
}
