#pragma once
// The statistics period: a first and a last day, both included.

#include <QDate>
#include <QString>

struct StatPeriod {
    QDate first;
    QDate last;

    // "yyyy-MM-dd" of the first day and of the day after the last day: the
    // period runs from the first midnight up to, not including, the last one.
    QString startText() const { return first.toString(QStringLiteral("yyyy-MM-dd")); }
    QString nextText() const { return last.addDays(1).toString(QStringLiteral("yyyy-MM-dd")); }
    // " And OcrDate>=#start# And OcrDate<#next#": dates the program writes
    // itself, as the dialect's date literals, since the period's records are
    // streamed by a statement that binds no values.
    QString sqlCondition() const {
        return QStringLiteral(" And OcrDate>=#") + startText() + QStringLiteral("# And OcrDate<#") +
               nextText() + u'#';
    }
};

// What a table was filled for, as its page, workbook and printout say it:
// "统计期间：2026-11-01 至 2026-11-30　部门包含下级费用".
QString FilledNote(const StatPeriod& period, bool includeSub);

// Why a period cannot be filled, empty when it can: one that starts after it
// ends ("统计期间的第一天 2026-12-01 晚于最后一天 2026-11-30").
QString PeriodRefusal(const StatPeriod& period);
// Tells the user, when the period cannot be filled, why and to choose another;
// true when it did.
bool RefusePeriod(const StatPeriod& period);

// The whole calendar month before the month of today.
inline StatPeriod DefaultStatPeriod(const QDate& today) {
    const QDate last = QDate(today.year(), today.month(), 1).addDays(-1);
    return {QDate(last.year(), last.month(), 1), last};
}
