#include "toolbox/free_form.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "toolbox/number_text.h"
#include "toolbox/text_lines.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

// A record that cannot be read; read_record turns it into RunStop or into `false`.
struct ReadFailure {
    std::string what;
    int line = 0;
    bool end_of_file = false;
};

constexpr const char* kEofMessage = "end of file while reading a value";

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_quote(char c) { return c == '\'' || c == '"'; }

std::string quoted(const std::string& s) { return '"' + s + '"'; }

// A real of whole value as an integer ("1e4" is 10000); one with a fraction is not an integer.
number_text::Status whole_real(std::string_view text, int& out) {
    using number_text::Status;
    double x = 0;
    const Status s = number_text::parse_real(text, 0, x);
    if (s != Status::ok) return s;
    if (x != std::trunc(x)) return Status::not_a_number;
    if (x < static_cast<double>(std::numeric_limits<int>::min()) ||
        x > static_cast<double>(std::numeric_limits<int>::max()))
        return Status::out_of_range;
    out = static_cast<int>(x);
    return Status::ok;
}

}  // namespace

struct FreeFormReader::Token {
    enum class Kind { value, null, slash, end_of_file };
    Kind kind = Kind::value;
    std::string text;     // the value, quotes removed
    bool quoted = false;  // written between quotes
    int repeat = 1;
    int line = 0;
    std::size_t start = 0;  // where the value's text begins on its line

    static Token of(Kind kind) {
        Token t;
        t.kind = kind;
        return t;
    }
};

FreeFormReader::FreeFormReader(std::string file_name, std::istream& in)
    : in_(&in), file_name_(std::move(file_name)) {}

FreeFormReader::~FreeFormReader() = default;

std::unique_ptr<FreeFormReader> FreeFormReader::open(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return nullptr;
    auto file = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
    if (!file->is_open()) return nullptr;
    auto reader = std::make_unique<FreeFormReader>(path.string(), *file);
    reader->owned_ = std::move(file);
    return reader;
}

std::unique_ptr<FreeFormReader> FreeFormReader::from_text(std::string file_name, std::string text) {
    auto stream = std::make_unique<std::istringstream>(std::move(text));
    auto reader = std::make_unique<FreeFormReader>(std::move(file_name), *stream);
    reader->owned_ = std::move(stream);
    return reader;
}

bool FreeFormReader::read_line(std::string& line) {
    if (!next_line()) return false;
    line = line_;
    pos_ = line_.size();
    return true;
}

bool FreeFormReader::next_line() {
    pos_ = 0;
    if (!read_text_line(*in_, line_, line_number_ == 0)) return false;
    ++line_number_;
    return true;
}

void FreeFormReader::fail(const std::string& what, int line) const {
    throw ReadFailure{what, line, what == kEofMessage};
}

std::string FreeFormReader::failure_message() const {
    return "Error reading " + file_name_ + ", line " + std::to_string(failure_line_) + ": " +
           failure_reason_;
}

FreeFormReader::Outcome FreeFormReader::read_list_outcome(std::vector<Target>& targets) {
    bool started = false;
    try {
        read_values(targets, started);
        return Outcome::ok;
    } catch (const ReadFailure& failure) {
        failure_reason_ = failure.what;
        failure_line_ = failure.line;
        return failure.end_of_file ? Outcome::end_of_file : Outcome::bad_value;
    }
}

bool FreeFormReader::read_record(std::vector<Target>& targets, Mode mode) {
    bool started = false;
    try {
        read_values(targets, started);
        return true;
    } catch (const ReadFailure& failure) {
        if (mode == Mode::soft || (mode == Mode::eof_ok && !started)) return false;
        failure_reason_ = failure.what;
        failure_line_ = failure.line;
        fatal(failure_message());
    }
}

// A number such as "1,98" (digits, a comma and digits, no blank between) is two values to
// list-directed input. Where the record takes both, it is a list ("2000,10" for two
// values); where the record ends on that line with values left unread, or ends between
// the two halves, the comma was a decimal comma, and the record is refused rather than
// read as a different number.
//
// A number written with thousands separators is two or more values as well. With a decimal
// point ("1,234.5", "100,000.0") it is refused whatever the record takes: no list is
// written so, and the record would read its first group as a value and the rest as the
// next one. Groups alone ("1,234,567") are refused as the decimal comma is, where the
// record does not take every value they make; a record that does reads a list of numbers
// of three digits ("201,450,451,701"). Either refusal ends the run in every kind of read,
// also in those that end a table quietly at a record that cannot be read; for a reader that
// reads quietly (read_quietly) such a word is a value that does not read, like any other.
struct FreeFormReader::CommaWord {
    std::string word;
    int line = 0;
};

