/*
 * Translates a formula written as text into a list of integer codes in postfix order, operands
 * before their operator, and runs that list on a stack of floats. INIT_FORMULA cleans the text,
 * RECOG_VARIABLES resets the state and stores the variable names, and TOKENS_ANALYZER splits the
 * text and starts a recursive descent from ADD_SUB, the loosest binding, down to RECOG_VARS, where
 * each level emits its code after its operands. Everything passes through InterpreterState: the
 * current token, the codes, the constants and a status that stays "error" once set, until
 * DESTROYFUNC clears it. EVALUATE may then be called repeatedly with new variable values without
 * parsing again.
 */
#include "toolbox/interpreter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "platform/ascii.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

// Function names in the order of their codes 8 .. 28.
constexpr std::array<std::string_view, 21> kFunctionNames = {
    "sin",  "cos",  "tan",  "asin", "acos",  "atan", "sinh",  "cosh", "tanh", "sind", "cosd",
    "tand", "log",  "log10", "nint", "anint", "aint", "exp",  "sqrt", "abs",  "floor"};

// Brackets count as operators here, so they end a name or number and form tokens of their own.
bool is_operator_char(char c) {
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '(' || c == ')';
}
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_exponent_letter(char c) { return c == 'e' || c == 'd'; }

bool is_blank_text(const std::string& t) { return t.find_first_not_of(' ') == std::string::npos; }

// Only marks the state; the parse goes on after it. It still ends, because each operator loop
// consumes a token per turn and next_token stops past the last one.
void fail(InterpreterState& s) { s.formula_status = "error"; }

// Length of the token starting at text[i].
std::size_t token_length(const std::string& text, std::size_t i) {
    // The first character belongs to the token whatever it is, so the length is at least 1 and
    // split_tokens moves on each time. In "1.5e-3+x" the minus is taken because an exponent letter
    // stands before it, while the plus ends the number: the tokens are "1.5e-3", "+" and "x".
    const std::size_t n = text.size();
    std::size_t j = i + 1;
    if (is_lower(text[i])) {
        // A name runs up to the next operator or blank.
        while (j < n && !is_operator_char(text[j]) && text[j] != ' ') ++j;
    } else if (is_digit(text[i]) || text[i] == '.') {
        // A number also takes an exponent letter and the sign right after it.
        while (j < n && ((!is_operator_char(text[j]) && text[j] != ' ') ||
                         is_exponent_letter(text[j]) || is_exponent_letter(text[j - 1])))
            ++j;
    }
    return j - i;
}

std::vector<std::string> split_tokens(const std::string& text) {
    std::vector<std::string> tokens;
    const std::size_t n = fmt::trim(text).size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t len = token_length(text, i);
        tokens.push_back(text.substr(i, len));
        i += len;
    }
    return tokens;
}

// Reads a number token: digits with an optional point, at least one digit, and an optional
// exponent e or d with an optional sign and at least one digit. A value beyond the single
// precision range is refused; one too small for it becomes 0 or a subnormal.
bool read_number(const std::string& token, float& value) {
    std::string t = token;
    // The scan checks the whole spelling before from_chars sees it, since from_chars would accept
    // a valid beginning and stop there. A leading sign is not accepted: it is a separate token
    // that UNARY handles.
    std::size_t i = 0, mantissa_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++mantissa_digits;
    if (i < t.size() && t[i] == '.') ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++mantissa_digits;
    if (mantissa_digits == 0) return false;
    if (i < t.size() && is_exponent_letter(t[i])) {
        // from_chars knows only e as the exponent letter, so "1.5d2" is converted as "1.5e2".
        t[i++] = 'e';
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t first = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        if (i == first) return false;
    }
    if (i != t.size()) return false;
    const char* end = t.data() + t.size();
    if (std::from_chars(t.data(), end, value).ec == std::errc()) return true;
    // from_chars reports overflow and underflow with the same error, so the size of the double
    // tells them apart: 1e-50 is below 1 and becomes 0 as a float, 1e50 is refused.
    double d = 0.0;  // out of the float range: an underflow is accepted, an overflow not
    if (std::from_chars(t.data(), end, d).ec != std::errc() || !(std::fabs(d) < 1.0))
        return false;
    value = static_cast<float>(d);
    return true;
}

void next_token(InterpreterState& s) {
    // The position stops at ntokens + 1, where the current token is empty. An empty token matches
    // no operator, so every loop of the parser ends there.
    if (s.token_pos <= s.ntokens) ++s.token_pos;
    if (s.token_pos <= s.ntokens) {
        s.current_token = s.formula_tokens(s.token_pos);
    } else {
        s.current_token.clear();
    }
}

