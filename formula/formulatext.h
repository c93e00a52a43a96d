#pragma once
// Reading a formula's text: its tokens (formula/tokentext.h) among the plain
// text, and the codes they name, checked against those the database holds.

#include "formula/tokentext.h"

#include <QSet>
#include <QString>
#include <functional>
#include <vector>

class TDM;

// A code named in a token.
struct TokenCode {
    CodeKind kind = CodeKind::Department;
    QString code;
    bool operator==(const TokenCode&) const = default;
};

// The codes a token names: its department, employee or position and, for an
// amount, its expense category.
std::vector<TokenCode> CodesOfToken(TokenKind kind, const QString& token);

// The codes of the departments, employees, expense categories and positions
// in the database; a position is found regardless of case, as its table keeps
// them unique.
class KnownCodes {
public:
    // False when one of the four cannot be read.
    bool load(TDM& dm);
    bool contains(const TokenCode& code) const;

private:
    QSet<QString> m_codes[4];
};

// The codes a formula's tokens name that are not known, each once, in the
// order of the formula.
std::vector<TokenCode> UnknownCodes(const QString& formula, const KnownCodes& known);

// "部门 9999、费用类别 0009"; in English "department 9999, category 0009".
QString CodeListText(const std::vector<TokenCode>& codes, bool english = false);

// Walks a formula as the expansion reads it: plain is called with the text
// before each token and with the text after the last one, token with each
// token's kind and text (from its "{" up to, not including, its "}").
void ScanFormula(const QString& formula, const std::function<void(QStringView)>& plain,
                 const std::function<void(TokenKind, const QString&)>& token);
// As ScanFormula, each part given with where it begins in the formula.
void ScanFormulaAt(const QString& formula, const std::function<void(QStringView, qsizetype)>& plain,
                   const std::function<void(TokenKind, const QString&, qsizetype)>& token);
