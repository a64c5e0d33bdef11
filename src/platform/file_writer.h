// Whole files written behind the caller's back by one thread of their own, in the order they
// were handed over, each through replace_file (a temporary name renamed when complete). A
// long computation that writes its progress files now and then (the annealing writes its
// result files at the end of every temperature) hands their texts over and goes on; on a
// slow file system the writes cost it nothing more than composing their texts.
//
// The files come out exactly as the same writes made one after the other by the caller:
// the same texts, and of two texts for one file the later one last. A write that fails ends
// nothing in the writer's thread: the failure (the RunStop of replace_file, with its
// message) is kept and handed to the caller at its next hand-over or at finish(), and the
// files handed over after it are not written.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace vlk {

class FileWriter {
public:
    FileWriter();
    // Writes what is still waiting (as the caller would have before whatever ends its
    // work), drops what fails then, and ends the thread.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Hands over the whole text of the file `path`; `failure` opens the message of a write
    // that fails (the path follows it). Rethrows the failure of an earlier write first.
    void write(std::filesystem::path path, std::string failure, std::string text);

    // Waits until every file handed over is written; rethrows the failure of one that was
    // not (once: the writer is empty and usable afterwards).
    void finish();

private:
    struct File {
        std::filesystem::path path;
        std::string failure;
        std::string text;
    };
    void serve();
    void rethrow_failure();  // with mutex_ held

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<File> waiting_;
    bool writing_ = false;  // the thread holds a file taken from waiting_
    bool stopping_ = false;
    std::exception_ptr failure_;  // not yet handed to the caller
    bool dropping_ = false;       // a write failed: the files after it are dropped until finish()
    std::thread thread_;
};

}  // namespace vlk
