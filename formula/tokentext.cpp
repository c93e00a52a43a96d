#include "formula/tokentext.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr TokenType Types[] = {
    {TokenKind::Count, u"COUNT", CodeKind::Department, true, u"%1 在 %2 的发生额", u"", u"金额统计"},
    {TokenKind::CountEmp, u"COUNTEMP", CodeKind::Employee, true, u"%1 在 %2 的发生额", u"员工 ", u""},
    {TokenKind::SumD, u"SUM_D", CodeKind::Department, false, u"%1及下级部门人数", u"", u"按部门统计人数"},
    {TokenKind::SumF, u"SUM_F", CodeKind::Position, false, u"职位 %1 的人数", u"", u"按职位统计人数"},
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

std::span<const TokenType> TokenTypes() {
    return Types;
}

const TokenType& TokenTypeOf(TokenKind kind) {
    return *std::find_if(std::begin(Types), std::end(Types),
                         [kind](const TokenType& type) { return type.kind == kind; });
}

QString TokenText(TokenKind kind, const QString& subjectCode, const QString& subjectText,
                  const QString& categoryCode, const QString& categoryText) {
    const TokenType& type = TokenTypeOf(kind);
    QString text = u'{' + type.keyword.toString() + u' ' + subjectCode + u':' + subjectText;
    if (type.amount)
        text += u' ' + categoryCode + u':' + categoryText;
    return text + u'}';
}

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

QString TokenHintText() {
    QStringList parts;
    for (const TokenType& type : Types)
        if (!type.hint.isEmpty())
            parts.append(type.keyword.toString() + u'=' + type.hint.toString());
    return QStringLiteral("提示：") + parts.join(QStringLiteral("  "));
}
