/*
 * Builds output names by overwriting blanks in fixed templates with two-character number codes and
 * putting a prefix cut from the batch file's name in front. The sample number comes from
 * v.isample, so that must be set before a name is requested. Folders are joined separately, from
 * the same batch path.
 */
#include "datamodel/file_names.h"

#include <algorithm>

#include "platform/ascii.h"

namespace vlk {

namespace {

// Writes the code of n over the two characters of `text` at 1-based position pos.
void put_code(std::string& text, int pos, int n) {
    // The existing two characters are passed in because I3_2_A2 keeps the first one when n is
    // outside 0..359.
    std::string code = text.substr(static_cast<std::size_t>(pos - 1), 2);
    I3_2_A2(n, code);
    text.replace(static_cast<std::size_t>(pos - 1), 2, code);
}

std::string sample_name(const Vlkcom& v, std::string tmpl, int pos) {
    put_code(tmpl, pos, v.isample);
    return batch_prefix(v) + tmpl;
}

}  // namespace

void I3_2_A2(int n, std::string& code) {
    code.resize(2, ' ');
    const int t = n / 10;
    const int u = n - 10 * t;
    code[1] = static_cast<char>('0' + u);
    if (n >= 0 && n <= 99) {
        code[0] = static_cast<char>('0' + t);
    } else if (n >= 100 && n <= 359) {
        // 87 + t continues the tens as lowercase ASCII letters: n = 123 gives t = 12, character
        // 99, hence "c3".
        code[0] = static_cast<char>(87 + t);
    }
}

std::string I3_2_A2(int n) {
    std::string code = "  ";
    I3_2_A2(n, code);
    return code;
}

std::string batch_prefix(const RunSettings& run) {
    const std::string base = batch_path(run).filename().string();
    // Cutting to three characters comes before the dot search, so "ab.spc" becomes "ab." and then
    // "ab".
    std::string p = base.substr(0, std::min<std::size_t>(3, trimmed_length(base)));
    const std::size_t dot = p.find('.');
    if (dot != std::string::npos) p.resize(dot);
    return p;
}

void FILESWR(const Vlkcom& v, std::string& prf_name, std::string& res_name,
             std::string& depth_name, FArray<std::string, 1>& fit_names) {
    prf_name = sample_name(v, "  .prf", 1);
    res_name = sample_name(v, "  .res", 1);
    depth_name = sample_name(v, "p  .dat", 2);
    for (int i = 1; i <= v.sizing.ngeom(v.isample); ++i) {
        std::string tmpl = "f    .dat";
        // The spectrum code fills positions 4-5 and sample_name fills 2-3: prefix "sam", sample 2,
        // spectrum 11 give "samf0211.dat".
        put_code(tmpl, 4, i);
        fit_names(i) = sample_name(v, tmpl, 2);
    }
}

std::string NAMES(Vlkcom& v) {
    const std::string p = batch_prefix(v);
    // Three codes take six characters, so a two-character prefix keeps the name within 12.
    const std::string p2 = p.substr(0, std::min<std::size_t>(2, p.size()));
    for (int j = 1; j <= v.sizing.ngeom(v.isample); ++j) {
        for (int k = 1; k <= v.sizing.nels; ++k) {
            std::string tmpl = "      .dat";
            put_code(tmpl, 1, v.isample);
            put_code(tmpl, 3, j);
            put_code(tmpl, 5, k);
            v.geometry_setup.profile_file(j, k) = p2 + tmpl;
        }
    }
    return sample_name(v, "  .log", 1);
}

std::string NOMEPART(const Vlkcom& v, int g) {
    std::string tmpl = "x    .dat";
    put_code(tmpl, 4, g);
    return sample_name(v, tmpl, 2);
}

std::string NOMEPART(const Vlkcom& v) { return NOMEPART(v, v.iong); }

std::string FILEPEAKSEDGES(const Vlkcom& v) { return sample_name(v, "peak  .pe", 5); }

std::filesystem::path batch_path(const RunSettings& run) {
    std::string name = run.run_options.batch_file;
    // Backslashes are replaced so that filename() and parent_path() split the folder off on
    // platforms where only '/' separates.
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

std::filesystem::path sample_file_path(const Vlkcom& v, std::string_view name) {
    return batch_path(v).parent_path() / std::string(name);
}

}  // namespace vlk
