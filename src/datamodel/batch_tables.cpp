#include "datamodel/batch_tables.h"

#include <algorithm>
#include <string>

#include "toolbox/free_form.h"
#include "toolbox/words.h"
#include "platform/ascii.h"
#include "platform/run_stop.h"

namespace vlk {

BatchLine classify_batch_line(const InputWords& in) {
    if (in.nwords == 3) return BatchLine::entry;
    if (in.nwords != 4 && in.nwords != 5) return BatchLine::end;
    const std::string& word4 = in.words(4);
    return word4.find_first_of("(<{[") != std::string::npos ? BatchLine::link
                                                            : BatchLine::sample;
}

void load_batch_line(Vlkcom& v, std::string_view line) {
    line = line.substr(0, std::min<std::size_t>(line.size(), kLineLength));
    v.input.input_line.assign(line.substr(0, trimmed_length(line)));
}

namespace {

// Allocates the 11 tables in their fixed order, each cleared. Only carga and ngeom carry a
// name for the failure message.
void allocate_batch_tables(Vlkcom& v) {
    const std::int64_t ns = v.sizing.nspec;
    const std::int64_t ng = v.sizing.ngeomax;
    BatchEntry& b = v.batch_entry;
    b.carga.allocate("carga", ns, ng);
    v.sizing.ngeom.allocate("ngeom", ns);
    b.data_format_code.allocate("", ng);
    b.link1.allocate("", ns, ng);
    b.link2.allocate("", ns, ng);
    b.link3.allocate("", ns, ng);
    b.entry_name.allocate("", ns, ng);
    b.geo_file.allocate("", ns, ng);
    b.structure_file.allocate("", ns);
    b.sample_linked.allocate("", ns);
    b.sample_option.allocate("", ns);
}

}  // namespace

void ALLOC_VARS_0(Vlkcom& v) {
    Sizing& s = v.sizing;
    s.ngeomax = 0;
    auto file = FreeFormReader::open(v.run_options.batch_file);
    if (!file) {
        // The batch name is given without its extension: say which file was looked for.
        fatal(" Problem with batch file allo\n The batch file " + v.run_options.batch_file +
              " cannot be opened: it does not exist or cannot be read");
    }
    s.nspec = 0;
    int entries = 0;  // lines of the current sample so far
    std::string line;
    while (file->read_line(line)) {
        load_batch_line(v, line);
        STANDARD_A132(v);
        PARSE(v);
        const BatchLine kind = classify_batch_line(v.input);
        if (kind == BatchLine::end) break;
        if (kind == BatchLine::sample) {
            ++s.nspec;
            entries = 1;
        } else {
            ++entries;
        }
        s.ngeomax = std::max(s.ngeomax, entries);
    }
    if (s.nspec < 1) {
        // The first line of the list opens no sample (or the list is empty).
        fatal("Something wrong with batch file (file " + v.run_options.batch_file +
              ", line 1: a sample line expected first: data file, charge, geometry file and structure file "
              "(4 or 5 words))");
    }
    file.reset();
    allocate_batch_tables(v);
}

void DEALLOC_VARS_SPEC(Vlkcom& v) {
    BatchEntry& b = v.batch_entry;
    b.carga.deallocate();
    v.sizing.ngeom.deallocate();
    b.data_format_code.deallocate();
    b.link1.deallocate();
    b.link2.deallocate();
    b.link3.deallocate();
    b.entry_name.deallocate();
    b.geo_file.deallocate();
    b.structure_file.deallocate();
    b.sample_linked.deallocate();
    b.sample_option.deallocate();
}

}  // namespace vlk
