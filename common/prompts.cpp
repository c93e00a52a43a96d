/*
 * Every prompt goes through RunPrompt, which takes the first that applies of a blanket decline
 * while the program ends, a test handler, the installed dialog backend, or a report on standard
 * error that takes the default answer. The Show, Ask and InputBox routines only fill a Prompt and
 * read the answer back. Messages and questions get the application's name as caption when they
 * name none, while input and file prompts keep the caption as passed. Handler, backend and decline
 * flag live in function-local statics, so setting one affects every later prompt.
 */
#include "common/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

PromptHandler& Handler() {
    static PromptHandler handler;
    return handler;
}

PromptHandler& Backend() {
    static PromptHandler backend;
    return backend;
}

// Without any dialog: report on standard error and take the default answer.
PromptAnswer AnswerOnConsole(const Prompt& prompt) {
    // With a caption the line reads "caption: text"; an empty caption leaves only the text.
    const QString line = prompt.caption.isEmpty() ? prompt.text : prompt.caption + ": " + prompt.text;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    if (!prompt.details.isEmpty())
        std::fprintf(stderr, "%s\n", prompt.details.toLocal8Bit().constData());
    // The default answer: Yes unless the question defaults to No, and no text, so an input box
    // keeps its default text and a file dialog its proposed name.
    return {!prompt.defaultNo, {}};
}

bool& Declined() {
    static bool declined = false;
    return declined;
}

QString OrDefaultCaption(const QString& caption) {
    return caption.isEmpty() ? DefaultPromptCaption() : caption;
}

} // namespace

void SetPromptHandler(PromptHandler handler) {
    Handler() = std::move(handler);
}

PromptHandler CurrentPromptHandler() {
    return Handler();
}

void SetPromptBackend(PromptHandler backend) {
    Backend() = std::move(backend);
}

void DeclineAllPrompts(bool decline) {
    Declined() = decline;
}

PromptAnswer RunPrompt(const Prompt& prompt) {
    // Checked before the handler, so neither a test handler nor the backend sees a prompt while
    // declining is on.
    if (Declined())
        return {false, {}};
    if (Handler())
        return Handler()(prompt);
    if (Backend())
        return Backend()(prompt);
    return AnswerOnConsole(prompt);
}

QString DefaultPromptCaption() {
    const QString name = QCoreApplication::applicationName();
    // An application without a name still gets a non-empty caption.
    return name.isEmpty() ? QStringLiteral("Brimsoll") : name;
}

static void ShowOfKind(PromptKind kind, const QString& text, const QString& caption) {
    Prompt prompt;
    prompt.kind = kind;
    prompt.caption = OrDefaultCaption(caption);
    prompt.text = text;
    RunPrompt(prompt);
}

void ShowMessage(const QString& text, const QString& caption) {
    ShowOfKind(PromptKind::Information, text, caption);
}

void ShowWarningMessage(const QString& text, const QString& caption) {
    ShowOfKind(PromptKind::Warning, text, caption);
}

void ShowErrorMessage(const QString& text, const QString& caption) {
    ShowOfKind(PromptKind::Error, text, caption);
}

// defaultNo is the only difference between AskYesNo and AskDestructive; without a handler or
// backend it also decides the console answer, so a destructive question is then refused.
static bool AskQuestion(const QString& text, const QString& caption, bool defaultNo) {
    Prompt prompt;
    prompt.kind = PromptKind::Question;
    prompt.caption = OrDefaultCaption(caption);
    prompt.text = text;
    prompt.defaultNo = defaultNo;
    return RunPrompt(prompt).accepted;
}

bool AskYesNo(const QString& text, const QString& caption) {
    return AskQuestion(text, caption, false);
}

bool AskDestructive(const QString& text, const QString& caption) {
    return AskQuestion(text, caption, true);
}

void ShowErrorDetails(const QString& text, const QString& details, const QString& caption) {
    Prompt prompt;
    prompt.kind = PromptKind::Error;
    prompt.caption = OrDefaultCaption(caption);
    prompt.text = text;
    prompt.details = details;
    RunPrompt(prompt);
}

QString InputBox(const QString& caption, const QString& text, const QString& defaultText, bool* accepted) {
    Prompt prompt;
    prompt.kind = PromptKind::Input;
    prompt.caption = caption;
    prompt.text = text;
    prompt.defaultText = defaultText;
    const PromptAnswer answer = RunPrompt(prompt);
    // accepted may be null, and a cancel then looks the same as accepting the default text.
    if (accepted)
        *accepted = answer.accepted;
    if (!answer.accepted)
        return defaultText;
    return answer.text.value_or(defaultText);
}

static QString AskFileName(PromptKind kind, const QString& caption, const QString& directory,
                           const QString& filter, const QString& proposedName, const QString& defaultSuffix) {
    Prompt prompt;
    prompt.kind = kind;
    prompt.caption = caption;
    prompt.directory = directory;
    prompt.filter = filter;
    prompt.defaultText = proposedName;
    prompt.defaultSuffix = defaultSuffix;
    const PromptAnswer answer = RunPrompt(prompt);
    if (!answer.accepted)
        return QString();
    const QString name = answer.text.value_or(proposedName);
    // A relative answer is joined to the starting folder, e.g. directory "/data" and answer
    // "out.csv" give "/data/out.csv"; an empty name, an absolute name or an empty folder is
    // returned unchanged.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || directory.isEmpty())
        return name;
    return QDir(directory).filePath(name);
}

QString AskOpenFileName(const QString& caption, const QString& directory, const QString& filter,
                        const QString& proposedName) {
    return AskFileName(PromptKind::OpenFile, caption, directory, filter, proposedName, QString());
}

QString AskSaveFileName(const QString& caption, const QString& directory, const QString& filter,
                        const QString& proposedName, const QString& defaultSuffix) {
    return AskFileName(PromptKind::SaveFile, caption, directory, filter, proposedName, defaultSuffix);
}
