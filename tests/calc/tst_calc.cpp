// The formula evaluator: its grammar with the quirks stored formulas rely on,
// extended precision, the failures and their messages, and input that must not
// bring it down.

#include "calc/calcexpress.h"

#include "tests/support/testsupport.h"

#include <QTest>
#include <cmath>
#include <numbers>

// Declaring long double as a metatype lets it serve as a QTest data column type, as the "value"
// column of evaluate_data does.
Q_DECLARE_METATYPE(long double)

namespace {

// This is compared as a QString against what Failure returns and is also passed to expectMessage.
// Its text equals kSyntax, so every row whose failure is kSyntax also expects the message box in
// evaluate.
const QString kErrorInFormula = QStringLiteral("Error in formula.");
// These texts are compared against ECalcError::what() after Failure converts it from UTF-8, so
// they must match the evaluator's messages exactly.
const char* const kDivisionByZero = "Floating point division by zero";
const char* const kInvalid = "Invalid floating point operation";
const char* const kOverflow = "Floating point overflow";
const char* const kSyntax = "Error in formula.";

constexpr long double kPi = std::numbers::pi_v<long double>;

// The tolerance is relative for magnitudes above 1 and absolute below, e.g. expected 1000 allows a
// difference of 1e-14 and expected 0 allows 1e-17. The equality test comes first because two equal
// infinities differ by NaN, which fails any comparison.
bool Close(long double actual, long double expected) {
    return actual == expected ||
           std::fabs(actual - expected) <= 1e-17L * std::fmax(1.0L, std::fabs(expected));
}

// Twenty-one significant digits are enough to tell apart long doubles with 64-bit significands, so
// the failure message shows differences that Close rejects.
QString Text(long double value) {
    return QString::asprintf("%.21Lg", value);
}

// The failure message of Evaluate, or an empty text when it returned a value.
QString Failure(const TCalcExpress& calc, const std::vector<long double>& values, long double* value) {
    // When Evaluate throws, *value keeps whatever the caller stored there.
    try {
        *value = calc.Evaluate(values);
        return QString();
    } catch (const ECalcError& error) {
        return QString::fromUtf8(error.what());
    }
}

// The formula text doubles as the row name, and an empty failure column marks a row that must
// yield value.
void AddValue(const char* formula, long double value) {
    QTest::newRow(formula) << QString::fromLatin1(formula) << QString() << value;
}

// Failure rows carry 0 as their value; evaluate reads value only when failure is empty.
void AddFailure(const char* formula, const char* failure) {
    QTest::newRow(formula) << QString::fromLatin1(formula) << QString::fromLatin1(failure) << 0.0L;
}

// This overload is for rows whose formula makes a poor row name, such as empty text or text
// holding a line break or tab.
void AddFailure(const char* name, const char* formula, const char* failure) {
    QTest::newRow(name) << QString::fromLatin1(formula) << QString::fromLatin1(failure) << 0.0L;
}

} // namespace

// QtTest runs each x_data slot first and then runs x once per row it added.
class TestCalc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void evaluate_data();
    void evaluate();
    void assignments();
    void variables();
    void quietSyntaxError();
    void explainFailure_data();
    void explainFailure();
    void nesting_data();
    void nesting();
    void longChains_data();
    void longChains();
};

