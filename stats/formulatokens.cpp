#include "stats/formulatokens.h"

#include "app/dataset.h"
#include "app/helpers.h"
#include "calc/calcexpress.h"
#include "stats/periodsums.h"

#include <algorithm>

namespace {

struct Keyword {
    QStringView text;
    TokenKind kind;
};

// In this order: "{COUNTEMP " must be tried before "{COUNT ".
constexpr Keyword Keywords[] = {
    {u"{COUNTEMP ", TokenKind::CountEmp},
    {u"{COUNT ", TokenKind::Count},
    {u"{SUM_D ", TokenKind::SumD},
    {u"{SUM_F ", TokenKind::SumF},
};

// Where the second field of a two-field token begins in the text after the
// keyword. The first field is a code, ":" and a path in which every name ends
// in a backslash, so the field closes at a backslash and space followed by the
// second code (text up to a ":" holding no space or backslash); the names
// themselves may hold spaces. A field typed without such a path ends at its
// first space.
qsizetype SecondFieldStart(QStringView s) {
    const QLatin1String close("\\ ");
    for (qsizetype at = s.indexOf(close); at >= 0; at = s.indexOf(close, at + 1)) {
        const QStringView rest = s.mid(at + close.size());
        const qsizetype colon = rest.indexOf(u':');
        const QStringView code = rest.left(colon);
        if (colon >= 0 && !code.contains(u' ') && !code.contains(u'\\'))
            return at + close.size();
    }
    return s.indexOf(u' ') + 1;
}

} // namespace

TokenCodes ReadTokenCodes(const QString& token, bool twoFields) {
    TokenCodes codes;
    // Past the keyword and its space.
    const QStringView s = QStringView(token).mid(token.indexOf(u' ') + 1);
    auto codeOf = [](QStringView field) {
        return field.left(std::max<qsizetype>(field.indexOf(u':'), 0)).toString();
    };
    // A field's description: the text after its ":", none without one.
    auto nameOf = [](QStringView field) {
        const qsizetype colon = field.indexOf(u':');
        return colon < 0 ? QString() : field.mid(colon + 1).toString();
    };
    codes.subjectCode = codeOf(s);
    if (!twoFields) {
        codes.subjectName = nameOf(s);
        return codes;
    }
    const qsizetype second = SecondFieldStart(s);
    codes.subjectName = nameOf(s.left(std::max<qsizetype>(second - 1, 0)));
    codes.categoryCode = codeOf(s.mid(second));
    codes.categoryName = nameOf(s.mid(second));
    return codes;
}

bool CachedTokenValues::load(const PeriodSums* sums) {
    m_sums = sums;
    m_cache.clear();
    m_employees.clear();
    TDataSet ds;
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
    long double value = 0;
    switch (kind) {
    case TokenKind::Count: {
        const TokenCodes codes = ReadTokenCodes(token, true);
        value = m_sums->byCategoryAndDepartment(codes.categoryCode, codes.subjectCode);
        break;
    }
    case TokenKind::CountEmp: {
        const TokenCodes codes = ReadTokenCodes(token, true);
        value = m_sums->byCategoryAndEmployee(codes.categoryCode, codes.subjectCode);
        break;
    }
    case TokenKind::SumD: {
        const QString pattern = ReadTokenCodes(token, false).subjectCode + u'%';
        qint64 count = 0;
        for (const Employee& e : m_employees)
            count += !e.typeNull && SqlLike(e.typeCode, pattern);
        value = count;
        break;
    }
    case TokenKind::SumF: {
        const QString code = ReadTokenCodes(token, false).subjectCode;
        qint64 count = 0;
        for (const Employee& e : m_employees)
            count += !e.funcNull && e.funcCode == code;
        value = count;
        break;
    }
    }
    m_cache.insert(key, value);
    return value;
}

std::vector<TokenCode> CodesOfToken(TokenKind kind, const QString& token) {
    const TokenCodes codes = ReadTokenCodes(token, IsAmountToken(kind));
    switch (kind) {
    case TokenKind::Count:
        return {{CodeKind::Department, codes.subjectCode}, {CodeKind::Category, codes.categoryCode}};
    case TokenKind::CountEmp:
        return {{CodeKind::Employee, codes.subjectCode}, {CodeKind::Category, codes.categoryCode}};
    case TokenKind::SumD:
        return {{CodeKind::Department, codes.subjectCode}};
    case TokenKind::SumF:
        return {{CodeKind::Position, codes.subjectCode}};
    }
    return {};
}

bool KnownCodes::load() {
    const std::pair<CodeKind, QString> sources[] = {
        {CodeKind::Department, QStringLiteral("Select TypeCode from TEmpClass")},
        {CodeKind::Employee, QStringLiteral("Select Code from TEmployee")},
        {CodeKind::Category, QStringLiteral("Select TypeCode from TCustClass")},
        {CodeKind::Position, QStringLiteral("Select FuncCode from TFunc")},
    };
    for (const auto& [kind, sql] : sources) {
        QSet<QString>& codes = m_codes[int(kind)];
        codes.clear();
        TDataSet ds;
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
        const Keyword* keyword = nullptr;
        for (const Keyword& k : Keywords) {
            if (rest.indexOf(k.text) == p) {
                keyword = &k;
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
