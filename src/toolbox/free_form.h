// Free-form (list-directed) input: the way control and settings files are read.
//
// One call of read() reads one record: values separated by blanks, tabs or commas, starting
// on a new line; when the line holds fewer values than asked, the record continues on the
// next line; what is left of the last line used is dropped (so text after the values is
// a comment). Numbers may be written 2, 2., .5, 1e-3, 1.5d2, 2.5D+2; "n*v" repeats v n
// times, "n*" skips n values; an empty value between two commas (or a comma opening the
// record) leaves its variable unchanged; "/" ends the record and leaves the remaining
// variables unchanged. An integer variable refuses a real such as 2.5. Logical values are
// T/F or .true./.false. (any case: the first letter after an optional point decides). A text
// value is a word (up to a blank, comma or "/") or a string quoted with ' or " (a doubled
// quote stands for one). Lines may end with LF, CR LF or CR; a UTF-8 byte-order mark
// before the first line is dropped.
//
// A decimal comma: a word such as 1,98 or -0,5 (digits, a comma and digits, no blank
// between) is two values to this reader. When the record takes both, that is a list
// (2000,10 read into two variables); when the record ends between them (one number
// expected) or ends on that line with further values of the line unread (1,98 10 read
// into two variables), the record is refused as a value that cannot be read:
//     Error reading x.geo, line 9: "1,98": a decimal comma? The comma splits it into two
//     values here; write the decimal sign as a point (1.98)
//
// Thousands separators: a word such as 1,234.5 or 100,000.0 (a decimal point after groups of
// three digits) is refused in every record that reads it as numbers; one such as 1,234,567
// (number_text::thousands_separator) is refused where the decimal comma would be, and read
// as a list where the record takes every value it makes. These refusals end the run in
// try_read() and read_outcome() too:
//     Error reading vlk.tcn, line 16: "100,000.0": a thousands separator? The comma splits
//     it into two values here; write the number without separators (100000.0), or values
//     of a list with a blank after each comma (100, 000.0)
//
// A value that cannot be read, or an end of file inside a record, ends the run (RunStop)
// with a message naming the file and the line:
//     Error reading vlk.tcn, line 3: "abc" is not a number
//     Error reading vlk.tcn, line 7: end of file while reading a value
// (for an end of file, the line named is the one after the last line of the file).
// Values that were read before the failure are already stored.
#pragma once

#include <algorithm>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vlk {

class FreeFormReader {
public:
    // Reads from a stream that the caller keeps alive; `file_name` is used in messages.
    FreeFormReader(std::string file_name, std::istream& in);
    // Opens a file for reading only (never creates it); nullptr when it cannot be opened
    // or is a folder.
    static std::unique_ptr<FreeFormReader> open(const std::filesystem::path& path);
    // Reads from a text held in memory (tests, and text already read).
    static std::unique_ptr<FreeFormReader> from_text(std::string file_name, std::string text);

    ~FreeFormReader();
    FreeFormReader(const FreeFormReader&) = delete;
    FreeFormReader& operator=(const FreeFormReader&) = delete;

    // One record into the variables (int, float, double, bool, std::string). With no
    // variables, one line is skipped.
    template <class... T>
    void read(T&... values) {
        std::vector<Target> targets{Target(&values)...};
        read_record(targets, Mode::strict);
    }
    // The same, but an end of file before the first value returns false instead of
    // ending the run.
    template <class... T>
    bool read_or_eof(T&... values) {
        std::vector<Target> targets{Target(&values)...};
        return read_record(targets, Mode::eof_ok);
    }
    // The same, but any failure (end of file, a value that cannot be read) returns false
    // instead of ending the run: for files read "until a record cannot be read". The
    // lines the failed record used are consumed.
    template <class... T>
    bool try_read(T&... values) {
        std::vector<Target> targets{Target(&values)...};
        return read_record(targets, Mode::soft);
    }
    // Variables of a record whose number is known only at run time.
    using Target = std::variant<int*, float*, double*, bool*, std::string*>;
    // read() and try_read() for such a record.
    void read_list(std::vector<Target>& targets) { read_record(targets, Mode::strict); }
    bool try_read_list(std::vector<Target>& targets) { return read_record(targets, Mode::soft); }

