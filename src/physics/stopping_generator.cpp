/*
 * Fills nnstop, the stopping of one element for one leg of a spectrum, with values computed by an
 * external program that is fed and read through text files. srim_stopping_table drives the work:
 * it picks an energy range covering the grid, loads or generates a cached table of 3000 points for
 * it, then interpolates onto the grid and scales. Where no cache name can be formed, the module
 * runs directly on the grid energies. The steps share s_stopfile and srim_version, and the version
 * must be read before a cache is compared or written. Module failures end the run; cache failures
 * only cost another generation.
 */
#include "physics/stopping_generator.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/numerics.h"
#include "datamodel/input_places.h"
#include "physics/stopping_grid.h"
#include "platform/ascii.h"
#include "platform/run_stop.h"

namespace vlk {

namespace fs = std::filesystem;

namespace {

// This count also fixes the energy spacing, yet a cache file records only the module version.
// After lowering it, old .se files would still read without error and be taken at the wrong
// energies, so a change here needs those files deleted.
constexpr int kCachePoints = 3000;
constexpr std::size_t kBlock = 1000;  // energies per run of the module
constexpr int kHeaderWidth = 69;
constexpr int kVersionLength = 12;
const char* const kModule = "SRModule.exe";

// The path is made absolute because the module is started with this folder as its working
// directory, where a relative program path could no longer resolve. With no installation path set,
// the current folder serves.
fs::path generator_folder(const Vlkcom& v) {
    const std::string& install = v.installation.install_path;
    std::error_code ec;
    const fs::path folder = install.empty() ? fs::current_path(ec) : fs::absolute(fs::path(install), ec);
    if (ec || !fs::is_directory(folder, ec)) {
        fatal(" The installation folder " + install + " of the stopping module does not exist");
    }
    return folder;
}

// The range d of a cached table: the spacing of its 3000 points, keV.
double cache_spacing(int n) { return 0.1 * std::pow(2.0, n) / kCachePoints; }

// Empty text fails too, so an ion or element without a name gets no cache. Path separators and
// dots are refused, which keeps the file inside the se folder.
bool letters_and_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        const char l = ascii_lower(c);
        return (c >= '0' && c <= '9') || (l >= 'a' && l <= 'z');
    });
}

// ---- "sr.in" ---------------------------------------------------------------------------------

std::string target_name(const Vlkcom& v, int i) {
    const int z2 = v.sample_element.z2(i);
    const FArray<std::string, 1>& lines = v.installation.isotope_line;
    // The line is looked up by atomic number; the element's own name stands in when the list is
    // not allocated or does not reach z2.
    if (lines.allocated() && z2 >= 1 && z2 <= lines.ubound(1)) return fmt::trim(fmt::adjustl_trim(lines(z2)));
    return fmt::trim(v.sample_element.el_name(i));
}

// The layout is positional: each header line and each data line must keep its place and order. The
// stream closes on return, before run_module_block starts the module.
void write_module_input(const Vlkcom& v, int i, int leg, std::span<const float> energies, const fs::path& file) {
    const GeometrySetup& g = v.geometry_setup;
    const SampleElement& e = v.sample_element;
    const int z1 = g.z1(v.iong, leg);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    auto header = [&out](const char* text) { out << fmt::pad(text, kHeaderWidth) << '\n'; };
    header("---Stopping/Range Input Data (Number-format: Period = Decimal Point)");
    header("---Output File Name");
    out << "\"sr.out\"\n";
    header("---Ion(Z), Ion Mass(u)");
    out << fmt::Line().i(z1, z1 < 10 ? 1 : 2).x(1).f(g.m1(v.iong, leg), 7, 3).str() << '\n';
    header("---Target Data: (Solid=0,Gas=1), Density(g/cm3), Compound Corr.");
    out << fmt::Line().text("0   ").f(e.rho(i), 5, 2).text("    0").str() << '\n';
    header("---Number of Target Elements");
    out << "1\n";
    header("---Target Elements: (Z), Target name, Stoich, Target Mass(u)");
    out << fmt::Line().i(e.z2(i), 2).x(3).a("\"" + target_name(v, i) + "\"", 25).text(" 100").x(12).f(e.m(i), 7, 3).str()
        << '\n';
    header("---Output Stopping Units (1-8)");
    out << "7\n";
    // The limits stay at 0 0 because the energies follow one per line, closed by a single 0.
    header("---Ion Energy : E-Min(keV), E-Max(keV)");
    out << "0 0\n";
    for (float energy : energies) out << fmt::list(energy) << '\n';
    out << "0\n";
    if (!out) fatal(" Could not write the input file " + file.string() + " of the stopping module");
}

