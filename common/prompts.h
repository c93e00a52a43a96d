#pragma once
// Every message box, question, input box and file dialog of both programs goes
// through these functions. While a handler is set no dialog is shown: the handler
// receives each prompt and returns the answer, which is how tests script them.
// Without a handler the prompts are shown by the dialog backend installed by the
// program (InstallWidgetPrompts); without that either they are written to standard
// error and answered with their default, as a command-line tool needs.

#include <QString>
#include <functional>
#include <optional>

enum class PromptKind {
    Information, // message box with an OK button
    Warning,     // warning message box with an OK button
    Error,       // error message box with an OK button
    Question,    // warning message box with the buttons Yes and No
    Input,       // input box: caption, prompt text, default text
    OpenFile,    // file dialog for opening
    SaveFile,    // file dialog for saving
};

struct Prompt {
    PromptKind kind = PromptKind::Information;
    QString caption;
    QString text;           // message, question or input prompt
    QString defaultText;    // input default or proposed file name
    QString directory;      // file dialogs: the starting folder
    QString filter;         // file dialogs: the file type filter ("Text (*.txt)")
    QString defaultSuffix;  // file dialogs: the extension added to a name typed without one
    QString details;        // messages: a longer text shown below, scrollable and copyable
    bool defaultNo = false; // questions: No is the default button, so Enter alone answers No
};

// A default-constructed answer means OK / Yes / accepted. For an input box an
// accepted answer without text keeps the default text; for a file dialog it
// takes the proposed file name.
struct PromptAnswer {
    bool accepted = true;
    std::optional<QString> text;
};

using PromptHandler = std::function<PromptAnswer(const Prompt&)>;

// Replaces the dialogs while set; an empty handler restores them.
void SetPromptHandler(PromptHandler handler);
PromptHandler CurrentPromptHandler();

// Installed by a program with widgets: shows a prompt as a real dialog.
void SetPromptBackend(PromptHandler backend);

// While set (the program is ending), every prompt is answered as cancelled
// (No for a question, the default text for an input box) without being shown
// or handed to the handler.
void DeclineAllPrompts(bool decline);

// Runs one prompt through the handler, the backend or standard error.
PromptAnswer RunPrompt(const Prompt& prompt);

// The caption used when a message names none: the application's title.
QString DefaultPromptCaption();

void ShowMessage(const QString& text, const QString& caption = QString());
void ShowWarningMessage(const QString& text, const QString& caption = QString());
void ShowErrorMessage(const QString& text, const QString& caption = QString());

// A warning box with Yes and No; true for Yes.
bool AskYesNo(const QString& text, const QString& caption = QString());

// A question before something that cannot be undone (a deletion, a restore, a
// rebuild): Yes and No with No as the default button; true for Yes.
bool AskDestructive(const QString& text, const QString& caption = QString());

// An error message with a longer text below it (a list of failures, say) that
// the user can scroll through and copy.
void ShowErrorDetails(const QString& text, const QString& details, const QString& caption = QString());

// Input box. Returns the typed text when accepted, and the default text when the
// user cancels, so a caller that only wants a value always gets one; `accepted`
// tells which of the two happened.
QString InputBox(const QString& caption, const QString& text, const QString& defaultText = QString(),
                 bool* accepted = nullptr);

// File dialogs; an empty result means the user cancelled.
QString AskOpenFileName(const QString& caption, const QString& directory, const QString& filter,
                        const QString& proposedName = QString());
QString AskSaveFileName(const QString& caption, const QString& directory, const QString& filter,
                        const QString& proposedName = QString(), const QString& defaultSuffix = QString());
