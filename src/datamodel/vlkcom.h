// Vlkcom: the shared state of the program, one object for the whole run, passed by
// reference to every routine that reads or writes it. Its members are the records of the
// data model; the platform layer (console, log, clock, files, outside programs) hangs off
// it so that a test can hand in a fake one.
#pragma once

#include <memory>

#include "datamodel/input_words.h"
#include "datamodel/interpreter_state.h"
#include "datamodel/run_constants.h"
#include "platform/platform.h"

namespace vlk {

struct Vlkcom {
    Vlkcom() : platform(std::make_unique<Platform>()) {}
    explicit Vlkcom(std::unique_ptr<Platform> p) : platform(std::move(p)) {}

    std::unique_ptr<Platform> platform;

    RunConstants run_constants;
    InputWords input;
    InterpreterState interpreter;

    // Current position: sample of the batch, spectrum (geometry) of the sample.
    int isample = 0;
    int iong = 0;
};

}  // namespace vlk
