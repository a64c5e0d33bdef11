// A stand-in for the outside stopping module of stopping model 4, for installations and tests
// without it. Run in the installation folder, it reads "sr.in" as vlk writes it (ion, target
// element, output unit code 7, a list of energies in keV ended by 0) and writes "sr.out" in the
// module's layout: 4 header lines, then per energy "energy  electronic  nuclear" in
// eV/(1e15 at/cm2), each as ES9.3, the electronic value in characters 13..21.
// Its numbers are vlk's own: the ZBL 2000 electronic stopping (from "scoef.95a" and
// "scoef.95b" of the same folder) and the ZBL universal nuclear stopping.
// Exit status 0 on success; 1 with a message on standard error otherwise.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "datamodel/vlkcom.h"
#include "elements/data_files.h"
#include "physics/nuclear_stopping.h"
#include "physics/zbl_stopping.h"
#include "platform/run_stop.h"

namespace {

struct Request {
    int z1 = 0;
    float m1 = 0;
    float density = 0;
    int z2 = 0;
    float m2 = 0;
    std::vector<float> energies;
};

Request read_request(const std::filesystem::path& file) {
    auto in = vlk::FreeFormReader::open(file);
    if (!in) vlk::fatal("cannot open " + file.string());
    Request r;
    int solid = 0, compound = 0, elements = 0, units = 0;
    float stoich = 0, emin = 0, emax = 0;
    std::string name;
    for (int k = 0; k < 4; ++k) in->read();
    in->read(r.z1, r.m1);
    in->read();
    in->read(solid, r.density, compound);
    in->read();
    in->read(elements);
    in->read();
    in->read(r.z2, name, stoich, r.m2);
    in->read();
    in->read(units);
    in->read();
    in->read(emin, emax);
    if (r.z1 < 1 || r.z1 > 92 || r.z2 < 1 || r.z2 > 92 || !(r.m1 > 0)) vlk::fatal("ion or target outside Z = 1..92");
    if (elements != 1) vlk::fatal("only one target element is supported");
    if (units != 7) vlk::fatal("only stopping unit code 7, eV/(1e15 atoms/cm2), is supported");
    for (;;) {
        float e = 0;
        in->read(e);
        if (e == 0.0f) break;
        if (!(e > 0.0f)) vlk::fatal("energy " + std::to_string(e) + " is not positive");
        r.energies.push_back(e);
    }
    return r;
}

void write_answer(const Request& r, const vlk::FArray<float, 2>& stopc, const std::filesystem::path& file) {
    namespace fmt = vlk::fmt;
    const std::filesystem::path temporary = file.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << fmt::Line().text(" Ion Z = ").i(r.z1, 2).text(", Mass = ").f(r.m1, 10, 6).str() << "\r\n";
        out << fmt::Line().text("Tgt Z = ").i(r.z2, 2).text(" (Solid), Density = ").f(r.density, 6, 3).text(" g/cm3").str() << "\r\n";
        out << "Stopping Units =  eV/(1E15 atoms/cm2)\r\n";
        out << "Energy(keV)  S(Elec)    S(Nuc)\r\n";
        for (float e : r.energies) {
            const float se = vlk::zbl00_electronic(e, r.z1, r.m1, r.z2, stopc);
            const float sn = vlk::zbl_nuclear(e, r.z1, r.m1, r.z2, r.m2);
            out << fmt::Line().es(e, 9, 3).x(3).es(se, 9, 3).x(2).es(sn, 9, 3).x(1).str() << "\r\n";
        }
        if (!out) vlk::fatal("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, file);
}

}  // namespace

int main() {
    try {
        const Request request = read_request("sr.in");
        vlk::Vlkcom v;
        vlk::load_stopc(v);
        write_answer(request, v.installation.stopc, "sr.out");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "srmodule-standin: %s\n", e.what());
        return 1;
    }
}
