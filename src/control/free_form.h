// Free-form (list-directed) input: the way control and settings files are read.
//
// One call of read() reads one record: values separated by blanks or commas, starting on
// a new line; when the line holds fewer values than asked, the record continues on the
// next line; what is left of the last line used is dropped (so text after the values is
// a comment). Numbers may be written 2, 2., .5, 1e-3, 1.5d2, 2.5D+2; "n*v" repeats v n
// times, "n*" skips n values; an empty value between two commas leaves its variable
// unchanged; "/" ends the record and leaves the remaining variables unchanged.
// Logical values are T/F or .true./.false. (any case); a text value is a word or a
// quoted string.
//
// A value that cannot be read, or an end of file inside a record, ends the run with a
// message naming the file and the line.
#pragma once

#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vlk {

class FreeFormReader {
public:
    // Reads from a stream that the caller keeps alive; `file_name` is used in messages.
    FreeFormReader(std::string file_name, std::istream& in);
    // Opens a file for reading only; nullptr when it cannot be opened.
    static std::unique_ptr<FreeFormReader> open(const std::filesystem::path& path);
    // Reads from a text held in memory (tests, and text already read).
    static std::unique_ptr<FreeFormReader> from_text(std::string file_name, std::string text);

    ~FreeFormReader();
    FreeFormReader(const FreeFormReader&) = delete;
    FreeFormReader& operator=(const FreeFormReader&) = delete;

    // One record into the variables (int, float, double, bool, std::string).
    template <class... T>
    void read(T&... values) {
        std::vector<Target> targets{Target(&values)...};
        read_record(targets, /*eof_ok=*/false);
    }
    // The same, but an end of file before the first value returns false instead of
    // ending the run.
    template <class... T>
    bool read_or_eof(T&... values) {
        std::vector<Target> targets{Target(&values)...};
        return read_record(targets, /*eof_ok=*/true);
    }
    // A whole line as it stands (without its line end); false at end of file.
    bool read_line(std::string& line);

    const std::string& file_name() const { return file_name_; }
    // Number of the last line read (1 for the first line).
    int line_number() const { return line_number_; }

private:
    using Target = std::variant<int*, float*, double*, bool*, std::string*>;
    bool read_record(std::vector<Target>& targets, bool eof_ok);

    std::unique_ptr<std::istream> owned_;
    std::istream* in_;
    std::string file_name_;
    int line_number_ = 0;
};

}  // namespace vlk
