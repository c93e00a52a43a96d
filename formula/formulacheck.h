#pragma once
// The check of a formula before it is saved: whether the allocation can read
// it, and whether the codes its tokens name exist. What it finds is told to
// the user, who may save the formula all the same.

#include "formula/formulatext.h"

#include <QString>
#include <QStringList>
#include <vector>

struct FormulaCheck {
    // The first syntax fault: where it is in the formula as typed (its length
    // when the formula ends too early; -1 when it parses) and what it is.
    qsizetype syntaxPosition = -1;
    QString syntaxFault;
    bool syntaxAtEnd = false; // the formula ends too early
    // The codes the tokens name that do not exist, each once, in the order of
    // the formula, and where the first token naming one begins (-1 for none).
    std::vector<TokenCode> unknownCodes;
    qsizetype unknownCodePosition = -1;

    bool passed() const { return syntaxPosition < 0 && unknownCodes.empty(); }
    // Where the first problem is in the formula; -1 when it passed.
    qsizetype firstProblemPosition() const;
    // One line for the user per problem: "第 12 个字符处：…" (or "公式末尾：…"),
    // "公式中的代码不存在：…。"
    QStringList problems() const;
};

// Checks a formula as the allocation will read it: the syntax with every token
// replaced by a number, the codes against known. An empty formula is no
// formula (its cells are left alone) and passes.
FormulaCheck CheckFormula(const QString& formula, const KnownCodes& known);