void emit(InterpreterState& s, int code) {
    if (s.ncode >= s.ntokens) {  // cannot happen: each token yields at most one code
        fail(s);
        return;
    }
    s.formula_code(++s.ncode) = code;
    // Counts the variable pushes that open the code, which run_code copies in one go. For a+b*c
    // the code is a, b, c, multiply, add, so nlead is 3; the first constant or operation ends the
    // count for good.
    if (code > kCodeVarBase) {
        if (s.in_lead) ++s.nlead;
    } else {
        s.in_lead = false;
    }
}

bool is_token(const InterpreterState& s, char c) {
    return s.current_token.size() == 1 && s.current_token[0] == c;
}

// Checks the code the evaluator will run: the leading codes are variable pushes, no
// operation lacks its operands, the stack never outgrows its ntokens entries, every
// constant is used, and exactly one value is left.
bool code_is_sound(const InterpreterState& s) {
    // Replays the code with the stack depth alone: an operand adds one, a two-operand operation
    // removes one, and a negation or function leaves it unchanged. run_code does not check its
    // stack index at each step and relies on this result.
    int depth = 0, consts = 0;
    if (s.nlead > s.ncode) return false;
    for (int i = 1; i <= s.ncode; ++i) {
        const int c = s.formula_code(i);
        if (i <= s.nlead && c <= kCodeVarBase) return false;
        if (c == kCodeConst || c > kCodeVarBase) {
            if (c > kCodeVarBase + s.nvars) return false;
            consts += c == kCodeConst ? 1 : 0;
            ++depth;
        } else if (c >= kCodeAdd && c <= kCodePow) {
            if (depth < 2) return false;
            --depth;
        } else if (c == kCodeNegate || (c >= kCodeFirstFunc && c <= kCodeLastFunc)) {
            if (depth < 1) return false;
        } else {
            return false;
        }
        if (depth > s.ntokens) return false;
    }
    return depth == 1 && consts == s.const_pos - 1;
}

void store_var_names(InterpreterState& s, const std::vector<std::string>& var_names) {
    s.nvars = static_cast<int>(var_names.size());
    s.formula_var_names.allocate("formula_var_names", s.nvars);
    for (int k = 1; k <= s.nvars; ++k)
        s.formula_var_names(k) = fmt::trim(var_names[static_cast<std::size_t>(k - 1)]);
}

// Lower case, and every "**" turned to "^".
void normalise_operators(std::string& text) {
    lower_case(text);
    // The search resumes at the replaced position, so "****" becomes "^^", which the parser then
    // refuses.
    for (std::size_t p = text.find("**"); p != std::string::npos; p = text.find("**", p))
        text.replace(p, 2, "^");
}

// Nearest whole number or floor, through a 4-byte integer: beyond its range the result
// stops at the largest or smallest integer; not-a-number stays not-a-number.
float through_int32(float whole) {
    if (std::isnan(whole)) return whole;
    // Converting a float outside the integer range is undefined in C++, hence the tests before the
    // cast. The upper one includes 2147483648 itself, one more than the largest integer; the lower
    // one excludes -2147483648, which still fits.
    if (whole >= 2147483648.0f) return static_cast<float>(std::numeric_limits<std::int32_t>::max());
    if (whole < -2147483648.0f) return static_cast<float>(std::numeric_limits<std::int32_t>::min());
    return static_cast<float>(static_cast<std::int32_t>(whole));
}


// Function codes follow kFunctionNames: 8 "sin" .. 28 "floor".
float apply_function(int code, float x) {
    switch (code) {
        case 8: return std::sin(x);
        case 9: return std::cos(x);
        case 10: return std::tan(x);
        case 11: return std::asin(x);
        // Halves round away from zero, 2.5 to 3 and -2.5 to -3. Code 22 is also held to the
        // integer range, while code 23 is not.
        case 12: return std::acos(x);
        case 13: return std::atan(x);
        case 14: return std::sinh(x);
        case 15: return std::cosh(x);
        case 16: return std::tanh(x);
        case 17: return std::sin(x * kDegToRad);
        case 18: return std::cos(x * kDegToRad);
        case 19: return std::tan(x * kDegToRad);
        case 20: return std::log(x);
        case 21: return std::log10(x);
        case 22: return through_int32(std::round(x));
        case 23: return std::round(x);
        case 24: return std::trunc(x);
        case 25: return std::exp(x);
        case 26: return std::sqrt(x);
        case 27: return std::fabs(x);
        default: return through_int32(std::floor(x));  // 28
    }
}

}  // namespace

void BLANKS(std::string& text) { std::erase(text, ' '); }

