#include "pixe/pixe_link.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "elements/installation.h"
#include "pixe/engine/data_files.h"
#include "pixe/engine/entry.h"
#include "platform/run_stop.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

constexpr std::size_t kPathLength = 256;
constexpr std::size_t kSymbolLength = 4;

int spectrumCount(const Vlkcom& v) { return v.sizing.ngeom(v.isample); }

// The beam, geometry and charge of spectrum iong in the engine's experiment record.
void fillExperiment(Vlkcom& v, int iong, zorix::ExperimentRecord& e) {
    const float pi = v.run_constants.pi;
    const auto& g = v.geometry_setup;
    const auto& p = v.geo_params;
    const float omega = v.detector_setup.omega(iong);
    e.ionSymbol = FSTRING2CSTRING(g.ion_name(iong, 1), kSymbolLength);
    e.Z1 = g.z1(iong, 1);
    e.A1 = static_cast<int>(g.m1(iong, 1) + 0.5f);
    e.ionIsoMass = g.m1(iong, 1);
    e.ionCharge = g.charge_state(iong);
    e.beamEnergy = p.exp_par(exp_slot::kBeamEnergy, iong);
    e.detColFac = 1.0;
    e.incAngle = std::fabs(p.exp_par(exp_slot::kIncidenceAngle, iong)) * 180 / pi;
    e.exitAngle = std::fabs(p.exp_par(exp_slot::kExitAngle, iong)) * 180 / pi;
    e.cosExit = std::cos(e.exitAngle * pi / 180);
    e.cosInc = std::cos(e.incAngle * pi / 180);
    // A solid angle of 0 or a detector at 90 degrees would divide by zero below.
    if (!(omega > 0))
        fatal("PIXE spectrum " + std::to_string(iong) + ": the solid angle must be positive (" +
              std::to_string(omega) + " msr)");
    if (!(e.cosExit > 1e-6) || !(e.cosInc > 1e-6))
        fatal("PIXE spectrum " + std::to_string(iong) + ": incidence and exit angles must be below 90 degrees");
    e.cosRatio = e.cosInc / e.cosExit;
    e.finalEnergy = std::min(0.1 * e.beamEnergy, 100.0);
    e.solidAngleFrac = omega * 0.001 / (4 * pi);
    e.allowSXFCorr = 0;
    e.allowXEqCalc = 0;
    e.liveTime = 1.0;
    // The engine divides the charge by the ions' charge state to count the ions.
    e.charge = p.exp_par(exp_slot::kCharge, iong) / omega;
}

// The absorber foil in front of the detector of spectrum iong; none without a foil.
void fillFilter(Vlkcom& v, int iong, PixeLink& link) {
    const auto& d = v.detector_setup;
    const auto& f = v.foil_tables;
    const int nfoils = d.foil_on(iong) ? d.nlayfoil(iong) : 0;
    int stride = 0;
    for (int k = 1; k <= nfoils; ++k) stride = std::max(stride, d.nelsfoil(iong, k));
    const auto cells = static_cast<std::size_t>(nfoils * stride);
    link.foil_nelems.assign(static_cast<std::size_t>(nfoils), 0);
    link.foil_thick.assign(static_cast<std::size_t>(nfoils), 0);
    link.foil_z.assign(cells, 0);
    link.foil_mass.assign(cells, 0);
    link.foil_amount.assign(cells, 0);
    for (int k = 1; k <= nfoils; ++k) {
        const auto kk = static_cast<std::size_t>(k - 1);
        link.foil_nelems[kk] = d.nelsfoil(iong, k);
        link.foil_thick[kk] = d.thfoil(iong, k);
        for (int j = 1; j <= d.nelsfoil(iong, k); ++j) {
            const auto c = kk * static_cast<std::size_t>(stride) + static_cast<std::size_t>(j - 1);
            link.foil_z[c] = f.zfoil(j, iong, k);
            link.foil_mass[c] = f.mfoil(j, iong, k);
            link.foil_amount[c] = f.cpfoil(j, iong, k);
        }
    }
    auto& io = link.io;
    io.nfoils = nfoils;
    io.foil_stride = stride;
    io.foil_nelems = link.foil_nelems;
    io.foil_z = link.foil_z;
    io.foil_mass = link.foil_mass;
    io.foil_amount = link.foil_amount;
    io.foil_thick = link.foil_thick;
}

