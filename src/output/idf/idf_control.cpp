// The last section of the IDF document, "vlk:control": the text of the input files of the
// sample's run (and of its results file), so that the document alone can reproduce the run.
// Embedded lines are trimmed and escaped like every other text of the document.
#include <filesystem>
#include <fstream>
#include <string>

#include "datamodel/file_names.h"
#include "input/profile_file.h"
#include "output/idf/idf_sections.h"
#include "platform/paths.h"
#include "toolbox/format.h"

namespace vlk::idf {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kEmbeddedLineLength = 512;

// The lines of a file, each cut to 512 characters, trimmed and escaped, in column 1. A file
// that cannot be opened embeds nothing.
void embed_file(IdfOut& out, const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kEmbeddedLineLength) line.resize(kEmbeddedLineLength);
        out.raw_line(idf_escape(line));
    }
}

void embedded(IdfOut& out, std::string_view tag, std::string_view file_name, const fs::path& path) {
    out.open(2, tag);
    out.text(3, "vlk:filename", file_name);
    embed_file(out, path);
    out.close(2, tag);
}

}  // namespace

void write_control(const Vlkcom& v, IdfOut& out, const std::string& idf_file) {
    const int is = v.isample;
    out.open(1, "vlk:control");
    embedded(out, "vlk:bat", "vlk.bat", "vlk.bat");
    embedded(out, "vlk:spc", v.run_options.batch_file, fs::path(v.run_options.batch_file));
    const std::string& str_file = v.batch_entry.structure_file(is);
    embedded(out, "vlk:str", str_file, resolve_input_file(fmt::adjustl_trim(str_file)));
    if (v.sizing.flag_formula) {
        embedded(out, "vlk:formula", v.sample.formula_file,
                 resolve_input_file(fmt::adjustl_trim(v.sample.formula_file)));
    }

    out.open(2, "vlk:geofiles");
    const int ngeom = v.sizing.ngeom(is);
    for (int g = 1; g <= ngeom; ++g) {
        const std::string& geo = v.batch_entry.geo_file(is, g);
        out.open(3, "vlk:geo");
        out.text(4, "vlk:filename", geo);
        embed_file(out, resolve_input_file(fmt::adjustl_trim(geo)));
        out.close(3, "vlk:geo");
    }
    out.close(2, "vlk:geofiles");

    // The profile as it was read, not as it stands on disk now.
    out.open(2, "vlk:prf");
    out.text(3, "vlk:filename", profile_file(v).filename().string());
    const SampleLayer& sl = v.sample_layer;
    if (sl.prf_start.allocated()) {
        for (int l = 0; l <= sl.nprf_start; ++l) {
            std::string line = sl.prf_start(l);
            if (line.size() > kEmbeddedLineLength) line.resize(kEmbeddedLineLength);
            out.raw_line(idf_escape(line));
        }
    }
    out.close(2, "vlk:prf");

    if (v.mcmc_settings.bi_mcmc) embedded(out, "vlk:mcmc", "mcmc.bi", "mcmc.bi");
    std::error_code ec;
    if (fs::exists("non_ruth.cor", ec)) embedded(out, "vlk:non_ruth_cor", "non_ruth.cor", "non_ruth.cor");

    // An order file that selects this sample alone.
    out.open(2, "vlk:ord");
    out.text(3, "vlk:filename", "vlk.ord");
    for (int s = 1; s <= v.sizing.nspec; ++s) out.raw_line(s == is ? "1" : "0");
    out.close(2, "vlk:ord");

    const std::size_t dot = idf_file.find('.');
    const std::string res_file = idf_file.substr(0, dot == std::string::npos ? 0 : dot + 1) + "res";
    embedded(out, "vlk:res", res_file, sample_file_path(v, res_file));
    out.close(1, "vlk:control");
}

}  // namespace vlk::idf
