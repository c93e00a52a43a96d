/*
 * Parses typed dates and builds DateBox on a QLineEdit. date() parses the text again on every
 * call, so the box keeps no date of its own, only the time of day in m_time. setDate writes
 * yyyy-MM-dd, the form that focus-out and the calendar both leave in the box.
 */
#include "widgets/datebox.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QRegularExpression>

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

// With digits only, 8 digits read as yyyyMMdd, 4 as MMdd, and 1 or 2 as a day; 3, 5 to 7, or more
// than 8 digits give nothing. E.g. "1205" is December 5 of today's year.
std::optional<QDate> DateFromTyped(const QString& text, const QDate& today) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression separators(QStringLiteral("[-/.]"));
    const QString typed = text.trimmed();
    int year = today.year();
    int month = today.month();
    int day = 0;
    if (digits.match(typed).hasMatch()) {
        if (typed.size() == 8) {
            year = typed.left(4).toInt();
            month = typed.mid(4, 2).toInt();
            day = typed.right(2).toInt();
        } else if (typed.size() == 4) {
            month = typed.left(2).toInt();
            day = typed.right(2).toInt();
        } else if (typed.size() <= 2) {
            day = typed.toInt();
        } else {
            return std::nullopt;
        }
    } else {
        // Any of -, / or . splits the text, so "12/5" is month 12, day 5. Three parts need a
        // four-digit first part: "12-01-05" gives nothing.
        const QStringList parts = typed.split(separators);
        if (parts.size() < 2 || parts.size() > 3)
            return std::nullopt;
        // A year of four digits, a month and a day of one or two.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const bool isYear = parts.size() == 3 && i == 0;
            if (!digits.match(parts[i]).hasMatch() || (isYear ? parts[i].size() != 4 : parts[i].size() > 2))
                return std::nullopt;
        }
        if (parts.size() == 3)
            year = parts[0].toInt();
        month = parts[parts.size() - 2].toInt();
        day = parts.back().toInt();
    }
    // QDate rejects month 13 or day 31 of a 30-day month, which here gives nothing.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

DateBox::DateBox(QWidget* parent)
    : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("如 20261205、12-05"));
}

QDate DateBox::date() const {
    // Today is read on each call, so "5" means day 5 of the month current when date() runs.
    return DateFromTyped(text(), QDate::currentDate()).value_or(QDate());
}

void DateBox::setDate(const QDate& date) {
    setText(date.toString(DateFormat));
}

QDateTime DateBox::dateTime() const {
    const QDate shown = date();
    return shown.isValid() ? QDateTime(shown, m_time) : QDateTime();
}

void DateBox::setDateTime(const QDateTime& dateTime) {
    m_time = dateTime.time();
    setDate(dateTime.date());
}

void DateBox::showCalendar() {
    // A fresh calendar on each call; WA_DeleteOnClose deletes it when either handler below closes
    // it.
    auto* calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("dateCalendar"));
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    if (date().isValid())
        calendar->setSelectedDate(date());
    connect(calendar, &QCalendarWidget::activated, this, [this, calendar](const QDate& chosen) {
        setDate(chosen);
        calendar->close();
    });
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](const QDate& chosen) {
        setDate(chosen);
        calendar->close();
    });
    calendar->adjustSize();
    // Placed in screen coordinates just under the box's bottom-left corner.
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
    calendar->setFocus();
}

void DateBox::keyPressEvent(QKeyEvent* event) {
    // Removing KeypadModifier lets the keypad's Down key open the calendar too.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
        (event->key() == Qt::Key_Down && modifiers == Qt::AltModifier)) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateBox::focusOutEvent(QFocusEvent* event) {
    // A text that is a date is shown in the one form.
    if (const QDate shown = date(); shown.isValid())
        setDate(shown);
    QLineEdit::focusOutEvent(event);
}
