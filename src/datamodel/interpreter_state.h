// Module data of the formula interpreter: one translated formula at a time.
#pragma once

namespace vlk {

struct InterpreterState {};

}  // namespace vlk
