#pragma once
// The user guide shown inside the program, for desktops without a web browser.

#include <QWidget>

class QTextBrowser;

class TfrmHelp final : public QWidget {
    Q_OBJECT
public:
    TfrmHelp();

    // Loads the guide; false (after telling the user) when it cannot be read.
    bool ReadyData(const QString& file);

    QTextBrowser* Browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};

// Opens the guide in the desktop's web browser, or in a window of the program
// when the desktop has no browser.
void ShowHelp(const QString& file);
// Opens the guide in a window of the program.
bool ShowHelpWindow(const QString& file);
