/*
 * Splits formula text into plain text and brace tokens, works out the codes each token names, and
 * checks those codes against the ones held in the database. ScanFormulaAt does the splitting, and
 * ScanFormula wraps it without positions. UnknownCodes drives ScanFormula and passes each token
 * through CodesOfToken and KnownCodes::contains. Only a successful KnownCodes::load leaves all
 * four code sets filled for contains to answer from. CodeListText turns the resulting list of
 * unknown codes into a message.
 */
#include "formula/formulatext.h"

#include "data/dataset.h"

std::vector<TokenCode> CodesOfToken(TokenKind kind, const QString& token) {
    const TokenType& type = TokenTypeOf(kind);
    const TokenCodes codes = ReadTokenCodes(token, type.amount);
    if (type.amount)
        return {{type.subject, codes.subjectCode}, {CodeKind::Category, codes.categoryCode}};
    return {{type.subject, codes.subjectCode}};
}

// Returns false at the first table that fails to open. The sets read before it stay filled, and
// the failing table's set stays empty.
bool KnownCodes::load(TDM& dm) {
    const std::pair<CodeKind, QString> sources[] = {
        {CodeKind::Department, QStringLiteral("Select TypeCode from TEmpClass")},
        {CodeKind::Employee, QStringLiteral("Select Code from TEmployee")},
        {CodeKind::Category, QStringLiteral("Select TypeCode from TCustClass")},
        {CodeKind::Position, QStringLiteral("Select FuncCode from TFunc")},
    };
    for (const auto& [kind, sql] : sources) {
        // m_codes is indexed by the integer value of CodeKind, so its four sets line up with the
        // four enum values.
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

// Plain text is ignored. The linear find keeps the first-seen order and drops repeats, so a code
// named by three tokens is listed once.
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

// Chinese is the default. The trailing empty return is reached only for a value outside the four
// cases.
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

} // namespace

// An empty code is shown as "(empty)" so the message still names the kind. For example,
// {Department, "9999"} and {Category, ""} give "department 9999, category (empty)" in English.
QString CodeListText(const std::vector<TokenCode>& codes, bool english) {
    QStringList names;
    for (const TokenCode& code : codes)
        names.append(KindName(code.kind, english) + u' ' +
                     (code.code.isEmpty() ? (english ? QStringLiteral("(empty)") : QStringLiteral("（空）"))
                                          : code.code));
    return names.join(english ? QStringLiteral(", ") : QStringLiteral("、"));
}

void ScanFormula(const QString& formula, const std::function<void(QStringView)>& plain,
                 const std::function<void(TokenKind, const QString&)>& token) {
    ScanFormulaAt(
        formula, [&](QStringView text, qsizetype) { plain(text); },
        [&](TokenKind kind, const QString& text, qsizetype) { token(kind, text); });
}

// For example, "a{SUM_D 01:x}b" gives plain("a", 0), then token(SumD, "{SUM_D 01:x", 1), then
// plain("b", 13).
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
        // The first table entry whose keyword is followed by a space wins. That trailing space is
        // what keeps "COUNTEMP " from matching COUNT.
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
        // consumed grows by everything removed from rest, so every position passed out is an
        // offset into the original formula.
        rest.remove(0, e + 1);
        consumed += e + 1;
    }
    plain(rest, consumed);
}
