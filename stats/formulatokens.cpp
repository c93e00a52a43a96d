/*
 * CachedTokenValues gives a value to each formula token: load reads every employee's type and
 * function code once, and value then either asks the PeriodSums for an amount or counts matching
 * employees, caching each result by kind and token. load must run before value, which reads the
 * sums it stored. ExpandTokens and EvaluateFormula walk the formula with ScanFormula, copying
 * plain text and putting each token's value in as FormatMoney text. EvaluateFormula also keeps
 * each token value, rejects formulas naming unknown codes before evaluating, and turns the
 * evaluator's error into a failure text.
 */
#include "stats/formulatokens.h"

#include "calc/calcexpress.h"
#include "common/helpers.h"
#include "data/dataset.h"
#include "stats/periodsums.h"

#include <algorithm>

// The cache and employee list from an earlier run are cleared before the read, so after a failed
// read value counts no employees.
bool CachedTokenValues::load(TDM& dm, const PeriodSums* sums) {
    m_sums = sums;
    m_cache.clear();
    m_employees.clear();
    TDataSet ds(dm);
    ds.setCommandText(QStringLiteral("Select TypeCode,FuncCode from TEmployee"));
    try {
        ds.open();
    } catch (const EDatabaseError&) {
        return false;
    }
    m_employees.reserve(size_t(ds.recordCount()));
    for (int r = 0; r < ds.recordCount(); ++r) {
        const QVariant type = ds.valueAt(r, 0), func = ds.valueAt(r, 1);
        // A NULL code is flagged apart from its text, because toString would turn it into ordinary
        // text; the counts below skip flagged codes.
        m_employees.push_back({type.toString(), func.toString(), !type.isValid(), !func.isValid()});
    }
    return true;
}

long double CachedTokenValues::value(TokenKind kind, const QString& token) {
    // The kind's number leads the key, so one token text under two kinds is cached twice.
    const QString key = QString::number(int(kind)) + token;
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd())
        return cached.value();
    const TokenType& type = TokenTypeOf(kind);
    const TokenCodes codes = ReadTokenCodes(token, type.amount);
    long double value = 0;
    if (type.amount) {
        value = type.subject == CodeKind::Employee
                    ? m_sums->byCategoryAndEmployee(codes.categoryCode, codes.subjectCode)
                    : m_sums->byCategoryAndDepartment(codes.categoryCode, codes.subjectCode);
    } else if (type.subject == CodeKind::Department) {
        // The department and the departments below it.
        const QString pattern = codes.subjectCode + u'%';
        qint64 count = 0;
        for (const Employee& e : m_employees)
            count += !e.typeNull && SqlLike(e.typeCode, pattern);
        value = count;
    } else {
        qint64 count = 0;
        for (const Employee& e : m_employees)
            count += !e.funcNull && e.funcCode == codes.subjectCode;
        value = count;
    }
    m_cache.insert(key, value);
    return value;
}

QString ExpandTokens(const QString& formula, TokenValues& values) {
    QString out;
    ScanFormula(
        formula, [&](QStringView text) { out += text; },
        [&](TokenKind kind, const QString& token) { out += FormatMoney(values.value(kind, token)); });
    return out;
}

QString FormulaResult::failureText() const {
    if (!unknownCodes.empty())
        return QStringLiteral("公式中的代码不存在：%1（unknown code: %2）")
            .arg(CodeListText(unknownCodes), CodeListText(unknownCodes, true));
    return failure.isEmpty() ? QString() : ExplainCalcFailure(failure);
}

FormulaResult EvaluateFormula(const QString& formula, TokenValues& values, TCalcExpress& calc,
                              const KnownCodes* known) {
    FormulaResult result;
    result.formula = formula;
    ScanFormula(
        formula, [&](QStringView text) { result.expanded += text; },
        [&](TokenKind kind, const QString& token) {
            // Values are pushed in scan order, so tokenValues[i] belongs to the i-th token of the
            // formula.
            result.tokenValues.push_back(values.value(kind, token));
            result.expanded += FormatMoney(result.tokenValues.back());
        });
    // The expanded text is built before this check, so a result failed for unknown codes still
    // shows it, with value left at 0.
    if (known) {
        result.unknownCodes = UnknownCodes(formula, *known);
        if (!result.unknownCodes.empty())
            return result;
    }
    // With the syntax message off, a bad formula arrives here as ECalcError; failure is filled and
    // value keeps 0.
    calc.setShowSyntaxError(false);
    calc.setFormula(result.expanded);
    try {
        result.value = calc.Evaluate(std::vector<long double>(101, 0.0L));
    } catch (const ECalcError& error) {
        result.failure = QString::fromUtf8(error.what());
    }
    return result;
}
