#pragma once
// The expense records of one period, summed by category, department and
// employee, and the sums the statistics ask of them: exact or prefix matches of
// category, department and employee codes.
//
// The codes of the records are kept once each and named by a number, so that
// grouping a million records compares numbers, not texts.

#include "stats/statperiod.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class TDM;

class PeriodSums {
public:
    // Called every few thousand records read, with the records read and the
    // records of the period; a false answer stops the reading.
    using ReadProgress = std::function<bool(qint64 done, qint64 total)>;

    PeriodSums();
    ~PeriodSums();
    PeriodSums(const PeriodSums&) = delete;
    PeriodSums& operator=(const PeriodSums&) = delete;

    // Reads the period's records of TBillDetail. False when the records cannot
    // be read or progress stopped the reading.
    bool load(TDM& dm, const StatPeriod& period, const ReadProgress& progress = {});

    // The number of a code stored as NULL.
    static constexpr int NoCode = -1;
    // The sum of the records with one category, department and employee code.
    struct Group {
        int cust = NoCode;
        int depart = NoCode;
        int emp = NoCode;
        double total = 0;
    };
    const std::vector<Group>& groups() const { return m_groups; }

    // The codes read, numbered from 0; NoCode reads as empty text.
    int codeCount() const { return int(m_codes.size()); }
    const QString& code(int code) const;

    // Sum(Total) where CustCode = cust and EmpID = emp.
    double byCategoryAndEmployee(const QString& cust, const QString& emp) const;
    // Sum(Total) where DepartCode = depart and CustCode = cust (with or without employee).
    double byCategoryAndDepartment(const QString& cust, const QString& depart) const;

private:
    struct Lookups;
    int codeOf(const QString& text) const;
    const Lookups& lookups() const;

    std::vector<Group> m_groups;
    std::vector<QString> m_codes;
    // Sums by pairs of codes, made when first asked for.
    mutable std::unique_ptr<Lookups> m_lookups;
};

// SQLite's LIKE: '%' any text, '_' any one character, ASCII letters without
// regard to case.
bool SqlLike(const QString& value, const QString& pattern);
