// Runs the vlk executable in a folder with the given arguments and console input, and
// collects its exit status and console output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Hands a child process its console through two scratch files in the run's folder: input is
// written to one, standard output and error go to the other, which is read back after the child
// ends. Both files are then removed, so runs that overlap in time need separate folders.
extern char** environ;

namespace vlk::testing {

struct RunResult {
    // Stays -1 when the program cannot be started; a run ended by a signal gives -1 too.
    int status = -1;
    std::string output;
    // A final newline adds no empty line: "a\n\nb\n" gives "a", "", "b".
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

// Runs a program of the build (vlk, vlk-xray) in a folder.
inline RunResult run_program(const std::string& program, const std::filesystem::path& folder,
                             const std::vector<std::string>& args, const std::string& console_input = "") {
    const auto in_file = folder / ".console_in";
    const auto out_file = folder / ".console_out";
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // child opens it.
    std::ofstream(in_file) << console_input;

    std::vector<std::string> argv_s{program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    // These pointers refer into argv_s, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Follows the opening of 1, so both streams share one file offset and keep their order of
    // writing.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Comes after the opens, so a relative folder still resolves from the caller's directory
    // there.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    RunResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream out(out_file);
    std::ostringstream text;
    text << out.rdbuf();
    result.output = text.str();
    std::filesystem::remove(in_file);
    std::filesystem::remove(out_file);
    return result;
}

inline RunResult run_vlk(const std::filesystem::path& folder, const std::vector<std::string>& args,
                         const std::string& console_input = "") {
    return run_program(VLK_EXECUTABLE, folder, args, console_input);
}

}  // namespace vlk::testing