void TestCalc::evaluate_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("failure"); // "Error in formula." also means the message box
    QTest::addColumn<long double>("value");

    // Empty text and blanks only.
    AddFailure("empty", "", kSyntax);
    AddFailure("blank", " ", kSyntax);

    // Precedence and associativity.
    AddValue("2+3*4", 14);
    AddValue("(2+3)*4", 20);
    AddValue("10-4-3", 3);
    AddValue("12/3/2", 2);
    AddValue(" ( 2 + 3 ) * 4 ", 20);

    // The restricted power operator.
    AddValue("2^3^2", 64);
    AddValue("2^(3)", 8);
    AddValue("2^(-1)", 0.5L);
    AddFailure("2^-1", kSyntax);
    AddFailure("2^(1+2)", kSyntax);
    AddFailure("2^(3", kSyntax);
    AddValue("(2^(3))", 8);
    AddValue("sin(0)^2", 0);

    // Signs: a minus before a digit at the start or after "(" belongs to the literal.
    AddValue("-2^2", 4);
    AddValue("- 2^2", -4);
    AddValue("-(2)^2", -4);
    AddValue("-2*3+1", -5);
    AddValue("(-5)", -5);
    // "-+5" is accepted while "+-5", "2*-3" and "1--2" are not, so a minus after an operator needs
    // parentheses.
    AddValue("-+5", -5);
    AddValue("+5", 5);
    AddFailure("+-5", kSyntax);
    AddFailure("2*-3", kSyntax);
    AddFailure("1--2", kSyntax);
    AddValue("2*(-3)", -6);
    AddValue("1-(-2)", 3);

    // Malformed text.
    AddFailure("2 3", kSyntax);
    AddFailure("2(3)", kSyntax);
    AddFailure("()", kSyntax);
    AddFailure("(2", kSyntax);
    AddFailure("2)", kSyntax);
    AddFailure("(2))", kSyntax);
    AddFailure("cos 0", kSyntax);
    AddFailure("cos", kSyntax);
    AddFailure("cos(0", kSyntax);
    // A line break or a tab is not accepted as a blank; only the space is.
    AddFailure("line break", "2+3\n", kSyntax);
    AddFailure("tab", "2\t+3", kSyntax);
    AddFailure("1,5", kSyntax);
    AddFailure("unknown name", "x+1", kSyntax);

    // Numbers.
    AddValue("1.5", 1.5L);
    // A decimal point needs digits on both sides, and an exponent marker needs digits after it.
    AddFailure("1.", kSyntax);
    AddFailure(".5", kSyntax);
    AddValue("1e3", 1000);
    AddValue("1E3", 1000);
    AddValue("2.5E+2", 250);
    AddFailure("1e", kSyntax);
    AddFailure("1e+", kSyntax);

    // Every function under every name.
    AddValue("COS(0)", 1);
    AddValue("tg(arctg(2))", 2);
    AddValue("ctg(arctg(2))", 0.5L);
    AddFailure("ctg(0)", kDivisionByZero);
    AddValue("abs(-2.5)", 2.5L);
    AddValue("sgn(-3)", -1);
    AddValue("sign(0)", 0);
    AddValue("sgn(2)", 1);
    AddValue("sqrt(16)", 4);
    AddValue("ln(1)", 0);
    AddFailure("ln(0)", kDivisionByZero);
    AddFailure("ln(-1)", kInvalid);
    AddValue("exp(ln(3))", 3);
    AddValue("exp(-20000)", 0);
    AddValue("arcsin(1)", kPi / 2);
    AddValue("arccos(1)", 0);
    AddValue("arccos(-1)", kPi);
    AddFailure("arcsin(2)", kInvalid);
    AddFailure("arccos(-1.5)", kInvalid);
    AddFailure("arcsin(1e3000)", kInvalid);
    AddValue("arctan(1)", kPi / 4);
    AddValue("arcctg(0)", kPi / 2);
    // Worked values at ln 2: sh = (2 - 0.5)/2 = 0.75, ch = (2 + 0.5)/2 = 1.25, th = 0.75/1.25 =
    // 0.6 and cth = 1.25/0.75 = 5/3.
    AddValue("sh(ln(2))", 0.75L);
    AddValue("sinh(ln(2))", 0.75L);
    AddValue("ch(ln(2))", 1.25L);
    AddValue("cosh(ln(2))", 1.25L);
    AddValue("th(ln(2))", 0.6L);
    AddValue("tanh(ln(2))", 0.6L);
    AddValue("cth(ln(2))", 5.0L / 3);
    AddValue("coth(ln(2))", 5.0L / 3);
    AddFailure("cth(0)", kDivisionByZero);
    // e^12000 is beyond the long double maximum of about 1.19e4932, whose natural log is about
    // 11356. So sh and th at ±12000 report overflow.
    AddFailure("sh(-12000)", kOverflow);
    AddFailure("th(12000)", kOverflow);
    // The step function gives 1 at 0 and 0 for negative arguments.
    AddValue("h(0)", 1);
    AddValue("heaviside(0)", 1);
    AddValue("heaviside(-1)", 0);
    // Huge arguments to sin and cos yield 0 in these rows rather than a failure.
    AddValue("sin(9223372036854775808)", 0);
    AddValue("cos(-1e30)", 0);

    // Extended precision: 64-bit significands, in literals and in arithmetic.
    AddValue("2^63+1-2^63", 1);
    // Both literals lie near 1.2e19, below 2^64, and differ by 1. A literal rounded through double
    // would lose that difference.
    AddValue("12345678901234567890-12345678901234567889", 1);
    // 1e-4940 lies in the subnormal range of long double, while 1e-4000*1e-4000 underflows to 0
    // without a failure.
    AddValue("1e-4940*3", 1e-4940L * 3);
    AddValue("1e-4000*1e-4000", 0);

    // Arithmetic failures; the first operand is evaluated first.
    AddFailure("5/0", kDivisionByZero);
    AddFailure("0/0", kInvalid);
    AddFailure("sqrt(-1)", kInvalid);
    AddFailure("exp(20000)", kOverflow);
    AddFailure("1e4932*10", kOverflow);
    AddFailure("1e4932+1e4932", kOverflow);
    AddFailure("1e5000", kOverflow);
    AddFailure("5/0+0/0", kDivisionByZero);
    AddFailure("0/0+5/0", kInvalid);

    // Power: integral exponents by squaring, the others through ln.
    AddValue("0^0", 1);
    AddFailure("0^(-1)", kDivisionByZero);
    AddValue("(-2)^3", -8);
    AddValue("(-2)^(-3)", -0.125L);
    AddFailure("(-8)^0.5", kInvalid);
    AddFailure("(-8)^(0.5)", kInvalid);
    AddValue("4^0.5", 2);
    AddValue("0^0.5", 0);
    AddFailure("0^(-0.5)", kDivisionByZero);
    AddValue("(-1)^2147483647", -1);
    AddFailure("(-1)^2147483648", kInvalid);
    AddFailure("2^2147483647", kOverflow);
    // Underflow yields 0 without a failure, unlike the overflow of 2^2147483647.
    AddValue("0.5^2147483647", 0);
}