void INIT_FORMULA(InterpreterState& s, std::string& formula,
                  const std::vector<std::string>& var_names, std::string& status) {
    // Must come before the blanks are removed: "a* *b" would otherwise turn into a power, whereas
    // now it keeps two separate "*" and is refused. The caller's formula is changed in place.
    normalise_operators(formula);
    BLANKS(formula);
    RECOG_VARIABLES(s, formula, var_names);
    status = s.formula_status;
}

void RECOG_VARIABLES(InterpreterState& s, const std::string& formula,
                     const std::vector<std::string>& var_names) {
    // Comes first because it frees the old names and resets the status, nlead and in_lead, which
    // TOKENS_ANALYZER relies on but does not reset itself.
    DESTROYFUNC(s);
    store_var_names(s, var_names);
    TOKENS_ANALYZER(s, formula);
}

void TOKENS_ANALYZER(InterpreterState& s, const std::string& formula) {
    const std::vector<std::string> tokens = split_tokens(formula);
    s.ntokens = static_cast<int>(tokens.size());
    s.formula_tokens.allocate("formula_tokens", s.ntokens);
    int opening = 0, closing = 0;
    for (int k = 1; k <= s.ntokens; ++k) {
        s.formula_tokens(k) = tokens[static_cast<std::size_t>(k - 1)];
        opening += s.formula_tokens(k) == "(" ? 1 : 0;
        closing += s.formula_tokens(k) == ")" ? 1 : 0;
    }
    // Compares the counts only; brackets in the wrong order, such as ")a(", are caught by the
    // parser.
    if (opening != closing) {
        fail(s);
        return;
    }
    s.token_pos = 1;
    s.current_token = s.ntokens >= 1 ? s.formula_tokens(1) : std::string();
    s.ncode = 0;
    s.const_pos = 1;
    s.add_ops.clear();
    s.mul_ops.clear();
    // The number of tokens bounds all three arrays, since a token yields at most one code, one
    // constant and one stack entry.
    s.formula_code.allocate("formula_code", s.ntokens);
    s.formula_constants.allocate("formula_constants", s.ntokens);
    s.eval_stack.allocate("eval_stack", s.ntokens);
    ADD_SUB(s);
    // Tokens left after the expression (a^b^c, (t))(, t,) would otherwise be dropped
    // silently and a different formula evaluated.
    if (s.token_pos <= s.ntokens) fail(s);
    if (s.formula_status == "ok" && !code_is_sound(s)) fail(s);
}

void ADD_SUB(InterpreterState& s) {
    MUL_DIV(s);
    // The loop makes equal operators group from the left: a-b-c gives a, b, subtract, c, subtract,
    // that is (a-b)-c.
    while (is_token(s, '+') || is_token(s, '-')) {
        s.add_ops.push_back(s.current_token[0]);
        next_token(s);
        MUL_DIV(s);
        const char op = s.add_ops.back();
        s.add_ops.pop_back();
        emit(s, op == '+' ? kCodeAdd : kCodeSub);
    }
}

void MUL_DIV(InterpreterState& s) {
    UNARY(s);
    while (is_token(s, '*') || is_token(s, '/')) {
        s.mul_ops.push_back(s.current_token[0]);
        next_token(s);
        // Each factor may carry its own sign, so a*-b is accepted.
        UNARY(s);
        const char op = s.mul_ops.back();
        s.mul_ops.pop_back();
        emit(s, op == '*' ? kCodeMul : kCodeDiv);
    }
}

void UNARY(InterpreterState& s) {
    // The sign applies to the whole power, so -a^2 is -(a^2). Only one sign is taken, because POW
    // does not accept another: --a is refused.
    if (is_token(s, '-')) {
        next_token(s);
        POW(s);
        emit(s, kCodeNegate);
    } else if (is_token(s, '+')) {
        s.in_lead = false;
        next_token(s);
        POW(s);
    } else {
        POW(s);
    }
}

void POW(InterpreterState& s) {
    FUNCTIONS(s);
    if (is_token(s, '^')) {
        next_token(s);
        // The exponent is read without a sign, so a^-b is refused and has to be written a^(-b).
        FUNCTIONS(s);
        emit(s, kCodePow);
    }
}

void FUNCTIONS(InterpreterState& s) {
    for (std::size_t f = 0; f < kFunctionNames.size(); ++f) {
        // Function names are tried before the variables, so a variable called "exp" could not be
        // reached.
        if (s.current_token == kFunctionNames[f]) {
            next_token(s);
            BRACKETS(s);
            emit(s, kCodeFirstFunc + static_cast<int>(f));
            return;
        }
    }
    BRACKETS(s);
}

