/*
 * Gives each formula token its value with one statement per token on the global data module.
 * value() dispatches on the token kind to one of four queries, each built from the codes read out
 * of the token. FirstValue runs the query and takes the first field of its first row. Sums are
 * narrowed by the period's SQL condition; headcounts are not.
 */
#include "support/percelltokens.h"

#include "data/datamodule.h"
#include "data/dataset.h"

#include <QVariant>

namespace {

// The first field of the first row; an invalid QVariant for none, NULL or failure.
QVariant FirstValue(const QString& sql) {
    TDataSet query(*DM);
    query.setCommandText(sql);
    try {
        query.open();
        return query.eof() ? QVariant() : query.value(0);
    } catch (const EDatabaseError&) {
        return QVariant();
    }
}

} // namespace

long double PerCellTokenValues::value(TokenKind kind, const QString& token) {
    switch (kind) {
    case TokenKind::Count:
        return departmentCategorySum(token);
    case TokenKind::CountEmp:
        return employeeCategorySum(token);
    case TokenKind::SumD:
        return departmentHeadcount(token);
    case TokenKind::SumF:
        return positionHeadcount(token);
    }
    // Reached only for a kind outside the enumerators above.
    return 0;
}

long double PerCellTokenValues::departmentCategorySum(const QString& token) const {
    const TokenCodes codes = ReadTokenCodes(token, true);
    return FirstValue(QStringLiteral("Select Sum(Total) from TBillDetail Where DepartCode='") +
                      codes.subjectCode + QStringLiteral("' And CustCode='") + codes.categoryCode + u'\'' +
                      m_period.sqlCondition())
        .toDouble();
}

long double PerCellTokenValues::employeeCategorySum(const QString& token) const {
    const TokenCodes codes = ReadTokenCodes(token, true);
    return FirstValue(QStringLiteral("Select Sum(Total) from TBillDetail Where EMPID='") + codes.subjectCode +
                      QStringLiteral("' And CustCode='") + codes.categoryCode + u'\'' +
                      m_period.sqlCondition())
        .toDouble();
}

qint64 PerCellTokenValues::departmentHeadcount(const QString& token) const {
    const TokenCodes codes = ReadTokenCodes(token, false);
    // The LIKE pattern matches every type code that begins with the subject code, so code 01
    // counts employees under 01 and under 0103 alike.
    return FirstValue(QStringLiteral("Select Count(*) from TEmployee Where TypeCode like '") +
                      codes.subjectCode + QStringLiteral("%'"))
        .toLongLong();
}

qint64 PerCellTokenValues::positionHeadcount(const QString& token) const {
    const TokenCodes codes = ReadTokenCodes(token, false);
    return FirstValue(QStringLiteral("Select Count(*) from TEmployee Where FuncCode='") + codes.subjectCode +
                      u'\'')
        .toLongLong();
}
