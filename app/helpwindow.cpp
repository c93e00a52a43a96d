/*
 * Shows the program's user guide, an HTML file, in a text browser whose links open outside the
 * program. ShowHelp passes OpenWithBrowser a fallback that opens the guide in this window.
 * ShowHelpWindow gives OpenChild a new window with ReadyData as the loading step, and reports
 * whether a window came back.
 */
#include "app/helpwindow.h"

#include "app/helpers.h"
#include "app/openwindow.h"
#include "app/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

TfrmHelp::TfrmHelp()
    : m_browser(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("使用说明"));
    m_browser->setObjectName(QStringLiteral("Browser"));
    m_browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(900, 640);
}

bool TfrmHelp::ReadyData(const QString& file) {
    if (!QFileInfo(file).isFile()) {
        ShowErrorMessage(QStringLiteral("未能打开使用说明：%1").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    // The guide's own title replaces the default caption only when the guide has one.
    m_browser->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    const QString title = m_browser->documentTitle();
    if (!title.isEmpty())
        setWindowTitle(title);
    return true;
}

void ShowHelp(const QString& file) {
    OpenWithBrowser(file, [file] { ShowHelpWindow(file); });
}

bool ShowHelpWindow(const QString& file) {
    return OpenChild<TfrmHelp>(std::make_unique<TfrmHelp>(),
                               [file](TfrmHelp& window) { return window.ReadyData(file); }) != nullptr;
}
