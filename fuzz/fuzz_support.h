// What every fuzz target shares: one folder of its own for the whole run (the current
// folder, so that readers that look for their file there find it), writing the input where
// the reader expects its file, and the rule that a RunStop is the right answer to bad input.
//
// A target is written once with VLK_FUZZ_TARGET(name) { ... } and built two ways:
// - with libFuzzer (VLK_LIBFUZZER defined), the body is LLVMFuzzerTestOneInput;
// - otherwise it registers itself with the replay driver, which feeds it every file of a
//   corpus folder in the normal test run.
// Anything but a RunStop escaping the body (another exception, a failed check of
// fuzz_check, a sanitizer report, an index outside its array) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/run_stop.h"

namespace vlk::fuzz {

using TargetFunction = void (*)(std::string_view input);

// The replay driver's list of targets.
bool register_target(const char* name, TargetFunction f);

// The run's own folder, made on the first call and made the current folder; removed when
// the program ends. Every file left there by an earlier input is removed first, so that an
// input's result never depends on the inputs before it.
const std::filesystem::path& fresh_folder();

// Writes a file of the run's folder byte for byte; returns its full path.
std::filesystem::path write_file(const std::string& name, std::string_view bytes);

// Prints the message of a RunStop when VLK_FUZZ_VERBOSE is set (to see how far a seed
// gets).
void note_run_stop(const RunStop& stop);

// Runs a reader: a RunStop is its correct answer to bad input and is swallowed.
template <class F>
void expect_run_stop_or_success(F&& f) {
    try {
        f();
    } catch (const RunStop& stop) {
        note_run_stop(stop);
    }
}

// An invariant of the readers that the input broke: a finding.
[[noreturn]] void finding(const std::string& what);
inline void fuzz_check(bool ok, const std::string& what) {
    if (!ok) finding(what);
}

// Splits off the first byte of the input as a selector (0 for an empty input).
inline unsigned char take_selector(std::string_view& input) {
    if (input.empty()) return 0;
    const auto c = static_cast<unsigned char>(input.front());
    input.remove_prefix(1);
    return c;
}

}  // namespace vlk::fuzz

#ifdef VLK_LIBFUZZER
#define VLK_FUZZ_TARGET(name)                                                         \
    static void vlk_fuzz_body_##name(std::string_view input);                         \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        vlk_fuzz_body_##name(                                                         \
            std::string_view(reinterpret_cast<const char*>(data), size));             \
        return 0;                                                                     \
    }                                                                                 \
    static void vlk_fuzz_body_##name(std::string_view input)
#else
#define VLK_FUZZ_TARGET(name)                                                         \
    static void vlk_fuzz_body_##name(std::string_view input);                         \
    [[maybe_unused]] static const bool vlk_fuzz_registered_##name =                   \
        ::vlk::fuzz::register_target(#name, vlk_fuzz_body_##name);                    \
    static void vlk_fuzz_body_##name(std::string_view input)
#endif