void BRACKETS(InterpreterState& s) {
    if (!is_token(s, '(')) {
        RECOG_VARS(s);
        return;
    }
    next_token(s);
    // Starts again at the loosest level, so a bracket can hold any full expression, with further
    // brackets inside it.
    ADD_SUB(s);
    if (!is_token(s, ')')) {
        fail(s);
        return;
    }
    next_token(s);
    if (is_token(s, '(')) fail(s);  // (a)(b): no implied product
}

void RECOG_VARS(InterpreterState& s) {
    // This is a reference to the current token, not a copy, so next_token must come after the last
    // use of it.
    const std::string& t = s.current_token;
    if (is_blank_text(t) || (t.size() == 1 && is_operator_char(t[0]))) {
        fail(s);
        return;
    }
    for (int k = 1; k <= s.nvars; ++k) {
        // The comparison is exact, and INIT_FORMULA has put the formula in lower case, so the
        // variable names have to be given in lower case.
        if (t == s.formula_var_names(k)) {
            emit(s, kCodeVarBase + k);
            next_token(s);
            return;
        }
    }
    float value = 0.0f;
    if (!read_number(t, value) || s.const_pos > s.ntokens) {
        fail(s);
        return;
    }
    s.formula_constants(s.const_pos) = value;
    emit(s, kCodeConst);
    ++s.const_pos;
    next_token(s);
}

namespace {

// The evaluation of the held code on a stack of the caller's (entry k of the formula's
// stack at stack[k - 1]); `top` and `next_const` end as the stack's top and the next
// constant to push.
float run_code(const InterpreterState& s, std::span<const float> values, std::span<float> stack, int& top,
               int& next_const) {
    // The values must come in the order of the variable names: code kCodeVarBase + k reads
    // values[k - 1].
    if (values.size() < static_cast<std::size_t>(s.nvars))
        throw std::invalid_argument("EVALUATE: fewer values than formula variables");
    if (stack.size() < static_cast<std::size_t>(s.ncode))
        throw std::invalid_argument("EVALUATE: a stack shorter than the formula's code");
    auto at = [&](int k) -> float& { return stack[static_cast<std::size_t>(k - 1)]; };
    top = s.nlead;
    next_const = 1;
    for (int k = 1; k <= s.nlead; ++k) at(k) = values[static_cast<std::size_t>(s.formula_code(k) - kCodeVarBase - 1)];
    for (int i = s.nlead + 1; i <= s.ncode; ++i) {
        const int c = s.formula_code(i);
        if (c > kCodeVarBase) {
            at(++top) = values[static_cast<std::size_t>(c - kCodeVarBase - 1)];
        } else if (c == kCodeConst) {
            at(++top) = s.formula_constants(next_const++);
        } else if (c == kCodeNegate) {
            // Subtracting from zero gives plain 0 for 0, where a sign change would give -0 and
            // turn the sign of a later division by it.
            at(top) = 0.0f - at(top);
        } else if (c <= kCodePow) {
            // The right operand is on top and is popped; the left one lies below it and is
            // overwritten by the result.
            const float b = at(top--);
            float& a = at(top);
            switch (c) {
                case kCodeAdd: a = a + b; break;
                case kCodeSub: a = a - b; break;
                case kCodeMul: a = a * b; break;
                case kCodeDiv: a = a / b; break;
                default: a = std::pow(a, b); break;
            }
        } else {
            at(top) = apply_function(c, at(top));
        }
    }
    return at(top);
}

// The status alone is not enough: after DESTROYFUNC it is "ok" although no code is held.
bool holds_code(const InterpreterState& s) { return s.formula_status == "ok" && s.formula_code.allocated(); }

}  // namespace

float EVALUATE(InterpreterState& s, std::span<const float> values) {
    if (!holds_code(s)) return 0.0f;
    // Writes the stack, stack_top and const_pos of the state, so calls that share one state must
    // not overlap.
    return run_code(s, values, s.eval_stack.flat(), s.stack_top, s.const_pos);
}

float EVALUATE(const InterpreterState& s, std::span<const float> values, std::span<float> stack) {
    if (!holds_code(s)) return 0.0f;
    // Top and constant counter are local and the state is only read, so calls may share one state
    // if each brings its own stack of at least formula_stack_size entries.
    int top = 0;
    int next_const = 1;
    return run_code(s, values, stack, top, next_const);
}

int formula_stack_size(const InterpreterState& s) { return std::max(s.ncode, 1); }

void DESTROYFUNC(InterpreterState& s) {
    s.formula_tokens.deallocate();
    s.add_ops = {};
    s.mul_ops = {};
    s.formula_constants.deallocate();
    s.eval_stack.deallocate();
    s.formula_code.deallocate();
    s.formula_var_names.deallocate();
    s.formula_status = "ok";
    s.in_lead = true;
    s.stack_top = 0;
    s.nlead = 0;
    s.const_pos = 1;
}


}  // namespace vlk
