#pragma once
// The expense records of one period, read as sums grouped by category,
// department and employee (in parts of the period, merged), and the sums the
// statistics ask of them: exact or prefix matches of category, department and
// employee codes.

#include "stats/statperiod.h"

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

class PeriodSums {
public:
    // Called after each part of the period has been read, with the parts read
    // and the parts in all; a false answer stops the reading.
    using PartProgress = std::function<bool(int done, int total)>;

    // Grouped statements over TBillDetail, one for each of up to MaxParts
    // consecutive runs of days of the period, their groups merged. False when
    // a statement fails or progress stopped the reading.
    bool Load(const StatPeriod& period, const PartProgress& progress = {});
    static constexpr int MaxParts = 50;

    struct Group {
        QString cust;
        QString depart;
        QString emp;
        bool custNull = false;
        bool departNull = false;
        bool empNull = false;
        double total = 0;
    };
    const std::vector<Group>& Groups() const { return m_groups; }

    // Sum(Total) where CustCode = cust and EmpID = emp.
    double ByCategoryAndEmployee(const QString& cust, const QString& emp) const;
    // Sum(Total) where CustCode = cust and DepartCode = depart and EmpID = ''.
    double ByCategoryAndDepartmentOnly(const QString& cust, const QString& depart) const;
    // Sum(Total) where DepartCode = depart and CustCode = cust (with or without employee).
    double ByCategoryAndDepartment(const QString& cust, const QString& depart) const;

private:
    static QString Key(const QString& a, const QString& b) { return a + QChar(0) + b; }
    bool LoadPart(const StatPeriod& part, QHash<QString, size_t>& groupIndex);

    std::vector<Group> m_groups;
    QHash<QString, double> m_custEmp;
    QHash<QString, double> m_custDepartOnly;
    QHash<QString, double> m_custDepart;
};

// SQLite's LIKE: '%' any text, '_' any one character, ASCII letters without
// regard to case.
bool SqlLike(const QString& value, const QString& pattern);
