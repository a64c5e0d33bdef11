// A stand-in for the two outside depth-resolution programs, for installations and tests
// without them. Installed as <folder>/mdepth/mdepth.exe it plays the first program, as
// <folder>/wdepth/wdepth.exe the second (the name of the program file decides). It reads
// the files vlk writes for the program, checks their layout, and writes the two result
// files in the layouts vlk reads (see docs/depth_programs.md):
//   first program:  argument 1 is the full name of vlk.inp; the result files are
//                   <results path>/vlk1.dat and vlk2.dat, the results path being the fourth
//                   path line of the parameter file; 6 and 7 header lines;
//   second program: argument 1 is "vlk.inp" in the current folder; the result files are
//                   vlk_1.dat and vlk_2.dat of that folder; 7 header lines each.
// Its numbers are its own simple model, not multiple-scattering physics: row o lies at the
// depth o x (x the iteration step of the parameter file), its energy falls by 0.5 % of the
// beam energy per row, the energy spread grows as the square root of the depth and the
// angular spreads linearly with it.
//
// A file "stand_in.txt" next to the program file, when present, holds switches, one a line,
// for the failures vlk must survive:
//   rows N          N result rows (default 40)
//   no-output       write no result file
//   short-header    write result file 1 with only 3 lines
//   error-at N      value 15 of row N is 1e3 (beyond any sensible dperror)
//   rising          energies that rise with the row
//   split           every row written over three lines
//   zero-variance   the beam-spread FWHM (value 5) is 0 in every row
//   widths F        both spread FWHMs (values 3 and 5) multiplied by F (default 1)
//   exit N          end with exit status N after writing
// Each run appends a line "<program> <cwd> <argument 1> E0=<beam energy> x=<step>" to
// stand_in.log next to the program file.
// Exit status 0 on success (or the status asked for); 1 with a message on standard error
// when the files vlk wrote do not have their layout.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Switches {
    int rows = 40;
    bool no_output = false;
    bool short_header = false;
    int error_at = 0;
    bool rising = false;
    bool split = false;
    bool zero_variance = false;
    double widths = 1.0;
    int exit_status = 0;
};

