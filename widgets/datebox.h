#pragma once
// A date typed as one field: "20261205", "2026-12-05", "12-05" or "1205" (the
// current year), "5" (a day of the current month); "/" and "." separate as "-"
// does. Leaving the box shows the date as yyyy-MM-dd; Alt+Down or F4 opens a
// calendar.

#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QTime>
#include <optional>

// The date a typed text stands for, the year and month taken from today where
// the text leaves them out; nothing when the text is no date.
std::optional<QDate> DateFromTyped(const QString& text, const QDate& today);

class DateBox final : public QLineEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

    // The date shown; a null date while the text is no date.
    QDate date() const;
    // Shows the date; the time of day stays as last set.
    void setDate(const QDate& date);
    // The date shown with the time of day last set.
    QDateTime dateTime() const;
    void setDateTime(const QDateTime& dateTime);

    void showCalendar();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QTime m_time;
};
