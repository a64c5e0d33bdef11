// The formula interpreter: a concentration profile written as a formula of depth t and
// parameters a0 .. a9 is translated once into a postfix code and then evaluated, in single
// precision, as often as the depth grid and the fit need it.
//
// Syntax: + - * / ^ (or **), brackets, numbers (2, 2., .5, 1e-3, 1.5d2), the variable
// names handed to INIT_FORMULA, and the functions sin cos tan asin acos atan sinh cosh
// tanh sind cosd tand log log10 nint anint aint exp sqrt abs floor, each applied to a
// bracketed argument. Letters are case-blind and blanks are ignored. A power is not
// chained (a^b^c is refused) and its exponent is a number, a variable, a function or a
// bracket (2^(-1), not 2^-1). A sign may follow an operator but not another sign.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "toolbox/interpreter_state.h"

namespace vlk {

// Translates `formula` with the variables `var_names` (variable k is var_names[k-1]; names
// are compared in lower case, trailing blanks ignored). Any formula held before is
// released first. `formula` is rewritten in its normalised form: lower case, "**" turned
// to "^", every blank removed. `status` receives "ok" or "error"; a formula is "ok" only
// when every one of its tokens was translated into a complete expression.
void INIT_FORMULA(InterpreterState& s, std::string& formula, const std::vector<std::string>& var_names,
                  std::string& status);

// Removes every blank (not tabs) from `text`.
void BLANKS(std::string& text);

// INIT_FORMULA without the normalisation of the text; the status is left in
// s.formula_status.
void RECOG_VARIABLES(InterpreterState& s, const std::string& formula,
                     const std::vector<std::string>& var_names);

// Cuts a normalised formula into tokens and translates them with the variable names
// already stored in `s`. Sets s.formula_status to "error" on failure.
void TOKENS_ANALYZER(InterpreterState& s, const std::string& formula);

// The parser, one routine per level of the grammar, working on s.current_token:
//   ADD_SUB   expression = term { (+|-) term }
//   MUL_DIV   term       = signed { (*|/) signed }
//   UNARY     signed     = [+|-] power
//   POW       power      = primary [ ^ primary ]
//   FUNCTIONS primary    = function-name bracket | bracket
//   BRACKETS  bracket    = ( expression ) | operand
//   RECOG_VARS operand   = variable | number
void ADD_SUB(InterpreterState& s);
void MUL_DIV(InterpreterState& s);
void UNARY(InterpreterState& s);
void POW(InterpreterState& s);
void FUNCTIONS(InterpreterState& s);
void BRACKETS(InterpreterState& s);
void RECOG_VARS(InterpreterState& s);

// Value of the held formula for the variable values (values[k-1] is variable k). Returns 0
// without touching the stack when no formula is held or its translation failed. Throws
// std::invalid_argument when `values` has fewer entries than the formula has variables.
// Allocates nothing.
float EVALUATE(InterpreterState& s, std::span<const float> values);
// The same on a stack of the caller's, of at least formula_stack_size(s) entries, leaving
// the interpreter as it is (several evaluations may run at once on one translated formula).
// Throws std::invalid_argument when the stack is too short.
float EVALUATE(const InterpreterState& s, std::span<const float> values, std::span<float> stack);
int formula_stack_size(const InterpreterState& s);

// Releases the held formula (if any) and makes the interpreter ready for a new one.
void DESTROYFUNC(InterpreterState& s);

}  // namespace vlk