// One run of the module on up to 1000 energies.
void run_module_block(Vlkcom& v, int i, int leg, std::span<const float> energies, std::span<float> out,
                      const fs::path& folder) {
    const fs::path program = folder / kModule;
    if (!v.platform->file_exists(program)) {
        fatal(" The stopping module " + program.string() + " is not installed. Please install it or choose another stopping model");
    }
    write_module_input(v, i, leg, energies, folder / "sr.in");
    const fs::path answer = folder / "sr.out";
    // The old answer goes first, so that a module which exits with status 0 but writes nothing
    // cannot have an earlier run's values read as its own.
    if (!v.platform->remove_file(answer)) fatal(" Could not remove the old " + answer.string());
    const int status = v.platform->run_program({program.string()}, folder);
    if (status != 0) {
        fatal(" The stopping module " + program.string() + " failed (exit status " + std::to_string(status) + ")");
    }
    std::ifstream in(answer, std::ios::binary);
    if (!in) fatal(" The stopping module wrote no " + answer.string());
    const std::string problem = read_module_output(in, out);
    if (!problem.empty()) fatal(" The output " + answer.string() + " of the stopping module is not usable: " + problem);
}

// The module on a list of energies, in blocks of 1000.
void run_module(Vlkcom& v, int i, int leg, std::span<const float> energies, std::span<float> out) {
    const fs::path folder = generator_folder(v);
    CHECK_SRIM03_VERSION(v);
    // The last block may be shorter. The 3000 cache points take three runs, starting at offsets 0,
    // 1000 and 2000, and each run fills the matching part of out.
    for (std::size_t first = 0; first < energies.size(); first += kBlock) {
        const std::size_t count = std::min(kBlock, energies.size() - first);
        run_module_block(v, i, leg, energies.subspan(first, count), out.subspan(first, count), folder);
    }
}

// The cache name of element i and leg for range n; empty when none can be formed.
std::string cache_name(const Vlkcom& v, int i, int leg, int n) {
    const std::string install = fmt::trim(fmt::adjustl_trim(v.installation.install_path));
    const std::string ion = fmt::trim(fmt::adjustl_trim(v.geometry_setup.ion_name(v.iong, leg)));
    const std::string element = fmt::trim(fmt::adjustl_trim(v.sample_element.el_name(i)));
    // The range becomes one letter, a to z, hence n from 0 to 25. Ion He, element Si and n = 15
    // give HeSip.se. An empty result tells the caller to work without a cache.
    if (install.size() + ion.size() + element.size() > 126 || n < 0 || n > 25) return {};
    // The names become part of a file name: letters and digits only.
    if (!letters_and_digits(ion) || !letters_and_digits(element)) return {};
    const fs::path folder = install.empty() ? fs::path("se") : fs::path(install) / "se";
    return (folder / (ion + element + static_cast<char>('a' + n) + ".se")).string();
}

// Finds n such that 0.1 * 2^n keV lies above emax. For 2000 keV the base-2 logarithm of 20000 is
// about 14.29, so n is 15 and the table reaches 3276.8 keV. An emax of 0 makes the logarithm
// infinite and returns -1, for which cache_name gives no name.
int range_exponent(double emax) {
    const double r = std::log(emax / 0.1) / std::log(2.0);
    if (!std::isfinite(r) || r < -1.0 || r > 100.0) return -1;
    return static_cast<int>(r) + 1;
}

}  // namespace

