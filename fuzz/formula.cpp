// The formula interpreter: a formula of depth and ten parameters translated, then
// evaluated at a few depths.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "toolbox/interpreter.h"

namespace vlk::fuzz {
namespace {

void translate_and_evaluate(std::string_view input) {
    InterpreterState v;
    const std::vector<std::string> names = {"t", "a0", "a1", "a2", "a3", "a4",
                                            "a5", "a6", "a7", "a8", "a9"};
    std::string formula(input);
    std::string status;
    expect_run_stop_or_success([&] {
        INIT_FORMULA(v, formula, names, status);
        if (status != "ok") return;
        std::vector<float> values = {0, 1, -2, 0.5f, 3, 1e3f, -1e-3f, 7, 0, 2, 10};
        for (float t : {0.0f, 1.0f, -1.0f, 1e30f, 250.0f}) {
            values[0] = t;
            (void)EVALUATE(v, values);
        }
    });
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(formula) { vlk::fuzz::translate_and_evaluate(input); }
