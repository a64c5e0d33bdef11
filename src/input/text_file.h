// A text input file read line by line into the shared input line, as the geometry,
// structure and settings readers do: each line (at most 132 characters; LF, CR LF or CR
// line ends and a leading UTF-8 byte-order mark dropped) goes into v.input.input_line,
// ready for PARSE. The reader knows its file's name and the number of the last line read,
// so every message can name both.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "datamodel/vlkcom.h"

namespace vlk {

class TextFile {
public:
    // Opens `name` (resolved as input file names are: "\" as folder separator, the
    // lower-case name when the name as written does not exist) for reading only.
    // nullptr when it cannot be opened; nothing is created.
    static std::unique_ptr<TextFile> open(std::string_view name);

    // The next line into v.input.input_line; false at the end of the file. With
    // `skip_comments`, lines whose first character is a backslash are passed over.
    bool read_line(Vlkcom& v, bool skip_comments = false);
    // The next line into `line` without touching the shared input line.
    bool read_line(std::string& line);

    const std::string& name() const { return name_; }
    int line_number() const { return line_number_; }

    // Ends the run with "<message>" followed by " (file <name>, line <n>)".
    [[noreturn]] void fail(std::string_view message) const;
    // "<name>, line <n>" for messages built by the caller.
    std::string where() const;

private:
    TextFile(std::string name, std::ifstream in) : name_(std::move(name)), in_(std::move(in)) {}
    std::string name_;
    std::ifstream in_;
    int line_number_ = 0;
};

}  // namespace vlk
