// The platform layer: console, the sample's log, the clock, files, the environment and
// outside programs. Everything the program sees of the machine goes through one Platform
// object held by the shared state, so tests can capture the console, script its input,
// fake the clock and stand in for an outside program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlk {

struct LocalTime {
    int year = 0, month = 0, day = 0;              // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0;          // 0..23, 0..59, 0..59
    int millisecond = 0;                           // 0..999
};

class Platform {
public:
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    virtual ~Platform();

    // ---- console
    // One line to standard output (a newline is added).
    virtual void console_write(std::string_view line);
    // A prompt: the text without a line end, so the answer is typed after it.
    virtual void console_prompt(std::string_view text);
    // One line from standard input, without its line end; false when the input has ended.
    virtual bool console_read_line(std::string& line);

    // ---- the sample's log: open for one sample at a time
    void open_log(const std::filesystem::path& path);
    void close_log();
    bool log_open() const { return log_.is_open(); }
    void log_write(std::string_view line);
    // A message for the user: to the log first (when one is open), then to the console.
    void message(std::string_view line);

    // ---- clock
    virtual LocalTime now();
    virtual void sleep_ms(int milliseconds);

    // ---- files
    virtual bool file_exists(const std::filesystem::path& path);
    // Removes the file if it is there; true when nothing is left behind.
    virtual bool remove_file(const std::filesystem::path& path);
    // Last-write time in nanoseconds since 1970-01-01 UTC (the system clock's epoch),
    // positive for present dates; nullopt when the file does not exist or its time cannot
    // be obtained. Every value is a valid time: "unknown" is only ever nullopt.
    virtual std::optional<std::int64_t> last_write_time(const std::filesystem::path& path);

    // ---- environment
    virtual std::optional<std::string> getenv(const std::string& name);
    // The same with the variable's name matched without regard to letter case (an exact
    // match first).
    virtual std::optional<std::string> getenv_ignore_case(const std::string& name);

    // ---- outside programs
    // Runs argv[0] (a path to the program file) with the arguments argv[1..] in the
    // given folder (empty: the current one) and waits for it. Never through a shell.
    // Returns the exit status, or -1 when the program could not be started or was ended
    // by a signal.
    virtual int run_program(const std::vector<std::string>& argv,
                            const std::filesystem::path& folder);

private:
    std::ofstream log_;
};

}  // namespace vlk