// Returns an empty string on success, otherwise the reason. On failure, out may already hold the
// values of earlier lines.
std::string read_module_output(std::istream& in, std::span<float> out) {
    std::string line;
    for (int k = 0; k < 4; ++k) {
        if (!std::getline(in, line)) return "fewer than 4 header lines";
    }
    for (std::size_t j = 0; j < out.size(); ++j) {
        if (!std::getline(in, line)) return "no line for energy " + std::to_string(j + 1);
        if (line.size() < 21) return "line " + std::to_string(j + 5) + " is shorter than 21 characters";
        std::string field = line.substr(12, 9);
        // The second character of the field is the decimal mark; overwriting it lets a module that
        // writes a decimal comma be read, 1,234E+01 becoming 1.234E+01. The length check above
        // guarantees all nine characters exist.
        field[1] = '.';
        auto reader = FreeFormReader::from_text("sr.out", field);
        reader->read_quietly();  // what does not read is said by the message returned
        float value = 0;
        if (!reader->try_read(value) || !std::isfinite(value)) {
            return "characters 13 to 21 of line " + std::to_string(j + 5) + " are not a number";
        }
        out[j] = value;
    }
    return {};
}

void CHECK_SRIM03_VERSION(Vlkcom& v) {
    const std::string& install = v.installation.install_path;
    const fs::path file = install.empty() ? fs::path("version") : fs::path(install) / "version";
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || fmt::trim(line).empty()) {
        std::string message = " Can't read the version of the stopping module from " + file.string();
        const int g = v.iong;
        const FArray<int, 1>& at = v.geometry_setup.generator_line;
        if (at.allocated() && g >= 1 && g <= at.ubound(1)) {
            message += "\n The stopping module computes the stopping that the geometry file asks for with \"sr03\" "
                       "or \"srim\" (file " + geometry_line_where(v, g, at(g)) +
                       "): the installation folder needs the module and its version file, or that line may ask for "
                       "other stopping (zbl00, zbl90 or mstar)";
        }
        fatal(message);
    }
    // The file is opened in binary, so a Windows line end leaves a carriage return. READ_SRIM03
    // strips and pads its line in the same way, which keeps the two versions comparable.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    v.installation.srim_version = fmt::pad(line, kVersionLength);
}

// The flag turns false only after the version matches and all 3000 values are read. An early
// return can leave s_stopfile partly overwritten, so the caller must then generate the whole
// table.
void READ_SRIM03(Vlkcom& v, const std::string& name, bool& regenerate) {
    regenerate = true;
    std::ifstream in(name, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (fmt::pad(line, kVersionLength) != v.installation.srim_version) return;
    FArray<float, 1>& s = v.stopping_set.s_stopfile;
    auto reader = FreeFormReader::from_text(name, std::string(std::istreambuf_iterator<char>(in), {}));
    reader->read_quietly();
    for (int j = 1; j <= kCachePoints; ++j) {
        float value = 0;
        if (!reader->try_read(value)) return;  // a damaged cache is made again
        s(j) = value;
    }
    regenerate = false;
}

void WRITE_SRIM03(Vlkcom& v, const std::string& name) {
    // Writing under a name with the process number and then renaming means another run sees either
    // the previous cache or the finished one, not a half-written file. The stream creates no
    // folder: without an existing se folder the table is simply not kept.
    const std::string temporary = name + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << v.installation.srim_version << '\n';
        for (int j = 1; j <= kCachePoints; ++j) out << fmt::list(v.stopping_set.s_stopfile(j)) << '\n';
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            return;  // no cache: the table is generated again next time
        }
    }
    std::error_code ec;
    fs::rename(temporary, name, ec);
    if (ec) fs::remove(temporary, ec);
}

