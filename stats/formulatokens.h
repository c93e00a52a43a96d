#pragma once
// The values of formula tokens (formula/tokentext.h) and the evaluation of a
// formula: a formula is expanded by replacing every token by its value as
// "0.00" text, then evaluated.

#include "formula/formulatext.h"

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

class PeriodSums;
class TCalcExpress;
class TDM;

// Where token values come from.
class TokenValues {
public:
    virtual ~TokenValues() = default;
    virtual long double value(TokenKind kind, const QString& token) = 0;
};

// Token values of one run, each distinct token computed once from the
// period's grouped sums and the employees read at the start of the run.
class CachedTokenValues final : public TokenValues {
public:
    // False when the employees cannot be read.
    bool load(TDM& dm, const PeriodSums* sums);
    long double value(TokenKind kind, const QString& token) override;

private:
    struct Employee {
        QString typeCode;
        QString funcCode;
        bool typeNull;
        bool funcNull;
    };
    const PeriodSums* m_sums = nullptr;
    std::vector<Employee> m_employees;
    QHash<QString, long double> m_cache;
};

// The formula with every token replaced by its value.
QString ExpandTokens(const QString& formula, TokenValues& values);

// What a formula gave: the text as stored, the text the evaluator read (every
// token replaced by its value), the value, and why it failed (the value is
// then 0): the codes it names that do not exist, or the evaluator's cause.
struct FormulaResult {
    QString formula;
    QString expanded;
    long double value = 0;
    QString failure;
    std::vector<TokenCode> unknownCodes;
    // The value of each token, in the order of the formula.
    std::vector<long double> tokenValues;
    bool failed() const { return !failure.isEmpty() || !unknownCodes.empty(); }
    // The failure in Chinese with the English cause in brackets; empty when none.
    QString failureText() const;
};

// Expands and evaluates a formula without showing anything (it turns calc's
// syntax message off): a failure is returned for the caller to report. With
// known, a formula naming a code that is not among them fails without being
// evaluated.
FormulaResult EvaluateFormula(const QString& formula, TokenValues& values, TCalcExpress& calc,
                              const KnownCodes* known = nullptr);
