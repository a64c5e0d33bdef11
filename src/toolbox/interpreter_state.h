// Module data of the formula interpreter: one translated formula at a time.
//
// A formula text is cut into tokens, translated once into a postfix code, and the code is
// evaluated for given values of the variables as often as needed. All lists count from 1.
#pragma once

#include <string>
#include <vector>

#include "toolbox/farray.h"

namespace vlk {

// Codes of formula_code.
inline constexpr int kCodeConst = 1;     // push the next constant
inline constexpr int kCodeNegate = 2;    // x -> -x
inline constexpr int kCodeAdd = 3;       // a, b -> a + b
inline constexpr int kCodeSub = 4;       // a, b -> a - b
inline constexpr int kCodeMul = 5;       // a, b -> a * b
inline constexpr int kCodeDiv = 6;       // a, b -> a / b
inline constexpr int kCodePow = 7;       // a, b -> a ** b
inline constexpr int kCodeFirstFunc = 8;  // 8 .. 28: functions of the top entry
inline constexpr int kCodeLastFunc = 28;
inline constexpr int kCodeVarBase = 28;  // 28 + k: push variable k

struct InterpreterState {
    // "ok" or "error"; any failed step of a translation sets "error", and only a release
    // of the formula sets it back to "ok".
    std::string formula_status = "ok";

    FArray<std::string, 1> formula_var_names;  // (1:nvars), variable k has code 28 + k
    int nvars = 0;

    FArray<std::string, 1> formula_tokens;  // (1:ntokens)
    int ntokens = 0;
    std::string current_token;  // token being translated; empty past the last token
    int token_pos = 0;          // its index; ntokens + 1 once every token is read

    FArray<int, 1> formula_code;  // (1:ntokens), the postfix code; ncode entries used
    int ncode = 0;
    FArray<float, 1> formula_constants;  // (1:ntokens), the numbers in order of appearance
    int const_pos = 1;  // translation: next free entry; evaluation: next one to push

    std::vector<char> add_ops;  // pending '+' / '-'
    std::vector<char> mul_ops;  // pending '*' / '/'

    int nlead = 0;        // the first nlead codes are variable pushes
    bool in_lead = true;  // still counting leading variable pushes

    FArray<float, 1> eval_stack;  // (1:ntokens)
    int stack_top = 0;
};

}  // namespace vlk
