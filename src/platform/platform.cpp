/*
 * Carries out console, log, clock, file, environment and child-process requests through the
 * standard library and POSIX calls. Console and log lines are flushed as they are written, so they
 * are visible even if the run ends abruptly. File queries take an error code and report failure
 * through their results instead of throwing. The log stream is the only state kept between calls.
 */
#include "platform/platform.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ascii.h"
#include "platform/run_stop.h"

namespace vlk {

Platform::~Platform() = default;

void Platform::console_write(std::string_view line) {
    std::cout << line << '\n' << std::flush;
}

void Platform::console_prompt(std::string_view text) { std::cout << text << std::flush; }

bool Platform::console_read_line(std::string& line) {
    if (!std::getline(std::cin, line)) return false;
    // getline strips only the line feed, so input with CR LF line ends would otherwise keep a
    // trailing carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void Platform::open_log(const std::filesystem::path& path) {
    // Opening a stream that is already open fails, so the previous sample's log is closed first.
    close_log();
    log_.open(path, std::ios::out | std::ios::trunc);
    if (!log_) fatal("Cannot open the log file " + path.string());
}

void Platform::close_log() {
    if (log_.is_open()) log_.close();
}

void Platform::log_write(std::string_view line) {
    if (log_.is_open()) log_ << line << '\n' << std::flush;
}

void Platform::message(std::string_view line) {
    log_write(line);
    console_write(line);
}

LocalTime Platform::now() {
    using namespace std::chrono;
    const auto t = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    LocalTime lt;
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become year 2024, month 1.
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    // Taken from the same clock reading as the seconds, so the two belong together; a count of
    // 1700000000123 ms gives 123.
    lt.millisecond =
        static_cast<int>(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000);
    return lt;
}

void Platform::sleep_ms(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool Platform::file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    // True for regular files only, so a folder of that name gives false.
    return std::filesystem::is_regular_file(path, ec);
}

bool Platform::remove_file(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // Judged by what is left, not by whether remove() deleted something, so a file that was never
    // there gives true.
    return !std::filesystem::exists(path, ec);
}

std::optional<std::int64_t> Platform::last_write_time(const std::filesystem::path& path) {
    using namespace std::chrono;
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    // The file clock counts from its own epoch (2174 in libstdc++, so present dates are
    // negative there); the value handed out counts from 1970 like the system clock. The
    // shift is taken from the clock itself and added with a check, so a file stamped
    // centuries away saturates instead of overflowing.
    static const std::int64_t shift =
        duration_cast<nanoseconds>(file_clock::to_sys(file_clock::time_point{}).time_since_epoch())
            .count();
    const std::int64_t ticks = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    std::int64_t since_1970 = 0;
    // A sum can overflow only when both terms have the same sign, so the sign of ticks tells which
    // limit was passed.
    if (__builtin_add_overflow(ticks, shift, &since_1970)) {
        return ticks > 0 ? std::numeric_limits<std::int64_t>::max()
                         : std::numeric_limits<std::int64_t>::min();
    }
    return since_1970;
}

std::optional<std::string> Platform::getenv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> Platform::getenv_ignore_case(const std::string& name) {
    if (auto exact = getenv(name)) return exact;
    const auto lower = [](std::string s) {
        lower_case(s);
        return s;
    };
    const std::string wanted = lower(name);
    // Entries have the form NAME=value and are split at the first "=", so a value may itself
    // contain "=". With several names differing only in case, the first in the environment's order
    // wins.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos && lower(entry.substr(0, eq)) == wanted)
            return entry.substr(eq + 1);
    }
    return std::nullopt;
}

int Platform::run_program(const std::vector<std::string>& argv,
                          const std::filesystem::path& folder) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers refer to the strings in argv, which outlive the call; execv needs the closing
    // null to find the end of the list.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // Puts our pending output ahead of whatever the program prints.
    std::cout << std::flush;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The child leaves by _exit, so it runs none of the parent's exit handlers and flushes no
        // copied stream buffers.
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handled by this process can interrupt the wait while the child still runs, so
        // EINTR means wait again.
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

}  // namespace vlk
