#pragma once
// The input controls several windows build alike: the date boxes of a period,
// the small buttons beside a box that open a picker, and the push buttons of
// a window.

class QDateEdit;
class QPushButton;
class QString;
class QToolButton;
class QWidget;

// A date box shown as yyyy-MM-dd with a calendar to drop down.
QDateEdit* MakeDatePicker(QWidget* parent, const QString& name);

// A flat button with an image that opens a picker; it takes no focus, so Enter
// and Tab go from box to box past it. hint is its tool tip (none when empty).
QToolButton* MakePickerButton(QWidget* parent, const QString& name, const QString& hint);

// A push button named name with caption; never a default button, so Enter in
// a dialog moves on from box to box instead of pressing it.
QPushButton* MakeNamedButton(QWidget* parent, const QString& name, const QString& caption);
