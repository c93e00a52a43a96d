#pragma once
// Behaviour shared by the modal dialogs: a fixed border, Esc on the cancel
// button, and Enter moving on to the next control.

class QAbstractButton;
class QDialog;

// A fixed-size dialog (its layout decides the size); dialogs without a parent
// appear centred on the screen.
void MakeFixedDialog(QDialog* dialog);
// Esc clicks this button.
void SetCancelButton(QDialog* dialog, QAbstractButton* button);
// The dialog sees keys first and hands them to EnterAsTab: Enter moves to the
// next control (in a memo only Ctrl+Enter); on a button Enter presses it.
void InstallEnterAsTab(QDialog* dialog);
// Enter on a focused push or tool button presses it, in every window of the
// program, also where the button is not a default button.
void InstallButtonEnter();

// The busy cursor for as long as it lives.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

class QLineEdit;
class QPlainTextEdit;

// Keeps the typed text within a number of GBK bytes, never splitting a character.
// The limits apply to typing: a text the program sets (a stored value being
// loaded) is shown whole, and a user may shorten it but not lengthen it.
void LimitGbkBytes(QLineEdit* edit, int bytes);
void LimitGbkBytes(QPlainTextEdit* memo, int bytes);
// The same for a number of characters.
void LimitTypedChars(QLineEdit* edit, int chars);