// The engine reads the sample's current arrays in place: element data from element 1,
// amounts layer by layer (element fastest), thicknesses from layer 1; the views are set
// anew before every run, so that a copy of the state never reads the original's arrays.
void viewSample(Vlkcom& v, PixeLink& link) {
    const int nels = v.sizing.nels;
    const int nlay = v.sample.nlay;
    auto& io = link.io;
    auto& el = v.sample_element;
    io.nlayers = nlay;
    io.nelems = nels;
    io.z = std::span<const int>(&el.z2(1), static_cast<std::size_t>(nels));
    io.mass = std::span<const float>(&el.m(1), static_cast<std::size_t>(nels));
    io.amount = std::span<const float>(&v.depth_slab.amnt(1, 1), static_cast<std::size_t>(nels * nlay));
    io.thick = std::span<const float>(&layer_thicknesses(v)(1), static_cast<std::size_t>(nlay));
    // The results go to this state's own table (a copied state has its own).
    io.results = std::span<zorix::ElementResultRecord>(link.PIXERESULTS.data(), static_cast<std::size_t>(nels));
}

std::string calibrationFile(const Vlkcom& v, int iong) {
    return calibration_file(v, FSTRING2CSTRING(v.detector_setup.calib_file(iong), 13)).string();
}

// The efficiencies of the detector of every PIXE spectrum, each read from its own file with
// the engine's tables of the sample's elements.
std::vector<std::vector<zorix::LineRecord>> spectrumEfficiencies(Vlkcom& v, const zorix::ZorixEngine& e) {
    std::vector<std::vector<zorix::LineRecord>> all(static_cast<std::size_t>(spectrumCount(v) + 1));
    for (int iong = 1; iong <= spectrumCount(v); ++iong) {
        if (!v.geometry_setup.is_pixe(iong)) continue;
        zorix::readEfficiencyFile(FSTRING2CSTRING(calibrationFile(v, iong), kPathLength), e.PresentElems,
                                  static_cast<int>(e.PresentElems.size()) - 1, e.LinesEnerArray,
                                  all[static_cast<std::size_t>(iong)]);
    }
    return all;
}

}  // namespace

std::string FSTRING2CSTRING(std::string_view text, std::size_t capacity) {
    std::string out(fmt::trim(text));
    if (capacity == 0) return {};
    if (out.size() > capacity - 1) out.resize(capacity - 1);
    return out;
}

