#include "formula/formulacheck.h"

#include "calc/calcexpress.h"
#include "common/helpers.h"

#include <algorithm>

namespace {

// A part of the text given to the evaluator: where it begins there and in
// the formula, and whether it stands for a token.
struct Piece {
    qsizetype expandedAt;
    qsizetype formulaAt;
    bool token;
};

} // namespace

qsizetype FormulaCheck::firstProblemPosition() const {
    if (syntaxPosition < 0)
        return unknownCodePosition;
    if (unknownCodePosition < 0)
        return syntaxPosition;
    return std::min(syntaxPosition, unknownCodePosition);
}

QStringList FormulaCheck::problems() const {
    QStringList lines;
    if (syntaxAtEnd)
        lines.append(QStringLiteral("公式末尾：") + syntaxFault);
    else if (syntaxPosition >= 0)
        lines.append(QStringLiteral("第 %1 个字符处：%2").arg(syntaxPosition + 1).arg(syntaxFault));
    if (!unknownCodes.empty())
        lines.append(QStringLiteral("公式中的代码不存在：%1。").arg(CodeListText(unknownCodes)));
    return lines;
}

FormulaCheck CheckFormula(const QString& formula, const KnownCodes& known) {
    FormulaCheck check;
    if (formula.isEmpty())
        return check;
    // Every token becomes a number of the shape its value takes, so that the
    // evaluator reads the text as it will at month end.
    const QString sample = FormatMoney(1);
    QString expanded;
    std::vector<Piece> pieces;
    ScanFormulaAt(
        formula,
        [&](QStringView text, qsizetype at) {
            pieces.push_back({expanded.size(), at, false});
            expanded += text;
        },
        [&](TokenKind kind, const QString& token, qsizetype at) {
            pieces.push_back({expanded.size(), at, true});
            expanded += sample;
            for (const TokenCode& code : CodesOfToken(kind, token)) {
                if (known.contains(code) || std::find(check.unknownCodes.begin(), check.unknownCodes.end(),
                                                      code) != check.unknownCodes.end())
                    continue;
                check.unknownCodes.push_back(code);
                if (check.unknownCodePosition < 0)
                    check.unknownCodePosition = at;
            }
        });
    const CalcSyntaxFault fault = FindSyntaxFault(expanded);
    if (fault.position < 0)
        return check;
    check.syntaxFault = fault.reason;
    if (fault.position >= expanded.size()) {
        check.syntaxPosition = formula.size();
        check.syntaxAtEnd = true;
        return check;
    }
    // The last piece beginning at or before the fault: inside a token the
    // fault is at the token's "{".
    const auto piece =
        std::prev(std::upper_bound(pieces.begin(), pieces.end(), fault.position,
                                   [](qsizetype at, const Piece& p) { return at < p.expandedAt; }));
    check.syntaxPosition =
        std::min(formula.size(),
                 piece->token ? piece->formulaAt : piece->formulaAt + fault.position - piece->expandedAt);
    return check;
}