// Only a syntax failure shows the message, and it shows during setFormula, so verifyDone runs
// before Evaluate. The rows declare no variables, so a name like x is a syntax error even with 101
// values supplied.
void TestCalc::evaluate() {
    QFETCH(QString, formula);
    QFETCH(QString, failure);
    QFETCH(long double, value);

    PromptScript prompts;
    if (failure == kErrorInFormula)
        prompts.expectMessage(kErrorInFormula);
    TCalcExpress calc;
    calc.setFormula(formula);
    prompts.verifyDone();

    long double result = 0;
    QCOMPARE(Failure(calc, std::vector<long double>(101, 0), &result), failure);
    if (failure.isEmpty())
        QVERIFY2(Close(result, value), qPrintable(Text(result) + " instead of " + Text(value)));
}

// A fresh evaluator holds the formula "0" and evaluates it to 0 with no values.
void TestCalc::assignments() {
    PromptScript prompts;
    TCalcExpress calc;
    QCOMPARE(calc.formula(), QStringLiteral("0"));
    long double result = -1;
    QCOMPARE(Failure(calc, {}, &result), QString());
    QCOMPARE(double(result), 0.0);

    // Only ASCII letters are lower-cased.
    calc.setFormula(QStringLiteral("SQRT(4)*Exp(0)"));
    QCOMPARE(calc.formula(), QStringLiteral("sqrt(4)*exp(0)"));
    QCOMPARE(Failure(calc, {}, &result), QString());
    QCOMPARE(double(result), 2.0);

    // A text that does not parse leaves nothing to evaluate, not the old tree.
    prompts.expectMessage(kErrorInFormula);
    // Ä is not ASCII, so it is neither lower-cased nor accepted, and formula() returns the text as
    // it was given.
    calc.setFormula(QStringLiteral("2*Ä"));
    prompts.verifyDone();
    QCOMPARE(calc.formula(), QStringLiteral("2*Ä"));
    QCOMPARE(Failure(calc, {}, &result), kErrorInFormula);

    // However many faults the text holds, one message.
    prompts.expectMessage(kErrorInFormula);
    calc.setFormula(QStringLiteral("((1..2 +* x ,{) ("));
    prompts.verifyDone();
    QCOMPARE(Failure(calc, {}, &result), kErrorInFormula);

    // After a failed text, a valid formula evaluates normally again.
    calc.setFormula(QStringLiteral("3"));
    QCOMPARE(Failure(calc, {}, &result), QString());
    QCOMPARE(double(result), 3.0);
}

// A formula set before its names fails at once; setVariables then parses it again. Worked case:
// RATE=2, and N=3 is the first match for n, so 2^3 - 2 = 6, and the third value 10 is never used.
void TestCalc::variables() {
    PromptScript prompts;
    TCalcExpress calc;
    long double result = 0;

    prompts.expectMessage(kErrorInFormula);
    calc.setFormula(QStringLiteral("Rate^n - rate"));
    prompts.verifyDone();

    // Names are found without regard to case, the first equal entry wins, and
    // setting them parses the stored formula again.
    calc.setVariables({QStringLiteral("RATE"), QStringLiteral("N"), QStringLiteral("n")});
    QCOMPARE(calc.variables().size(), 3);
    QCOMPARE(Failure(calc, {2, 3, 10}, &result), QString());
    QCOMPARE(double(result), 6.0);

    // Fewer values than names: a failure, never a value read from elsewhere.
    QCOMPARE(Failure(calc, {2}, &result), QStringLiteral("No value for the variable N"));

    // Clearing the names makes the stored formula fail to parse again, which shows the message
    // once more.
    prompts.expectMessage(kErrorInFormula);
    calc.setVariables({});
    prompts.verifyDone();
    QCOMPARE(Failure(calc, {2, 3}, &result), kErrorInFormula);
}