// Reads the record; `started` is set once the record holds anything at all (so that an end
// of file before it is an end of file between records).
void FreeFormReader::read_values(std::vector<Target>& targets, bool& started) {
    record_line_ = 0;
    record_word_.clear();
    record_first_line_values_ = 0;
    if (!next_line()) fail(kEofMessage, line_number_ + 1);
    if (targets.empty()) started = true;
    bool need_separator = false;
    std::size_t k = 0;
    CommaWord comma, thousands;
    while (k < targets.size()) {
        Token t = next_token(need_separator);
        if (t.kind == Token::Kind::end_of_file) fail(kEofMessage, line_number_ + 1);
        started = true;
        if (t.kind == Token::Kind::slash) return;
        if (t.kind == Token::Kind::value && record_line_ == 0) {
            record_line_ = t.line;
            record_word_ = t.text;
        }
        for (int r = 0; r < t.repeat && k < targets.size(); ++r, ++k) {
            if (t.kind == Token::Kind::value) store(t, targets[k]);
        }
        if (line_number_ == record_line_) record_first_line_values_ = static_cast<int>(k);
        const Target& last = targets[k - 1];
        const bool number = !std::holds_alternative<std::string*>(last) && !std::holds_alternative<bool*>(last);
        if (t.kind == Token::Kind::value && !t.quoted && number && pos_ < line_.size() && line_[pos_] == ',') {
            note_thousands_separator(t, thousands);
            note_decimal_comma(t, comma);
        }
    }
    if (thousands.line == line_number_ && values_follow()) refuse_thousands_separator(thousands);
    if (comma.line == line_number_ && values_follow()) {
        fail(number_text::decimal_comma_reason(comma.word), comma.line);
    }
}

// At a value followed by a comma.
void FreeFormReader::note_decimal_comma(const Token& t, CommaWord& comma) const {
    std::size_t end = t.start;
    while (end < line_.size() && !is_blank(line_[end])) ++end;
    const std::string_view word = std::string_view(line_).substr(t.start, end - t.start);
    if (!number_text::decimal_comma(word)) return;
    comma.word = std::string(word);
    comma.line = t.line;
}

// At a value followed by a comma: the word it stands in, from blank to blank and without
// the commas at its ends (a list may be written "1, 2"), is looked at.
void FreeFormReader::note_thousands_separator(const Token& t, CommaWord& thousands) const {
    std::size_t start = t.start;
    while (start > 0 && !is_blank(line_[start - 1])) --start;
    std::size_t end = pos_;
    while (end < line_.size() && !is_blank(line_[end])) ++end;
    std::string_view word = std::string_view(line_).substr(start, end - start);
    while (!word.empty() && word.front() == ',') word.remove_prefix(1);
    while (!word.empty() && word.back() == ',') word.remove_suffix(1);
    if (!number_text::thousands_separator(word)) return;
    thousands.word = std::string(word);
    thousands.line = t.line;
    if (word.find('.') != std::string_view::npos) refuse_thousands_separator(thousands);
}

void FreeFormReader::refuse_thousands_separator(const CommaWord& thousands) const {
    if (quiet_) fail(number_text::thousands_separator_reason(thousands.word), thousands.line);
    fatal("Error reading " + file_name_ + ", line " + std::to_string(thousands.line) + ": " +
          number_text::thousands_separator_reason(thousands.word));
}

// The rest of the current line after the record's last value and its separator (blanks
// and at most one comma).
std::string_view FreeFormReader::after_record_separator() const {
    std::string_view rest = rest_of_line();
    auto skip_blanks = [&rest] {
        while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    };
    skip_blanks();
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
    skip_blanks();
    return rest;
}

// Whether the rest of the current line, after the record's last value and its separator,
// begins with a number: values of the line that the record leaves unread.
bool FreeFormReader::values_follow() const {
    const std::string_view rest = after_record_separator();
    if (rest.empty()) return false;
    const char c = rest.front();
    const bool sign = (c == '+' || c == '-' || c == '.') && rest.size() > 1 && is_digit(rest[1]);
    return is_digit(c) || sign;
}

std::string_view FreeFormReader::number_after_record() const {
    const std::string_view rest = after_record_separator();
    const std::string_view word = rest.substr(0, std::min(rest.find_first_of(" \t,/"), rest.size()));
    float x = 0.0f;
    if (word.empty() || number_text::parse_real(word, 0, x) == number_text::Status::not_a_number) return {};
    return word;
}