    // try_read() that tells why a record could not be read: the file ended (before or
    // inside the record), or a value is not of its variable's type. After a failure,
    // failure_reason() says what was wrong ("\"abc\" is not a number"), failure_line()
    // names the line, and failure_message() is the message read() would have stopped
    // the run with.
    enum class Outcome { ok, end_of_file, bad_value };
    template <class... T>
    Outcome read_outcome(T&... values) {
        std::vector<Target> targets{Target(&values)...};
        return read_list_outcome(targets);
    }
    Outcome read_list_outcome(std::vector<Target>& targets);
    const std::string& failure_reason() const { return failure_reason_; }
    int failure_line() const { return failure_line_; }
    std::string failure_message() const;

    // A whole line as it stands (without its line end); false at end of file.
    bool read_line(std::string& line);

    // The record read last (or that failed): the line of its first value and that value
    // as written; 0 and "" when it held no value (the file ended before it).
    int record_line() const { return record_line_; }
    const std::string& record_word() const { return record_word_; }
    // The last line read, whole, and the part of it that the last record left unread.
    const std::string& line_text() const { return line_; }
    std::string_view rest_of_line() const { return std::string_view(line_).substr(std::min(pos_, line_.size())); }
    // The number that follows the last record on its line (after blanks and a comma), as
    // written; "" when text, or nothing, follows.
    std::string_view number_after_record() const;
    // The values the last record took from the line it began on (record_line()).
    int record_first_line_values() const { return record_first_line_values_; }
    // The last record began on one line, went on into a later one and left a number of that
    // line unread: a record one value short of its line that took the first number of the
    // next line as its last value, and so dropped a row (the rest of that line). A record
    // wrapped over whole lines, every number of its last line taken, is not split.
    bool record_split() const {
        return record_line_ > 0 && record_line_ != line_number_ && !number_after_record().empty();
    }

    const std::string& file_name() const { return file_name_; }
    // Number of the last line read (1 for the first line).
    int line_number() const { return line_number_; }

    // Ends the run when the last line read holds a number written with a decimal comma or
    // with thousands separators (number_text::comma_number_word), naming the file, the line
    // and the word. For files of records of a fixed count of numbers, or whose records leave
    // the rest of a line unread (a point of a cross-section table followed by its
    // uncertainty): "5,88235, 0.0" would read as 5 and "1,234,567" as 1, unnoticed.
    void refuse_comma_number() const;

    // For readers that answer bad text with a code of their own, never by ending the run: a
    // cache the program wrote for itself (damaged, it is a miss and is computed again), or a
    // data file whose reader says what is wrong with it. Any word such a reader cannot read
    // makes the read fail, and try_read() and read_outcome() report it as they report any
    // other value that does not read, a number with thousands separators included.
    void read_quietly() { quiet_ = true; }

    // An integer variable also takes a number of whole value written as a real: "1e4" is
    // 10000, "2.0E3" and "1.5d2" are 2000 and 150. One with a fraction ("2.5") is still not an
    // integer, and one beyond the range of an integer ("1e10") is out of range. For files whose
    // integers are counts and sizes that a user may write as a power of ten.
    void read_whole_reals_as_integers() { whole_reals_ = true; }

private:
    enum class Mode { strict, eof_ok, soft };
    struct Token;
    struct CommaWord;

    bool read_record(std::vector<Target>& targets, Mode mode);
    void read_values(std::vector<Target>& targets, bool& started);
    bool next_line();
    bool skip_blanks();
    Token next_token(bool& need_separator);
    Token scan_value();
    std::string scan_quoted();
    void store(const Token& token, Target target) const;
    void note_decimal_comma(const Token& token, CommaWord& comma) const;
    void note_thousands_separator(const Token& token, CommaWord& thousands) const;
    [[noreturn]] void refuse_thousands_separator(const CommaWord& thousands) const;
    std::string_view after_record_separator() const;
    bool values_follow() const;
    [[noreturn]] void fail(const std::string& what, int line) const;

    std::unique_ptr<std::istream> owned_;
    std::istream* in_;
    std::string file_name_;
    std::string line_;      // the line being read, without its line end
    std::size_t pos_ = 0;   // next character of line_
    int line_number_ = 0;
    std::string failure_reason_;  // of the last record read_list_outcome could not read
    int failure_line_ = 0;
    int record_line_ = 0;      // of the record read last: line of its first value
    std::string record_word_;  // and that value's text
    int record_first_line_values_ = 0;  // and the values it took from that line
    bool quiet_ = false;                // read_quietly()
    bool whole_reals_ = false;          // read_whole_reals_as_integers()
};

}  // namespace vlk