// The PromptScript is set up to expect no message here, yet Evaluate still reports the syntax
// error of "100--5.00".
void TestCalc::quietSyntaxError() {
    PromptScript noMessages;
    TCalcExpress calc;
    calc.setShowSyntaxError(false);
    calc.setFormula(QStringLiteral("100--5.00"));
    long double result = 0;
    QCOMPARE(Failure(calc, {}, &result), kErrorInFormula);
}

// Each row's formula yields one failure kind. "rate" is declared but given no value, which
// produces the variable message.
void TestCalc::explainFailure_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("explanation");
    QTest::newRow("division by zero") << "10/0"
                                      << "除数为零（Floating point division by zero）";
    QTest::newRow("invalid") << "0/0"
                             << "无效的浮点运算（Invalid floating point operation）";
    QTest::newRow("overflow") << "2^2147483647"
                              << "计算结果超出数值范围（Floating point overflow）";
    QTest::newRow("syntax") << "1+"
                            << "公式写法有误，无法计算（Error in formula.）";
    QTest::newRow("variable") << "rate*2"
                              << "变量 rate 没有值（No value for the variable rate）";
}

// Each cause the evaluator gives has its Chinese explanation.
void TestCalc::explainFailure() {
    // ExplainCalcFailure maps the message text returned by Failure to a Chinese explanation that
    // keeps the message in parentheses.
    QFETCH(QString, formula);
    QFETCH(QString, explanation);
    PromptScript noMessages;
    TCalcExpress calc;
    calc.setShowSyntaxError(false);
    calc.setVariables({QStringLiteral("rate")});
    calc.setFormula(formula);
    long double result = 0;
    QCOMPARE(ExplainCalcFailure(Failure(calc, {}, &result)), explanation);
}

// The limit is 1000 levels for grouping and for function calls alike, and 1001 levels already
// fail.
void TestCalc::nesting_data() {
    QTest::addColumn<QString>("open");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("parses");
    QTest::newRow("grouping at the limit") << "(" << 1000 << true;
    QTest::newRow("grouping past the limit") << "(" << 1001 << false;
    QTest::newRow("grouping 100000 deep") << "(" << 100000 << false;
    QTest::newRow("function at the limit") << "abs(" << 1000 << true;
    QTest::newRow("function 100000 deep") << "abs(" << 100000 << false;
    QTest::newRow("signed 100000 deep") << "-(" << 100000 << false;
}

// Deep nesting must end in a syntax error, not in a stack overflow.
void TestCalc::nesting() {
    QFETCH(QString, open);
    QFETCH(int, depth);
    QFETCH(bool, parses);

    PromptScript prompts;
    if (!parses)
        prompts.expectMessage(kErrorInFormula);
    TCalcExpress calc;
    // For example, depth 2 with "abs(" builds "abs(abs(1))", which parses and evaluates to 1.
    calc.setFormula(open.repeated(depth) + "1" + QString(depth, u')'));
    prompts.verifyDone();
    long double result = 0;
    QCOMPARE(Failure(calc, {}, &result), parses ? QString() : kErrorInFormula);
    if (parses)
        QCOMPARE(double(result), 1.0);
}

// "1" followed by a million "+1" sums to 1000001, while a chain of "^1" or "/1" stays at 1.
void TestCalc::longChains_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<double>("value");
    QTest::newRow("sum") << "+1" << 1000001.0;
    QTest::newRow("power") << "^1" << 1.0;
    QTest::newRow("quotient") << "/1" << 1.0;
}

// A million operations in a row are no problem for evaluation or clean-up.
void TestCalc::longChains() {
    QFETCH(QString, link);
    QFETCH(double, value);

    PromptScript prompts;
    TCalcExpress calc;
    // Unlike nesting, chaining operators without parentheses has no limit of 1000.
    calc.setFormula("1" + link.repeated(1000000));
    long double result = 0;
    QCOMPARE(Failure(calc, {}, &result), QString());
    QCOMPARE(double(result), value);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication rather than a GUI application and then runs the
// slots.
QTEST_GUILESS_MAIN(TestCalc)
#include "tst_calc.moc"
