/*
 * Builds the note saying what period and sub-level choice a table was filled for, explains why a
 * period is refused, and shows that refusal to the user.
 */
#include "stats/statperiod.h"

#include "common/prompts.h"
#include "output/sheetexport.h"

QString FilledNote(const StatPeriod& period, bool includeSub) {
    return QStringLiteral("统计期间：") + PeriodText(period.first, period.last) + QStringLiteral("　") +
           (includeSub ? QStringLiteral("部门包含下级费用") : QStringLiteral("部门不含下级费用"));
}

QString PeriodRefusal(const StatPeriod& period) {
    // A one-day period, with the first day equal to the last, is accepted; only a first day after
    // the last is refused.
    if (period.first <= period.last)
        return QString();
    return QStringLiteral("统计期间的第一天 %1 晚于最后一天 %2")
        .arg(period.first.toString(QStringLiteral("yyyy-MM-dd")),
             period.last.toString(QStringLiteral("yyyy-MM-dd")));
}

bool RefusePeriod(const StatPeriod& period) {
    const QString refusal = PeriodRefusal(period);
    if (!refusal.isEmpty())
        ShowMessage(refusal + QStringLiteral("，请重新选择统计期间。"));
    return !refusal.isEmpty();
}
