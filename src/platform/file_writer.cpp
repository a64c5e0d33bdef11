/*
 * Callers queue file texts and a single thread takes them from the front and passes them to
 * replace_file with the mutex released. One condition variable serves both directions: it wakes
 * the thread for work or stopping, and finish() when a file is done. An exception caught in the
 * thread waits in failure_ until a caller's next write() or finish() rethrows it.
 */
#include "platform/file_writer.h"

#include <utility>

#include "platform/replace_file.h"

namespace vlk {

// thread_ is the last member declared, so the mutex, queue and flags that serve() uses exist
// before it starts.
FileWriter::FileWriter() : thread_([this] { serve(); }) {}

FileWriter::~FileWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FileWriter::rethrow_failure() {
    if (!failure_) return;
    std::exception_ptr failure = std::exchange(failure_, nullptr);
    std::rethrow_exception(failure);
}

void FileWriter::write(std::filesystem::path path, std::string failure, std::string text) {
    {
        const std::lock_guard lock(mutex_);
        rethrow_failure();
        waiting_.push_back(File{std::move(path), std::move(failure), std::move(text)});
    }
    changed_.notify_all();
}

void FileWriter::finish() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: serve() removes a file before writing it, and writing_ covers
    // that gap.
    changed_.wait(lock, [&] { return waiting_.empty() && !writing_; });
    // Cleared before the rethrow, which would leave the function with dropping still on.
    dropping_ = false;
    rethrow_failure();
}

void FileWriter::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;  // stopping, and everything written
        File file = std::move(waiting_.front());
        waiting_.pop_front();
        // After a failure the later files are dropped: the caller that wrote them one by one
        // would have stopped at the failed one.
        if (dropping_) {
            changed_.notify_all();
            continue;
        }
        writing_ = true;
        lock.unlock();
        std::exception_ptr failed;
        try {
            replace_file(file.path, file.failure,
                         [&](std::ostream& out) { out.write(file.text.data(), static_cast<std::streamsize>(file.text.size())); });
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        writing_ = false;
        if (failed) {
            failure_ = failed;
            dropping_ = true;
        }
        changed_.notify_all();
    }
}

}  // namespace vlk