void FreeFormReader::refuse_comma_number() const {
    const std::string_view word = number_text::comma_number_word(line_);
    if (word.empty()) return;
    fatal("Error reading " + file_name_ + ", line " + std::to_string(line_number_) + ": " +
          number_text::comma_number_reason(word));
}

// Skips blanks, tabs and line ends; false at the end of the file.
bool FreeFormReader::skip_blanks() {
    for (;;) {
        while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
        if (pos_ < line_.size()) return true;
        if (!next_line()) return false;
    }
}

// The next value of the record. A comma after a value is its separator; a comma where a
// value should start makes a null value.
FreeFormReader::Token FreeFormReader::next_token(bool& need_separator) {
    Token end = Token::of(Token::Kind::end_of_file);
    if (!skip_blanks()) return end;
    if (need_separator && line_[pos_] == ',') {
        ++pos_;
        if (!skip_blanks()) return end;
    }
    need_separator = true;
    char c = line_[pos_];
    if (c == '/') return Token::of(Token::Kind::slash);
    if (c == ',') return Token::of(Token::Kind::null);
    return scan_value();
}

// A value at pos_, with its repeat count "n*" if it has one.
FreeFormReader::Token FreeFormReader::scan_value() {
    Token t;
    t.line = line_number_;
    std::size_t d = pos_;
    while (d < line_.size() && is_digit(line_[d])) ++d;
    if (d > pos_ && d < line_.size() && line_[d] == '*') {
        std::string count = line_.substr(pos_, d - pos_);
        pos_ = d + 1;
        if (number_text::parse_int(count, t.repeat) != number_text::Status::ok || t.repeat < 1) {
            fail(quoted(count + "*") + " is not a valid repeat count", t.line);
        }
        if (pos_ >= line_.size() || ends_value(line_[pos_])) {
            t.kind = Token::Kind::null;
            return t;
        }
    }
    if (is_quote(line_[pos_])) {
        t.quoted = true;
        t.text = scan_quoted();
        return t;
    }
    t.start = pos_;
    while (pos_ < line_.size() && !ends_value(line_[pos_])) ++pos_;
    t.text = line_.substr(t.start, pos_ - t.start);
    return t;
}

// A string between quotes at pos_; a doubled quote stands for one, and a string left open
// at the end of a line goes on with the next line.
std::string FreeFormReader::scan_quoted() {
    char q = line_[pos_++];
    std::string out;
    for (;;) {
        if (pos_ >= line_.size()) {
            if (!next_line()) fail(kEofMessage, line_number_ + 1);
            continue;
        }
        char c = line_[pos_++];
        if (c == q) {
            if (pos_ >= line_.size() || line_[pos_] != q) return out;
            ++pos_;
        }
        out += c;
    }
}

void FreeFormReader::store(const Token& t, Target target) const {
    using number_text::Status;
    // The word as the messages show it, made only when one is given.
    auto shown = [&t] { return t.quoted ? quoted("'" + t.text + "'") : quoted(t.text); };
    auto check = [&](Status s, const char* kind) {
        if (s == Status::out_of_range) fail(shown() + " is out of range", t.line);
        if (s != Status::ok) fail(shown() + " is not " + kind, t.line);
    };
    if (auto* p = std::get_if<std::string*>(&target)) {
        **p = t.text;
    } else if (auto* i = std::get_if<int*>(&target)) {
        Status s = t.quoted ? Status::not_a_number : number_text::parse_int(t.text, **i);
        if (s == Status::not_a_number && whole_reals_ && !t.quoted) s = whole_real(t.text, **i);
        check(s, "an integer");
    } else if (auto* f = std::get_if<float*>(&target)) {
        check(t.quoted ? Status::not_a_number : number_text::parse_real(t.text, 0, **f), "a number");
    } else if (auto* g = std::get_if<double*>(&target)) {
        check(t.quoted ? Status::not_a_number : number_text::parse_real(t.text, 0, **g), "a number");
    } else if (auto* b = std::get_if<bool*>(&target)) {
        std::size_t k = !t.text.empty() && t.text[0] == '.' ? 1 : 0;
        char c = k < t.text.size() && !t.quoted ? t.text[k] : ' ';
        if (c != 't' && c != 'T' && c != 'f' && c != 'F') fail(shown() + " is not a logical value (T or F)", t.line);
        **b = c == 't' || c == 'T';
    }
}

}  // namespace vlk
