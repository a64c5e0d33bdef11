/*
 * Formats the identification lines of result files and delivers each finished file. The WRITE_
 * functions append to a list of lines owned by the caller, and write_result_file takes the
 * completed list. A pointer kept per thread decides where it goes: to replace_file at once, or
 * into the innermost ResultFileCollector. Collectors must therefore end on the thread that made
 * them, in reverse order of creation.
 */
#include "output/result_file.h"

#include <filesystem>

#include "datamodel/file_names.h"
#include "platform/replace_file.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

constexpr int kNameWidth = 78;

constexpr std::string_view kCannotWrite = " Cannot write the result file ";

// The collector of the calling thread's result files; none: they are written at once.
thread_local ResultFileCollector* collector = nullptr;

std::string labelled(std::string_view label, const std::string& name) {
    return std::string(label) + fmt::pad(name, kNameWidth);
}

}  // namespace

void WRITE_TIME_NOW(const Vlkcom& v, ResultLines& out, std::string_view name) {
    const RunConstants& rc = v.run_constants;
    // Read once, so that date and time belong to the same moment even around midnight.
    const LocalTime t = v.platform->now();
    fmt::Line line;
    line.pad(rc.short_name, 3).text(" v").pad(rc.version_text, 4).x(1).pad(rc.build_date, 7);
    line.text(" rev ").pad(rc.revision_text, 7).text(" run ");
    line.i(t.day, 2, 2).text("/").i(t.month, 2, 2).text("/").i(t.year, 4).x(1);
    line.i(t.hour, 2, 2).text(":").i(t.minute, 2, 2).text(":").i(t.second, 2, 2);
    line.text(" Filename: ").text(name);
    out.push_back(std::move(line).str());
}

void WRITE_BATCH(const Vlkcom& v, ResultLines& out) {
    out.push_back(labelled("batch ", v.run_options.batch_file));
}

void WRITE_STR(const Vlkcom& v, ResultLines& out) {
    out.push_back(labelled("str ", v.batch_entry.structure_file(v.isample)));
}

void WRITE_FILE(const Vlkcom& v, ResultLines& out, int g) {
    out.push_back(labelled("file ", v.geometry_setup.data_file(g)));
}

void WRITE_GEO(const Vlkcom& v, ResultLines& out, int g) {
    out.push_back(labelled("geo ", v.batch_entry.geo_file(v.isample, g)));
}

void WRITE_ELS(const Vlkcom& v, ResultLines& out, int k) {
    out.push_back("element " + fmt::pad(v.sample_element.el_name(k), 5));
}

void write_spectrum_headers(const Vlkcom& v, ResultLines& out, std::string_view name, int g) {
    WRITE_TIME_NOW(v, out, name);
    WRITE_BATCH(v, out);
    WRITE_STR(v, out);
    WRITE_FILE(v, out, g);
    WRITE_GEO(v, out, g);
}

void write_result_file(const Vlkcom& v, std::string_view name, const ResultLines& lines) {
    if (!collector) {
        replace_file(sample_file_path(v, name), kCannotWrite, lines);
        return;
    }
    std::size_t size = 0;
    // One more per line for its line feed: lines of 3 and 5 characters need 10 bytes.
    for (const std::string& line : lines) size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    // The path is worked out now, so whoever writes the file later does not need v.
    collector->files().push_back(ResultFileText{sample_file_path(v, name), std::move(text), std::string(kCannotWrite)});
}

// The previous collector is saved before the pointer is replaced; the destructor puts it back,
// null for the outermost.
ResultFileCollector::ResultFileCollector() : outer_(collector) { collector = this; }

ResultFileCollector::~ResultFileCollector() { collector = outer_; }

}  // namespace vlk
