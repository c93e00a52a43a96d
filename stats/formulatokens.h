#pragma once
// Formula tokens: amounts and headcounts read from the database, written in a
// formula as {COUNT dept:path cat:path}, {COUNTEMP emp:path cat:path},
// {SUM_D dept:name} and {SUM_F position:name}. A formula is expanded by
// replacing every token by its value as "0.00" text, then evaluated.

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

class PeriodSums;
class TCalcExpress;

enum class TokenKind { Count, CountEmp, SumD, SumF };

// The fields of a token: each a code and the description after its ":"
// (empty when the field has no ":"). The subject is the department, employee
// or position counted; amount tokens add the expense category.
struct TokenCodes {
    QString subjectCode;
    QString categoryCode;
    QString subjectName;
    QString categoryName;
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
    virtual long double value(TokenKind kind, const QString& token) = 0;
};

// Token values of one run, each distinct token computed once from the
// period's grouped sums and the employees read at the start of the run.
class CachedTokenValues final : public TokenValues {
public:
    // False when the employees cannot be read.
    bool load(const PeriodSums* sums);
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