struct Request {
    float e0 = 0;
    float x = 0;
    fs::path first, second;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "depth stand-in: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::string> read_lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("cannot open " + file.string());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

float number(const std::string& text, const std::string& what) {
    std::istringstream in(text);
    float value = 0;
    if (!(in >> value)) fail(what + ": \"" + text + "\" is not a number");
    return value;
}

Switches read_switches(const fs::path& folder) {
    Switches s;
    std::ifstream in(folder / "stand_in.txt");
    std::string word;
    while (in >> word) {
        if (word == "rows") in >> s.rows;
        else if (word == "no-output") s.no_output = true;
        else if (word == "short-header") s.short_header = true;
        else if (word == "error-at") in >> s.error_at;
        else if (word == "rising") s.rising = true;
        else if (word == "split") s.split = true;
        else if (word == "zero-variance") s.zero_variance = true;
        else if (word == "widths") in >> s.widths;
        else if (word == "exit") in >> s.exit_status;
        else fail("unknown switch " + word);
    }
    return s;
}

// The first program: vlk.inp names the parameter file, whose line 2 holds E0, line 6 the
// step x and whose path lines end with the results path.
Request first_program(const fs::path& input) {
    const std::vector<std::string> inp = read_lines(input);
    if (inp.size() != 9 || inp[1] != "n" || inp[2] != "d" || inp[3] != "vlk1" || inp[4] != "vlk2" || inp[6] != "q") {
        fail(input.string() + " does not have the nine answer lines");
    }
    const std::vector<std::string> par = read_lines(inp[0]);
    if (par.size() < 33) fail(inp[0] + " is too short");
    for (int line : {0, 2, 4, 6, 8, 29, 30}) {
        if (par[static_cast<std::size_t>(line)].size() != 107) fail(inp[0] + ": header line " + std::to_string(line + 1) + " is not 107 characters");
    }
    Request r;
    std::istringstream l2(par[1]);
    int z1 = 0, m1 = 0, z2 = 0, m2 = 0;
    if (!(l2 >> z1 >> m1 >> z2 >> m2 >> r.e0)) fail(inp[0] + ": line 2 is not z1 m1 z2 m2 E0");
    std::istringstream l6(par[5]);
    float ss = 0;
    if (!(l6 >> ss >> r.x)) fail(inp[0] + ": line 6 is not ss x jj depthmax");
    const int layers = static_cast<int>(number(par[31], inp[0] + " line 32"));
    const std::size_t paths = 32 + 31 * static_cast<std::size_t>(layers) + 7;
    if (par.size() < paths + 4 || trim(par[paths - 1]) != "path for parameters, levels, spectra, results") {
        fail(inp[0] + ": the layer blocks do not end where the path lines begin");
    }
    const fs::path results = par[paths + 3];
    r.first = results / "vlk1.dat";
    r.second = results / "vlk2.dat";
    return r;
}

// The value line after a label line of the second program's parameter file.
std::string value_after(const std::vector<std::string>& par, const std::string& label, const std::string& file) {
    for (std::size_t k = 0; k + 1 < par.size(); ++k) {
        if (par[k] == label) return par[k + 1];
    }
    fail(file + " has no line \"" + label + "\"");
}

Request second_program(const fs::path& input) {
    const std::vector<std::string> inp = read_lines(input);
    if (inp.size() != 5 || inp[3] != "depth and energy resolution") fail(input.string() + " does not have its five lines");
    for (int k : {0, 1, 2}) {
        if (!fs::exists(trim(inp[static_cast<std::size_t>(k)]))) fail("no file " + trim(inp[static_cast<std::size_t>(k)]));
    }
    const std::string name = trim(inp[0]);
    const std::vector<std::string> par = read_lines(name);
    Request r;
    r.e0 = number(value_after(par, "energy of the incident beam", name), name);
    r.x = number(value_after(par, "Iteration step [micron]", name), name);
    r.first = "vlk_1.dat";
    r.second = "vlk_2.dat";
    return r;
}

void write_row(std::ofstream& out, const std::vector<double>& values, bool split) {
    for (std::size_t k = 0; k < values.size(); ++k) {
        char field[32];
        std::snprintf(field, sizeof field, " %.6g", values[k]);
        out << field;
        if (split && (k + 1) % 5 == 0 && k + 1 < values.size()) out << '\n';
    }
    out << '\n';
}

void write_results(const Request& r, const Switches& s, bool second_program_layout) {
    const int headers = second_program_layout ? 7 : 6;
    {
        std::ofstream out(r.first, std::ios::binary | std::ios::trunc);
        if (!out) fail("cannot write " + r.first.string());
        const int lines = s.short_header ? 3 : headers;
        for (int k = 1; k <= lines; ++k) out << "stand-in energy spread, header line " << k << '\n';
        if (s.short_header) return;
        for (int o = 1; o <= s.rows; ++o) {
            const double depth = o * r.x * 1000.0;  // nm
            const double energy = r.e0 * (s.rising ? 1.0 + 0.005 * o : 1.0 - 0.005 * o);
            const double spread = s.widths * (2.0 + 0.5 * std::sqrt(depth));
            const double beam = s.zero_variance ? 0.0 : s.widths * (1.0 + 0.2 * std::sqrt(depth));
            const double error = o == s.error_at ? 1e3 : 0.01;
            write_row(out, {depth, depth * 0.1, spread, energy, beam, 0, 0, 0, 0, 0, 0, 0, 0, 0, error}, s.split);
        }
    }
    std::ofstream out(r.second, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot write " + r.second.string());
    for (int k = 1; k <= 7; ++k) out << "stand-in angular spread, header line " << k << '\n';
    for (int o = 1; o <= s.rows; ++o) {
        const double depth = o * r.x * 1000.0;
        write_row(out, {depth, 0, 0, 0, 0.2 + 0.001 * depth, 0, 0, 0, 0.3 + 0.001 * depth}, s.split);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("expects one argument, the input file");
    std::error_code ec;
    const fs::path program = fs::absolute(argv[0], ec);
    const fs::path home = program.parent_path();
    const std::string name = program.filename().string();
    const bool second = name.rfind("wdepth", 0) == 0;
    const Switches s = read_switches(home);
    const Request r = second ? second_program(argv[1]) : first_program(argv[1]);
    {
        std::ofstream log(home / "stand_in.log", std::ios::app);
        log << name << ' ' << fs::current_path(ec).string() << ' ' << argv[1] << " E0=" << r.e0 << " x=" << r.x << '\n';
    }
    if (!s.no_output) write_results(r, s, second);
    return s.exit_status;
}
