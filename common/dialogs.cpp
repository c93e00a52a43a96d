#include "common/dialogs.h"

#include "common/helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

bool IsEnter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           !(key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
}

// Presses a focused push or tool button on Enter; true when it did.
bool PressButtonOnEnter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !IsEnter(static_cast<QKeyEvent*>(event)))
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)) ||
        !button->hasFocus() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

class ButtonEnterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return PressButtonOnEnter(watched, event); }
};

class EnterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (PressButtonOnEnter(watched, event))
            return true; // a focused button is pressed by Enter
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        const bool memo = qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget);
        EnterAsTab(widget, key->key(), key->modifiers());
        // Enter in a memo without Ctrl is a line break; elsewhere it has moved on
        // and must not also press a default button.
        return !(memo && !(key->modifiers() & Qt::ControlModifier));
    }
};

} // namespace

void MakeFixedDialog(QDialog* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setSizeGripEnabled(false);
    if (QLayout* layout = dialog->layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SetCancelButton(QDialog* dialog, QAbstractButton* button) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), dialog);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, button, &QAbstractButton::click);
}

void InstallEnterAsTab(QDialog* dialog) {
    auto* filter = new EnterFilter(dialog);
    for (QWidget* child : dialog->findChildren<QWidget*>())
        child->installEventFilter(filter);
}

void InstallButtonEnter() {
    static ButtonEnterFilter* filter = nullptr;
    if (!filter && qApp) {
        filter = new ButtonEnterFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

namespace {

// How long a text is, and its longest beginning within a length.
struct TextLimit {
    int limit;
    std::function<int(const QString&)> length;
    std::function<QString(const QString&, int)> left;

    // What a user's edit leaves in the box: the edit when it fits, or when it
    // does not make a text already over the limit any longer; otherwise the
    // text cut to the limit, or the text before the edit when that was full.
    QString keep(const QString& typed, const QString& before) const {
        const int typedLength = length(typed);
        if (typedLength <= limit || typedLength <= length(before))
            return typed;
        return length(before) >= limit ? before : left(typed, limit);
    }
};

void LimitTyping(QLineEdit* edit, const TextLimit& limit) {
    auto before = std::make_shared<QString>(edit->text());
    // Text set by the program (setText clears the modified flag) is kept whole.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, before](const QString& text) {
        if (!edit->isModified())
            *before = text;
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, before, limit](const QString& typed) {
        const QString kept = limit.keep(typed, *before);
        *before = kept;
        if (kept == typed)
            return;
        const int cursor = edit->cursorPosition();
        edit->setText(kept);
        edit->setModified(true);
        edit->setCursorPosition(std::min(cursor, int(kept.size())));
    });
}

TextLimit GbkBytes(int bytes) {
    return TextLimit{bytes, GbkLength, GbkLeft};
}

} // namespace

void LimitGbkBytes(QLineEdit* edit, int bytes) {
    LimitTyping(edit, GbkBytes(bytes));
}

void LimitTypedChars(QLineEdit* edit, int chars) {
    LimitTyping(edit, TextLimit{chars, [](const QString& text) { return int(text.size()); },
                                [](const QString& text, int n) { return text.left(n); }});
}

void LimitGbkBytes(QPlainTextEdit* memo, int bytes) {
    auto before = std::make_shared<QString>(memo->toPlainText());
    const TextLimit limit = GbkBytes(bytes);
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, before, limit] {
        const QString text = memo->toPlainText();
        // Text set by the program (setPlainText clears the undo history) is kept whole.
        if (!memo->document()->isUndoAvailable()) {
            *before = text;
            return;
        }
        const QString kept = limit.keep(text, *before);
        *before = kept;
        if (kept == text)
            return;
        memo->setPlainText(kept);
        memo->moveCursor(QTextCursor::End);
    });
}
