/*
 * Checks how formula text becomes postfix integer codes and how those codes evaluate on float
 * values. INIT_FORMULA fills the interpreter state inside a Vlkcom, EVALUATE reads it and
 * DESTROYFUNC empties it. The fixture's translate releases the old formula before it initialises
 * the new one, and eval then works on what translate left. The tests compare codes, accepted and
 * refused texts and results, then check what a refused, released or replaced formula leaves
 * behind.
 */
#include "toolbox/interpreter.h"
#include "datamodel/vlkcom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlk {
namespace {

// The names the structure initialisation hands over: 10-character texts t, a0 .. a9.
const std::vector<std::string> kNames = {"t         ", "a0        ", "a1        ", "a2        ",
                                         "a3        ", "a4        ", "a5        ", "a6        ",
                                         "a7        ", "a8        ", "a9        "};

// GoogleTest builds a new fixture per test, so v starts empty; within a test the last formula
// stays held.
class Interpreter : public ::testing::Test {
protected:
    Vlkcom v;
    // One value per entry of kNames, in the same order: index 0 is t, index 1 is a0.
    std::vector<float> values = std::vector<float>(11, 0.0f);

    // Takes the formula by value because INIT_FORMULA rewrites the text it is given. The status
    // handed back must agree with the one stored in the interpreter.
    std::string translate(std::string formula) {
        DESTROYFUNC(v);
        std::string status;
        INIT_FORMULA(v, formula, kNames, status);
        EXPECT_EQ(status, v.interpreter.formula_status);
        return status;
    }
    // Formula codes count from 1, so the loop includes ncode itself.
    std::vector<int> code() const {
        std::vector<int> c;
        for (int i = 1; i <= v.interpreter.ncode; ++i) c.push_back(v.interpreter.formula_code(i));
        return c;
    }
    // Sets only t and a0; a1 to a9 keep what values held before.
    float eval(float t, float a0) {
        values[0] = t;
        values[1] = a0;
        return EVALUATE(v, values);
    }
};

TEST_F(Interpreter, EmitsPostfixCodeAndLeadingVariablePushes) {
    struct Case {
        const char* formula;
        std::vector<int> code;
        int nlead;
    };
    // A constant push is 1 and a variable push is 28 plus its place in kNames, so t is 29 and a1
    // is 31. Thus 2*t+a0 reads: push 2, push t, multiply (5), push a0, add (3). nlead counts the
    // variable pushes that open the formula: a1*t+a0 begins 31, 29 and gives 2, while a leading
    // constant gives 0.
    const Case cases[] = {
        {"2*t+a0", {1, 29, 5, 30, 3}, 0},
        {"a1*t+a0", {31, 29, 5, 30, 3}, 2},
        {"-t*a0", {29, 2, 30, 5}, 1},  // the negation ends the leading run
        {"t", {29}, 1},
        {"+t*a0", {29, 30, 5}, 0},  // so does a unary plus
        {"a0-t+a1", {30, 29, 4, 31, 3}, 2},  // left-associative
        {"sin(t)^2", {29, 8, 1, 7}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        ASSERT_EQ(translate(c.formula), "ok");
        EXPECT_EQ(code(), c.code);
        EXPECT_EQ(v.interpreter.nlead, c.nlead);
    }
    ASSERT_EQ(translate("2*t+1.5e1"), "ok");
    // Two constants fill slots 1 and 2, and const_pos stands one past the last of them.
    EXPECT_EQ(v.interpreter.const_pos, 3);
    EXPECT_EQ(v.interpreter.formula_constants(1), 2.0f);
    EXPECT_EQ(v.interpreter.formula_constants(2), 15.0f);
}

TEST_F(Interpreter, NormalisesCaseStarsAndBlanks) {
    std::string formula = "  X**2 + 1 ";
    std::string status;
    INIT_FORMULA(v, formula, {"x"}, status);
    EXPECT_EQ(formula, "x^2+1");
    EXPECT_EQ(status, "ok");
    const float x = 3.0f;
    EXPECT_EQ(EVALUATE(v, std::span<const float>(&x, 1)), 10.0f);

    formula = "A0 *** T";  // "**" goes first, leaving a stray "*"
    INIT_FORMULA(v, formula, kNames, status);
    EXPECT_EQ(formula, "a0^*t");
    EXPECT_EQ(status, "error");

    std::string text = " a b  c ";
    BLANKS(text);
    EXPECT_EQ(text, "abc");
}

TEST_F(Interpreter, AcceptsAndRejectsByTheGrammar) {
    struct Case {
        const char* formula;
        const char* status;
    };
    // Blanks go before parsing, so t a0 becomes the unknown name ta0. One minus may follow * or -,
    // but not ^: t*-a0 passes, while t*--a0 and 2^-1 do not. Numbers may use an e or d exponent
    // and may lack digits on one side of the point; 1e50 is beyond the float range.
    const Case cases[] = {
        {"SIN(T)", "ok"},        {"sin(t)", "ok"},        {"sin t", "error"},  // sint
        {"sin", "error"},        {"sin+t", "error"},      {"((t)", "error"},
        {"t)", "error"},         {"()", "error"},         {"(a0)(t)", "error"},
        {"sin(t)(t)", "error"},  {"", "error"},           {"     ", "error"},
        {"t+", "error"},         {"--t", "error"},        {"t*--a0", "error"},
        {"t*-a0", "ok"},         {"t--a0", "ok"},         {"2^-1", "error"},
        {"2^(-1)", "ok"},        {"u", "error"},          {"2t", "error"},
        {"1e-3*t", "ok"},        {"2.5d+2", "ok"},        {".5+2.", "ok"},
        {"1e50", "error"},       {"1e", "error"},         {".", "error"},
        {"nan", "error"},        {"log10(t)+floor(a9)", "ok"},
        // Tokens after a complete expression are refused rather than ignored.
        {"2^3^2", "error"},      {"a0^t^a1", "error"},    {"(t))(", "error"},
        {"t,a0", "error"},       {"t a0", "error"},       {"(t)a0", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(translate(c.formula), c.status);
    }
}

TEST_F(Interpreter, EvaluatesOperatorsAndFunctions) {
    struct Case {
        const char* formula;
        float expected;
    };
    // Power binds tighter than the sign, so -a0^t is -(3^2) = -9, and division groups from the
    // left: 12/t/a0 is (12/2)/3 = 2. nint and anint round halves away from zero, floor goes down
    // and aint goes toward zero.
    const Case cases[] = {  // t = 2, a0 = 3
        {"a0*t", 6.0f},        {"-t*a0", -6.0f},       {"-a0^t", -9.0f},
        {"t--a0", 5.0f},       {"12/t/a0", 2.0f},      {"a0-t+1", 2.0f},
        {"2^(-1)", 0.5f},      {"2.5d+2", 250.0f},     {"(t+a0)*(t-a0)", -5.0f},
        {"nint(2.5)", 3.0f},   {"anint(2.5)", 3.0f},   {"nint(-2.5)", -3.0f},
        {"floor(-1.5)", -2.0f}, {"aint(-1.7)", -1.0f}, {"abs(-t)", 2.0f},
        {"sqrt(t*8)", 4.0f},   {"log10(1000)", 3.0f},  {"a0", 3.0f},
        // Through a 4-byte integer: beyond its range the value stops at its limits.
        {"nint(3e9)", 2147483647.0f}, {"floor(-1e10)", -2147483648.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        ASSERT_EQ(translate(c.formula), "ok");
        EXPECT_EQ(eval(2.0f, 3.0f), c.expected);
    }
    ASSERT_EQ(translate("sind(30)"), "ok");
    EXPECT_NEAR(eval(2.0f, 3.0f), 0.5f, 1e-7f);
    ASSERT_EQ(translate("anint(-t/10)"), "ok");  // -0.2 rounds to zero with the sign of x
    // The sign bit is tested because -0 compares equal to 0.
    EXPECT_TRUE(std::signbit(eval(2.0f, 3.0f)));
    ASSERT_EQ(translate("log(t-a0-t)+1/(t-t)"), "ok");  // IEEE values, no check
    EXPECT_TRUE(std::isnan(eval(2.0f, 3.0f)));
}

TEST_F(Interpreter, MatchesTheSameFormulaInFloatArithmetic) {
    const float a0 = 0.7f, a1 = 150.0f, a2 = 1e-6f, a3 = 0.9f, a4 = 400.0f, a5 = 3.5f;
    struct Case {
        const char* formula;
        std::function<float(float)> f;
    };
    // Each lambda repeats its formula in float with the same order of operations, because the
    // results are compared for exact equality. That is why t**2 is std::pow here and not t*t.
    const Case cases[] = {
        {"a0*exp(-t/a1)+a2*t**2",
         [&](float t) { return a0 * std::exp(-t / a1) + a2 * std::pow(t, 2.0f); }},
        {"0.5*(1+tanh((t-a4)/a1))",
         [&](float t) { return 0.5f * (1.0f + std::tanh((t - a4) / a1)); }},
        {"a3/(1+(t/a4)^a5)", [&](float t) { return a3 / (1.0f + std::pow(t / a4, a5)); }},
        {"sqrt(abs(sin(t/100)))*cos(t/5e1)-log10(t+1)/log(t+2)",
         [](float t) {
             return std::sqrt(std::fabs(std::sin(t / 100.0f))) * std::cos(t / 50.0f) -
                    std::log10(t + 1.0f) / std::log(t + 2.0f);
         }},
        {"-a0*t/a1-a2*t*t+atan(t-a4)*cosh(t/a4)",
         [&](float t) {
             return -a0 * t / a1 - a2 * t * t + std::atan(t - a4) * std::cosh(t / a4);
         }},
    };
    values = {0.0f, a0, a1, a2, a3, a4, a5, 0.0f, 0.0f, 0.0f, 0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        ASSERT_EQ(translate(c.formula), "ok");
        // The times run from 0 to 1999. None is negative, so (t/a4)^3.5 stays real and log(t+2)
        // stays above zero; a NaN on both sides would still fail the comparison.
        for (int k = 0; k <= 200; ++k) {
            values[0] = static_cast<float>(k) * 9.995f;
            ASSERT_EQ(EVALUATE(v, values), c.f(values[0])) << "t = " << values[0];
        }
    }
}

TEST_F(Interpreter, RepeatsEvaluationAndLeavesTheFormulaUnchanged) {
    ASSERT_EQ(translate("2*t+3*a0-1"), "ok");
    const std::vector<int> before = code();
    EXPECT_EQ(eval(2.0f, 3.0f), 12.0f);
    EXPECT_EQ(eval(2.0f, 3.0f), 12.0f);  // constants restart from the first
    EXPECT_EQ(eval(1.0f, 0.0f), 1.0f);
    EXPECT_EQ(code(), before);
}

TEST_F(Interpreter, RejectedOrReleasedFormulaIsNeverEvaluated) {
    EXPECT_EQ(eval(2.0f, 3.0f), 0.0f);  // nothing held yet
    for (const char* rejected : {"2^3^2", "((t)", "t+", ""}) {
        SCOPED_TRACE(rejected);
        ASSERT_EQ(translate(rejected), "error");
        // A refused formula must give 0 without moving the stack, so this 0 has to survive the
        // call.
        v.interpreter.stack_top = 0;
        EXPECT_EQ(eval(2.0f, 3.0f), 0.0f);
        EXPECT_EQ(v.interpreter.stack_top, 0);
    }
    ASSERT_EQ(translate("t*a0"), "ok");
    DESTROYFUNC(v);
    // The status reads ok after a release although no formula is held, so ok alone does not mean
    // there is something to evaluate.
    EXPECT_EQ(v.interpreter.formula_status, "ok");
    EXPECT_EQ(eval(2.0f, 3.0f), 0.0f);
    DESTROYFUNC(v);  // on an empty interpreter
    EXPECT_EQ(v.interpreter.formula_status, "ok");
    EXPECT_EQ(v.interpreter.nlead, 0);
}

TEST_F(Interpreter, RefusesTooFewValues) {
    ASSERT_EQ(translate("t"), "ok");
    const float t = 1.0f;
    // The formula reads only the first value, yet one value is refused: the values must cover the
    // eleven names given at translation.
    EXPECT_THROW(EVALUATE(v, std::span<const float>(&t, 1)), std::invalid_argument);
}

TEST_F(Interpreter, NewTranslationStartsClean) {
    // Without a release in between, the second formula must not inherit the first one's
    // error status or leading pushes.
    std::string f1 = "t", f2 = "a0+t", f3 = "2^3^2", status;
    INIT_FORMULA(v, f1, kNames, status);
    INIT_FORMULA(v, f2, kNames, status);
    // a0+t opens with two pushes; a count carried over from f1 would make it 3.
    EXPECT_EQ(v.interpreter.nlead, 2);
    EXPECT_EQ(eval(2.0f, 3.0f), 5.0f);
    INIT_FORMULA(v, f3, kNames, status);
    ASSERT_EQ(status, "error");
    f2 = "a0+t";
    INIT_FORMULA(v, f2, kNames, status);
    EXPECT_EQ(status, "ok");
}

}  // namespace
}  // namespace vlk
