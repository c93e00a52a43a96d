#pragma once
// The user guide shown inside the program, for desktops without a web browser.

#include <QWidget>

class QTextBrowser;

class HelpWindow final : public QWidget {
    Q_OBJECT
public:
    HelpWindow();

    // Loads the guide; false (after telling the user) when it cannot be read.
    bool loadGuide(const QString& file);

    QTextBrowser* guideBrowser() const { return m_guideBrowser; }

private:
    QTextBrowser* m_guideBrowser;
};

// Opens the guide in the desktop's web browser, or in a window of the program
// when the desktop has no browser.
void ShowHelp(const QString& file);
// Opens the guide in a window of the program.
bool ShowHelpWindow(const QString& file);
