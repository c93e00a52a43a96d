/*
 * Shows each kind of prompt as a Qt dialog. InstallWidgetPrompts hands ShowPrompt to the prompt
 * layer, which then calls it for every prompt. ShowPrompt chooses by the prompt's kind: a plain
 * message box, a dialog with scrolling details, an input box or a file dialog, and returns the
 * user's answer. Every dialog takes the application's active window as its parent. MakeMessageBox
 * and the details dialog both use CaptionWidth so that the caption can be read whole.
 */
#include "common/widgetprompts.h"

#include "common/prompts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A filter written as pairs "description|pattern|..." becomes the dialog's
// "description (pattern);;..."; a filter without "|" is taken as it is.
QString DialogFilter(const QString& filter) {
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Description and pattern are read in pairs, and an odd last part is dropped.
    // "Text|*.txt|All|*.*" becomes "Text (*.txt);;All (*.*)". A description that already holds "("
    // is kept as it is: "Backup(*.CBK)|*.CBK" becomes "Backup(*.CBK)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        entries.append(description.contains(u'(') ? description : description + " (" + pattern + ")");
    }
    return entries.join(QStringLiteral(";;"));
}

QWidget* Parent() {
    // When none of the application's windows is active this is null, and the dialog opens without
    // a parent.
    return QApplication::activeWindow();
}

// The width a dialog needs for its caption to be read whole in the title bar,
// beside the window's icon and buttons.
int CaptionWidth(const QWidget* dialog, const QString& caption) {
    constexpr int TitleBarFurniture = 160;
    return dialog->fontMetrics().horizontalAdvance(caption) + TitleBarFurniture;
}

// A message with a long text below it: the text scrolls and can be selected and copied.
void ShowDetailedMessage(QStyle::StandardPixmap icon, const Prompt& prompt) {
    // The widgets made with new below are given to the dialog through its layout, so they are
    // destroyed with this stack dialog when the function returns.
    QDialog dialog(Parent());
    dialog.setWindowTitle(prompt.caption);
    auto* iconLabel = new QLabel;
    const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    iconLabel->setPixmap(dialog.style()->standardIcon(icon).pixmap(size, size));
    auto* textLabel = new QLabel(prompt.text);
    textLabel->setWordWrap(true);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* top = new QHBoxLayout;
    top->addWidget(iconLabel, 0, Qt::AlignTop);
    top->addWidget(textLabel, 1);
    auto* details = new QPlainTextEdit(prompt.details);
    details->setReadOnly(true);
    details->setLineWrapMode(QPlainTextEdit::NoWrap);
    details->setMinimumSize(560, 220);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(top);
    layout->addWidget(details, 1);
    layout->addWidget(buttons);
    // Without this minimum the dialog would size itself to its contents alone and could cut the
    // caption short.
    dialog.setMinimumWidth(CaptionWidth(&dialog, prompt.caption));
    dialog.exec();
}

PromptAnswer ShowPrompt(const Prompt& prompt) {
    switch (prompt.kind) {
    case PromptKind::Information:
    case PromptKind::Warning:
    case PromptKind::Error:
        // Only a message that has details gets the scrolling dialog, with an icon that matches its
        // kind; any other message gets a plain message box.
        if (!prompt.details.isEmpty())
            ShowDetailedMessage(prompt.kind == PromptKind::Error     ? QStyle::SP_MessageBoxCritical
                                : prompt.kind == PromptKind::Warning ? QStyle::SP_MessageBoxWarning
                                                                     : QStyle::SP_MessageBoxInformation,
                                prompt);
        else
            MakeMessageBox(prompt)->exec();
        // A message asks nothing, so the answer is the default one.
        return {};
    case PromptKind::Question:
        // Only Yes gives true; because Escape is set to No, closing the box counts as No.
        return {MakeMessageBox(prompt)->exec() == QMessageBox::Yes, {}};
    case PromptKind::Input: {
        bool ok = false;
        // When the user cancels, ok stays false and the text comes back empty.
        const QString text = QInputDialog::getText(Parent(), prompt.caption, prompt.text, QLineEdit::Normal,
                                                   prompt.defaultText, &ok);
        return {ok, text};
    }
    case PromptKind::OpenFile:
    case PromptKind::SaveFile: {
        QFileDialog dialog(Parent(), prompt.caption, prompt.directory, DialogFilter(prompt.filter));
        const bool save = prompt.kind == PromptKind::SaveFile;
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving accepts any name, so a new file can be made; opening accepts only a file that
        // exists.
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!prompt.defaultSuffix.isEmpty())
            dialog.setDefaultSuffix(prompt.defaultSuffix);
        if (!prompt.defaultText.isEmpty())
            dialog.selectFile(prompt.defaultText);
        // A cancelled dialog, or one with nothing selected, gives false and no file name.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {false, {}};
        return {true, dialog.selectedFiles().constFirst()};
    }
    }
    return {};
}

} // namespace

void InstallWidgetPrompts() {
    SetPromptBackend(ShowPrompt);
}

std::unique_ptr<QMessageBox> MakeMessageBox(const Prompt& prompt) {
    auto box = std::make_unique<QMessageBox>(Parent());
    box->setWindowTitle(prompt.caption);
    // Plain text shows characters that look like markup exactly as they were written.
    box->setTextFormat(Qt::PlainText);
    box->setText(prompt.text);
    switch (prompt.kind) {
    case PromptKind::Question:
        box->setIcon(QMessageBox::Question);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // defaultNo makes No the button that Enter presses; Escape always answers No.
        box->setDefaultButton(prompt.defaultNo ? QMessageBox::No : QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
        break;
    case PromptKind::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case PromptKind::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    default:
        box->setIcon(QMessageBox::Information);
        break;
    }
    // Every kind other than a question gets a single OK button, which is also the default.
    if (prompt.kind != PromptKind::Question) {
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
    }
    // The box sizes itself to its text alone; a spacer across its layout keeps
    // it wide enough for the caption too.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        // The spacer sits inside the layout's margins, which add their own width, so they are
        // taken off the width the caption needs.
        const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
        // The spacer fills a new last row across every column and has no height, so it widens the
        // box without making it taller.
        grid->addItem(new QSpacerItem(CaptionWidth(box.get(), prompt.caption) - margins, 0,
                                      QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    // The caller owns the box, which is not shown until it is run with exec.
    return box;
}
