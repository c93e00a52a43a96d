#pragma once
// Formula token values read one statement per token, as the cells of the
// tables are defined; the statistics, which sum a period once, must agree with
// them on every cell.

#include "stats/formulatokens.h"
#include "stats/statperiod.h"

// A failed statement gives 0.
class PerCellTokenValues final : public TokenValues {
public:
    explicit PerCellTokenValues(const StatPeriod& period)
        : m_period(period) {}
    long double value(TokenKind kind, const QString& token) override;

    // {COUNT: the department's amounts in the category.
    long double departmentCategorySum(const QString& token) const;
    // {COUNTEMP: the employee's amounts in the category.
    long double employeeCategorySum(const QString& token) const;
    // {SUM_D: the employees of the department and of every department below it.
    qint64 departmentHeadcount(const QString& token) const;
    // {SUM_F: the employees holding the position.
    qint64 positionHeadcount(const QString& token) const;

private:
    StatPeriod m_period;
};
