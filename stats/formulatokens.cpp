#include "stats/formulatokens.h"

#include "app/dataset.h"
#include "app/helpers.h"
#include "calc/calcexpress.h"
#include "stats/periodsums.h"

#include <algorithm>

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
        m_employees.push_back({type.toString(), func.toString(), !type.isValid(), !func.isValid()});
    }
    return true;
}

long double CachedTokenValues::value(TokenKind kind, const QString& token) {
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

std::vector<TokenCode> CodesOfToken(TokenKind kind, const QString& token) {
    const TokenType& type = TokenTypeOf(kind);
    const TokenCodes codes = ReadTokenCodes(token, type.amount);
    if (type.amount)
        return {{type.subject, codes.subjectCode}, {CodeKind::Category, codes.categoryCode}};
    return {{type.subject, codes.subjectCode}};
}

bool KnownCodes::load(TDM& dm) {
    const std::pair<CodeKind, QString> sources[] = {
        {CodeKind::Department, QStringLiteral("Select TypeCode from TEmpClass")},
        {CodeKind::Employee, QStringLiteral("Select Code from TEmployee")},
        {CodeKind::Category, QStringLiteral("Select TypeCode from TCustClass")},
        {CodeKind::Position, QStringLiteral("Select FuncCode from TFunc")},
    };
    for (const auto& [kind, sql] : sources) {
        QSet<QString>& codes = m_codes[int(kind)];
        codes.clear();
        TDataSet ds(dm);
        ds.setCommandText(sql);
        try {
            ds.open();
        } catch (const EDatabaseError&) {
            return false;
        }
        for (int r = 0; r < ds.recordCount(); ++r) {
            const QVariant code = ds.valueAt(r, 0);
            if (code.isValid())
                codes.insert(kind == CodeKind::Position ? code.toString().toLower() : code.toString());
        }
    }
    return true;
}

bool KnownCodes::contains(const TokenCode& code) const {
    return m_codes[int(code.kind)].contains(code.kind == CodeKind::Position ? code.code.toLower()
                                                                            : code.code);
}

std::vector<TokenCode> UnknownCodes(const QString& formula, const KnownCodes& known) {
    std::vector<TokenCode> unknown;
    ScanFormula(
        formula, [](QStringView) {},
        [&](TokenKind kind, const QString& token) {
            for (const TokenCode& code : CodesOfToken(kind, token))
                if (!known.contains(code) && std::find(unknown.begin(), unknown.end(), code) == unknown.end())
                    unknown.push_back(code);
        });
    return unknown;
}

namespace {

QString KindName(CodeKind kind, bool english) {
    switch (kind) {
    case CodeKind::Department:
        return english ? QStringLiteral("department") : QStringLiteral("部门");
    case CodeKind::Employee:
        return english ? QStringLiteral("employee") : QStringLiteral("员工");
    case CodeKind::Category:
        return english ? QStringLiteral("category") : QStringLiteral("费用类别");
    case CodeKind::Position:
        return english ? QStringLiteral("position") : QStringLiteral("职位");
    }
    return QString();
}

QString CodeList(const std::vector<TokenCode>& codes, bool english) {
    QStringList names;
    for (const TokenCode& code : codes)
        names.append(KindName(code.kind, english) + u' ' +
                     (code.code.isEmpty() ? (english ? QStringLiteral("(empty)") : QStringLiteral("（空）"))
                                          : code.code));
    return names.join(english ? QStringLiteral(", ") : QStringLiteral("、"));
}

} // namespace

QString CodeListText(const std::vector<TokenCode>& codes) {
    return CodeList(codes, false);
}

void ScanFormula(const QString& formula, const std::function<void(QStringView)>& plain,
                 const std::function<void(TokenKind, const QString&)>& token) {
    ScanFormulaAt(
        formula, [&](QStringView text, qsizetype) { plain(text); },
        [&](TokenKind kind, const QString& text, qsizetype) { token(kind, text); });
}

void ScanFormulaAt(const QString& formula, const std::function<void(QStringView, qsizetype)>& plain,
                   const std::function<void(TokenKind, const QString&, qsizetype)>& token) {
    QString rest = formula;
    qsizetype consumed = 0; // the characters of formula removed from rest
    for (;;) {
        const qsizetype p = rest.indexOf(u'{');
        if (p < 0)
            break;
        // "{", a keyword and its space.
        const QStringView opening = QStringView(rest).mid(p + 1);
        const TokenType* keyword = nullptr;
        for (const TokenType& type : TokenTypes()) {
            if (opening.startsWith(type.keyword) && opening.mid(type.keyword.size()).startsWith(u' ')) {
                keyword = &type;
                break;
            }
        }
        const qsizetype e = rest.indexOf(u'}');
        // A "{" that starts no keyword, or a keyword with no "}" after it: the
        // rest is plain text for the evaluator to judge.
        if (!keyword || e < 0)
            break;
        plain(QStringView(rest).left(p), consumed);
        token(keyword->kind, e > p ? rest.mid(p, e - p) : QString(), consumed + p);
        rest.remove(0, e + 1);
        consumed += e + 1;
    }
    plain(rest, consumed);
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
            .arg(CodeList(unknownCodes, false), CodeList(unknownCodes, true));
    return failure.isEmpty() ? QString() : ExplainCalcFailure(failure);
}

FormulaResult EvaluateFormula(const QString& formula, TokenValues& values, TCalcExpress& calc,
                              const KnownCodes* known) {
    FormulaResult result;
    result.formula = formula;
    ScanFormula(
        formula, [&](QStringView text) { result.expanded += text; },
        [&](TokenKind kind, const QString& token) {
            result.tokenValues.push_back(values.value(kind, token));
            result.expanded += FormatMoney(result.tokenValues.back());
        });
    if (known) {
        result.unknownCodes = UnknownCodes(formula, *known);
        if (!result.unknownCodes.empty())
            return result;
    }
    calc.setShowSyntaxError(false);
    calc.setFormula(result.expanded);
    try {
        result.value = calc.Evaluate(std::vector<long double>(101, 0.0L));
    } catch (const ECalcError& error) {
        result.failure = QString::fromUtf8(error.what());
    }
    return result;
}
