#pragma once
// Formula tokens: amounts and headcounts read from the database, written in a
// formula between braces. This table is the one place that knows them: the
// keyword, the fields, whether the value is money or a count, how the text is
// written and how a token is explained. The evaluator, the parameter pickers,
// the editor's hint and the explanation of an allocation cell all read it.
//
// A token's value is read for the statistics period and written into the
// formula as "0.00" text before the formula is evaluated, so every token value
// (a headcount too) is rounded to cents first.
//
// A token's text is "{", the keyword, one space, the fields and "}". A field
// is a code, ":" and a description copied unchanged: the tree path of the node
// ("总部\销售部\", every name closed by a backslash) in an amount, the plain
// name in a headcount. Only the code counts; nothing but the one space after
// the keyword and the one space between two fields separates the parts.

#include <QString>
#include <QStringView>
#include <span>

enum class TokenKind { Count, CountEmp, SumD, SumF };

// What a code in a token stands for.
enum class CodeKind { Department, Employee, Category, Position };

struct TokenType {
    TokenKind kind;
    QStringView keyword; // "COUNT"
    // What the first field names: the department, employee or position
    // counted.
    CodeKind subject;
    // Money summed from the records booked on the subject in the expense
    // category the second field names; otherwise a count of employees, with
    // one field.
    bool amount;
    // The explanation of a cell: an amount's "%1" is the category and "%2"
    // the subject, a headcount's "%1" the subject.
    QStringView words;
    // Put before the subject's name where the records an amount sums are
    // described.
    QStringView recordsSubject;
    // The keyword's meaning in the formula editor's hint; empty when the hint
    // leaves it out.
    QStringView hint;
};

// {COUNT dept:path cat:path}: the amount of a department (itself only) in a
// category (itself only).
// {COUNTEMP emp:path cat:path}: the amount of an employee in a category.
// {SUM_D dept:name}: the headcount of a department and the departments below it.
// {SUM_F position:name}: the headcount of a position.
std::span<const TokenType> TokenTypes();
const TokenType& TokenTypeOf(TokenKind kind);

// The text of a token; the category fields are left out of a headcount.
QString TokenText(TokenKind kind, const QString& subjectCode, const QString& subjectText,
                  const QString& categoryCode = QString(), const QString& categoryText = QString());

// The fields of a token: each a code and the description after its ":"
// (empty when the field has no ":"). Amount tokens add the expense category.
struct TokenCodes {
    QString subjectCode;
    QString categoryCode;
    QString subjectName;
    QString categoryName;
};

// The codes and descriptions of a token text (from its "{" up to, not
// including, its "}").
TokenCodes ReadTokenCodes(const QString& token, bool twoFields);

// "提示：COUNT=金额统计  SUM_D=…": the keywords the formula editor explains.
QString TokenHintText();