int INITPIXE(Vlkcom& v) {
    auto& g = v.geometry_setup;
    const int ngeom = spectrumCount(v);
    int reference = 0, count = 0;
    float best = 0;
    for (int iong = 1; iong <= ngeom; ++iong) {
        if (!g.is_pixe(iong)) continue;
        ++count;
        const float sum =
            v.geo_params.exp_par(exp_slot::kBeamEnergy, iong) + v.geo_params.chpar(exp_slot::kBeamEnergy, iong);
        if (reference == 0 || sum > best) {
            reference = iong;
            best = sum;
        }
        if (g.z1(iong, 1) != 1 && g.z1(iong, 1) != 2)
            fatal("PIXE spectrum " + std::to_string(iong) + ": PIXE is available for hydrogen and helium beams " +
                  "only (the beam ion has Z = " + std::to_string(g.z1(iong, 1)) + ")");
        // The engine's stopping tables are made once per sample for one ion.
        if (reference != 0 && g.z1(iong, 1) != g.z1(reference, 1))
            fatal("PIXE spectrum " + std::to_string(iong) + ": all PIXE spectra of a sample must use the same " +
                  "beam ion");
    }
    if (count == 0) {
        if (v.pixe_records.pixe_link) v.pixe_records.pixe_link->multi_pixe = false;
        return 0;
    }
    v.pixe_records.pixe_link = std::make_shared<PixeLink>();
    v.pixe_records.copy_link = [](const PixeLink& l) { return std::make_shared<PixeLink>(l); };
    PixeLink& link = *v.pixe_records.pixe_link;
    link.multi_pixe = count > 1;
    link.reference = reference;

    const std::string folder = FSTRING2CSTRING(v.installation.install_path, kInstallPathLength + 1);
    const std::filesystem::path dir(folder);
    auto& io = link.io;
    io.db_path = FSTRING2CSTRING((dir / "").string(), kPathLength);
    io.fck_file = FSTRING2CSTRING((dir / "QV_PRA74.fck").string(), kPathLength);
    io.xabs_file = FSTRING2CSTRING((dir / "xabs.abs").string(), kPathLength);
    io.xener_file = FSTRING2CSTRING((dir / "xener.dat").string(), kPathLength);
    io.calib_file = FSTRING2CSTRING(calibrationFile(v, reference),
                                    kPathLength);

    for (int iong = 1; iong <= ngeom; ++iong) g.charge_state(iong) = 1.0f;
    fillExperiment(v, reference, io.experiment);

    // A provisional sample of one layer holding every element, so that the engine prepares
    // its tables for all of them.
    const int nels = v.sizing.nels;
    v.sample.nlay = 1;
    v.sample_layer.thick(1) = 1.0e6f;
    for (int i = 1; i <= nels; ++i) v.depth_slab.amnt(i, 1) = 1.0f / static_cast<float>(nels);
    fillFilter(v, reference, link);

    const int maxlay = v.run_constants.maxlay;
    link.PIXERESULTS.allocate("PIXERESULTS", nels);
    link.PIXERESULTS.fill(zorix::ElementResultRecord{});
    link.b_ijk_PIXElay.allocate("b_ijk_PIXElay", ngeom, nels, maxlay);
    link.b_ijk_PIXEtotal.allocate("b_ijk_PIXEtotal", ngeom, nels);
    link.PIXERESULTS_nlay.allocate("PIXERESULTS_nlay", nels, maxlay, 2);
    link.PIXERESULTS_total.allocate("PIXERESULTS_total", ngeom, nels, 3);
    viewSample(v, link);
    if (!v.pixe_records.PIXEDATA.allocated()) fatal("Memory allocation problem with PIXEDATA");
    if (!v.spectrum_set.PIXEFIT.allocated()) fatal("Memory allocation problem with PIXEFIT");

    // The stopping tables reach 1.1 times the set-up energy: set up for the highest energy
    // the fit may reach, then run at the spectrum's own.
    const double energy = io.experiment.beamEnergy;
    io.experiment.beamEnergy = std::max<double>(energy, best);
    v.pixe_records.pixe_mode = 0;
    io.filter_on = 1;
    auto engine = std::make_shared<zorix::ZorixEngine>();
    zorix::ZORIXMAIN(*engine, io, 0);
    link.engine = engine;
    if (link.multi_pixe) link.efficiency = std::make_shared<const std::vector<std::vector<zorix::LineRecord>>>(
                             spectrumEfficiencies(v, *engine));
    io.experiment.beamEnergy = energy;
    v.pixe_records.pixe_mode = 1;
    io.filter_on = 0;
    zorix::runEngine(*engine, link.work, io, engine->EffArray);
    return reference;
}

void CALL_ZORIXMAIN(Vlkcom& v, int iong) {
    if (!v.pixe_records.pixe_link) fatal("ERROR: ZORIXMAIN: ZORIXMAIN was not initialized.");
    PixeLink& link = *v.pixe_records.pixe_link;
    auto& io = link.io;
    // Beam energy and angles follow the spectrum and the fit; each spectrum brings its own
    // filter when the sample has several.
    fillExperiment(v, iong, io.experiment);
    // Each spectrum's own detector efficiency when the sample has several PIXE spectra.
    const std::vector<zorix::LineRecord>* efficiency = &link.engine->EffArray;
    if (link.multi_pixe) {
        fillFilter(v, iong, link);
        io.filter_on = 1;
        efficiency = &(*link.efficiency)[static_cast<std::size_t>(iong)];
    } else {
        io.filter_on = 0;
    }
    viewSample(v, link);
    zorix::runEngine(*link.engine, link.work, io, *efficiency);
    for (int i = 1; i <= io.nelems; ++i)
        for (int s : kKLLineSlots)
            v.spectrum_set.PIXEFIT(iong, i)[static_cast<std::size_t>(s)] =
                link.PIXERESULTS(i).yield[static_cast<std::size_t>(s)];
}

void CLOSEPIXE(Vlkcom& v) {
    auto& link = v.pixe_records.pixe_link;
    if (!link) return;
    v.pixe_records.pixe_mode = -1;
    link.reset();
}

}  // namespace vlk
