#pragma once
// Formula tokens: amounts and headcounts read from the database, written in a
// formula as {COUNT dept:path cat:path}, {COUNTEMP emp:path cat:path},
// {SUM_D dept:name} and {SUM_F position:name}. A formula is expanded by
// replacing every token by its value as "0.00" text, then evaluated.

#include "stats/statperiod.h"

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

class PeriodSums;
class TCalcExpress;

enum class TokenKind { Count, CountEmp, SumD, SumF };

// The fields of a token: each a code and the description after its ":"
// (empty when the field has no ":").
struct TokenCodes {
    QString code1;
    QString code2;
    QString name1;
    QString name2;
};

// The codes and descriptions of a token text (from its "{" up to, not
// including, its "}").
TokenCodes ReadTokenCodes(const QString& token, bool twoFields);

// Whether a token kind has two fields (an amount) or one (a headcount).
inline bool IsAmountToken(TokenKind kind) {
    return kind == TokenKind::Count || kind == TokenKind::CountEmp;
}

// Walks a formula as the expansion reads it: plain is called with the text
// before each token and with the text after the last one, token with each
// token's kind and text (from its "{" up to, not including, its "}").
void ScanFormula(const QString& formula, const std::function<void(QStringView)>& plain,
                 const std::function<void(TokenKind, const QString&)>& token);

// Where token values come from.
class TokenValues {
public:
    virtual ~TokenValues() = default;
    virtual long double Value(TokenKind kind, const QString& token) = 0;
};

// Each token by its own statement for the period (a failed statement gives 0).
class DatabaseTokenValues final : public TokenValues {
public:
    explicit DatabaseTokenValues(const StatPeriod& period)
        : m_period(period) {}
    long double Value(TokenKind kind, const QString& token) override;

    long double GetValue0(const QString& token) const;
    long double GetValue1(const QString& token) const;
    qint64 GetValue2(const QString& token) const;
    qint64 GetValue3(const QString& token) const;

private:
    StatPeriod m_period;
};

// Token values of one run, each distinct token computed once from the
// period's grouped sums and the employees read at the start of the run.
class CachedTokenValues final : public TokenValues {
public:
    // False when the employees cannot be read.
    bool Load(const PeriodSums* sums);
    long double Value(TokenKind kind, const QString& token) override;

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
// token replaced by its value), the value, and the evaluator's cause when it
// failed (the value is then 0).
struct FormulaResult {
    QString formula;
    QString expanded;
    long double value = 0;
    QString failure;
    // The value of each token, in the order of the formula.
    std::vector<long double> tokenValues;
    bool failed() const { return !failure.isEmpty(); }
};

// Expands and evaluates a formula without showing anything (it turns calc's
// syntax message off): a failure is returned for the caller to report.
FormulaResult EvaluateFormula(const QString& formula, TokenValues& values, TCalcExpress& calc);
