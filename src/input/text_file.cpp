/*
 * Hands out a text file's lines, either raw or through the shared input line. Both ways go through
 * the raw read_line, the one place that counts lines, so messages name the right line even after
 * skipped comments.
 */
#include "input/text_file.h"

#include "toolbox/input_words.h"
#include "toolbox/text_lines.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

std::unique_ptr<TextFile> TextFile::open(std::string_view name) {
    const std::filesystem::path path = resolve_input_file(name);
    std::error_code ec;
    // Opening a directory as a stream can succeed on some systems; the error code keeps this test
    // from throwing.
    if (std::filesystem::is_directory(path, ec)) return nullptr;
    std::ifstream in(path);
    if (!in) return nullptr;
    return std::unique_ptr<TextFile>(new TextFile(std::string(name), std::move(in)));
}

bool TextFile::read_line(std::string& line) {
    if (!read_text_line(in_, line, line_number_ == 0)) return false;
    ++line_number_;
    return true;
}

bool TextFile::read_line(Vlkcom& v, bool skip_comments) {
    std::string line;
    do {
        if (!read_line(line)) return false;
    } while (skip_comments && !line.empty() && line.front() == '\\');
    // Characters past kLineLength are dropped without a message.
    if (line.size() > static_cast<std::size_t>(kLineLength)) line.resize(kLineLength);
    v.input.input_line = std::move(line);
    return true;
}

std::string TextFile::where() const { return name_ + ", line " + std::to_string(line_number_); }

void TextFile::fail(std::string_view message) const {
    fatal(std::string(message) + " (file " + where() + ")");
}

}  // namespace vlk