void SRIM03_GENERATE(Vlkcom& v, int i, int leg, int n) {
    const double d = cache_spacing(n);
    std::vector<float> energies(kCachePoints), values(kCachePoints);
    // Each energy is j * d rather than a running sum, so rounding does not build up towards the
    // top of the range. The first point is d, not 0.
    for (int j = 1; j <= kCachePoints; ++j) energies[static_cast<std::size_t>(j - 1)] = static_cast<float>(j * d);
    run_module(v, i, leg, energies, values);
    for (int j = 1; j <= kCachePoints; ++j) v.stopping_set.s_stopfile(j) = values[static_cast<std::size_t>(j - 1)];
}

// Stores the module's values unscaled; the caller multiplies by scalese. Index 0 is not requested
// from the module but set to 0.
void SRIM03(Vlkcom& v, int i, int leg) {
    const int last = v.sizing.innstop;
    const StoppingGrid grid = stopping_grid(v, v.iong, leg);
    std::vector<float> energies(static_cast<std::size_t>(last)), values(static_cast<std::size_t>(last));
    for (int k = 1; k <= last; ++k) energies[static_cast<std::size_t>(k - 1)] = grid.energy(k);
    run_module(v, i, leg, energies, values);
    FArray<float, 4>& nnstop = v.stopping_set.nnstop;
    nnstop(i, 0, v.iong, leg) = 0.0f;
    for (int k = 1; k <= last; ++k) nnstop(i, k, v.iong, leg) = values[static_cast<std::size_t>(k - 1)];
}

void srim_stopping_table(Vlkcom& v, int i, int leg) {
    const int g = v.iong;
    const int last = v.sizing.innstop;
    FArray<float, 4>& nnstop = v.stopping_set.nnstop;
    const float scale = v.stopping_set.scalese(g, i, leg);
    const StoppingGrid grid = stopping_grid(v, g, leg);

    if (v.geometry_setup.z1(g, leg) <= 0) {
        for (int k = 0; k <= last; ++k) nnstop(i, k, g, leg) = 0.0f;
        return;
    }
    // Taking the larger end covers the grid whichever way its energies run.
    const double emax = std::max(grid.energy(0), grid.energy(last));
    const int n = range_exponent(emax);
    const std::string name = cache_name(v, i, leg, n);
    if (name.empty()) {
        SRIM03(v, i, leg);
        for (int k = 0; k <= last; ++k) nnstop(i, k, g, leg) *= scale;
        return;
    }

    generator_folder(v);  // a missing installation folder is named before anything is read from it
    bool regenerate = true;
    const bool cached = v.platform->file_exists(name);
    // Called even when a cache exists, since READ_SRIM03 compares against the version set here.
    // The module's version file is therefore needed even if the module itself never runs.
    CHECK_SRIM03_VERSION(v);
    if (cached) READ_SRIM03(v, name, regenerate);
    if (regenerate) {
        SRIM03_GENERATE(v, i, leg, n);
        WRITE_SRIM03(v, name);
    }

    const FArray<float, 1>& s = v.stopping_set.s_stopfile;
    const float d = static_cast<float>(cache_spacing(n));
    for (int k = 0; k <= last; ++k) {
        const float e = grid.energy(k);
        float value = 0.0f;
        if (e != 0.0f) {
            // Holding j to at most 2999 keeps j + 1 within the 3000 points. With n = 15 the
            // spacing is about 1.0923 keV, so 2000 keV gives j = 1831 and interpolates between
            // about 1999.94 and 2001.03 keV.
            const int j = int_part_within(e / d, 0, kCachePoints - 1);
            value = INTERP2PTS(static_cast<float>(j) * d, s(j), static_cast<float>(j + 1) * d, s(j + 1), e);
        }
        // The scale is applied here and not in the cache, so one file serves spectra with
        // different scale factors.
        nnstop(i, k, g, leg) = scale * value;
    }
}

}  // namespace vlk
