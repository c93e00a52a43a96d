#pragma once
// The input controls several windows build alike: the date boxes of a period
// and the small buttons beside a box that open a picker.

class QDateEdit;
class QString;
class QToolButton;
class QWidget;

// A date box shown as yyyy-MM-dd with a calendar to drop down.
QDateEdit* MakeDatePicker(QWidget* parent, const QString& name);

// A flat button with an image that opens a picker; it takes no focus, so Enter
// and Tab go from box to box past it. hint is its tool tip (none when empty).
QToolButton* MakePickerButton(QWidget* parent, const QString& name, const QString& hint);
