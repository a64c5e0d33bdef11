// A platform for tests: the console goes to a string, console input comes from a script
// of lines, the clock is fixed and sleeping takes no time.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vlk::testing {

class FakePlatform : public Platform {
public:
    std::string console;               // everything written, one line per '\n'
    std::deque<std::string> input;     // lines that console_read_line hands out
    LocalTime clock{2026, 12, 12, 0, 0, 0, 0};
    int slept_ms = 0;

    void console_write(std::string_view line) override {
        console.append(line);
        console.push_back('\n');
    }
    void console_prompt(std::string_view text) override { console.append(text); }
    bool console_read_line(std::string& line) override {
        if (input.empty()) return false;
        line = input.front();
        input.pop_front();
        return true;
    }
    LocalTime now() override { return clock; }
    void sleep_ms(int ms) override { slept_ms += ms; }

    std::vector<std::string> console_lines() const {
        std::vector<std::string> lines;
        std::string cur;
        for (char c : console) {
            if (c == '\n') {
                lines.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        if (!cur.empty()) lines.push_back(cur);
        return lines;
    }
};

}  // namespace vlk::testing
