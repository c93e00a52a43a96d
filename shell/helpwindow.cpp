/*
 * Shows the user guide, an HTML file, in a window holding one QTextBrowser. ShowHelp tries the
 * desktop's browser first and falls back to ShowHelpWindow, which has OpenChild create the window
 * and load the guide through loadGuide.
 */
#include "shell/helpwindow.h"

#include "common/helpers.h"
#include "common/openwindow.h"
#include "common/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpWindow::HelpWindow()
    : m_guideBrowser(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("使用说明"));
    m_guideBrowser->setObjectName(QStringLiteral("guideBrowser"));
    m_guideBrowser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_guideBrowser);
    resize(900, 640);
}

bool HelpWindow::loadGuide(const QString& file) {
    // A missing path or a folder is refused here, with a message to the user, before the browser
    // is pointed at it.
    if (!QFileInfo(file).isFile()) {
        ShowErrorMessage(QStringLiteral("未能打开使用说明：%1").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    // The browser gets an absolute file URL, so relative links inside the guide resolve against
    // its folder.
    m_guideBrowser->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    const QString title = m_guideBrowser->documentTitle();
    if (!title.isEmpty())
        setWindowTitle(title);
    return true;
}

void ShowHelp(const QString& file) {
    OpenWithBrowser(file, [file] { ShowHelpWindow(file); });
}

bool ShowHelpWindow(const QString& file) {
    // True only when OpenChild hands back a window.
    return OpenChild<HelpWindow>(std::make_unique<HelpWindow>(),
                                 [file](HelpWindow& window) { return window.loadGuide(file); }) != nullptr;
}
