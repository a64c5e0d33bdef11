#include "pixe/pixe_link.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "datamodel/input_places.h"
#include "elements/installation.h"
#include "input/value_limits.h"
#include "pixe/engine/data_files.h"
#include "pixe/engine/entry.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

constexpr std::size_t kPathLength = 256;
constexpr std::size_t kSymbolLength = 4;

int spectrumCount(const RunSettings& run, int isample) { return run.sizing.ngeom(isample); }

// The beam, geometry and charge of spectrum iong in the engine's experiment record.
void fillExperiment(const EvaluationReads& r, int iong, zorix::ExperimentRecord& e) {
    const float pi = r.run.run_constants.pi;
    const auto& g = r.setup.geometry_setup;
    const auto& p = r.model.geo_params;
    const float omega = r.setup.detector_setup.omega(iong);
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
void fillFilter(const SampleSetup& setup, int iong, PixeRun& run) {
    const auto& d = setup.detector_setup;
    const auto& f = setup.foil_tables;
    const int nfoils = d.foil_on(iong) ? d.nlayfoil(iong) : 0;
    int stride = 0;
    for (int k = 1; k <= nfoils; ++k) stride = std::max(stride, d.nelsfoil(iong, k));
    const auto cells = static_cast<std::size_t>(nfoils * stride);
    run.foil_nelems.assign(static_cast<std::size_t>(nfoils), 0);
    run.foil_thick.assign(static_cast<std::size_t>(nfoils), 0);
    run.foil_z.assign(cells, 0);
    run.foil_mass.assign(cells, 0);
    run.foil_amount.assign(cells, 0);
    for (int k = 1; k <= nfoils; ++k) {
        const auto kk = static_cast<std::size_t>(k - 1);
        run.foil_nelems[kk] = d.nelsfoil(iong, k);
        run.foil_thick[kk] = d.thfoil(iong, k);
        for (int j = 1; j <= d.nelsfoil(iong, k); ++j) {
            const auto c = kk * static_cast<std::size_t>(stride) + static_cast<std::size_t>(j - 1);
            run.foil_z[c] = f.zfoil(j, iong, k);
            run.foil_mass[c] = f.mfoil(j, iong, k);
            run.foil_amount[c] = f.cpfoil(j, iong, k);
        }
    }
    auto& io = run.io;
    io.nfoils = nfoils;
    io.foil_stride = stride;
    io.foil_nelems = run.foil_nelems;
    io.foil_z = run.foil_z;
    io.foil_mass = run.foil_mass;
    io.foil_amount = run.foil_amount;
    io.foil_thick = run.foil_thick;
}

// The engine reads the sample's arrays in place: element data from element 1, amounts layer
// by layer (element fastest), thicknesses from layer 1 (the model's, or the thickness point's
// while the recursion over gamma-distributed thicknesses runs).
void viewSample(const EvaluationReads& r, PixeRun& run) {
    const int nels = r.run.sizing.nels;
    const int nlay = r.model.sample.nlay;
    auto& io = run.io;
    const auto& el = r.setup.sample_element;
    const auto& gamma = r.work.gamma_thickness;
    const FArray<float, 1>& thick = gamma.points_on ? gamma.thick_point : r.model.sample_layer.thick;
    io.nlayers = nlay;
    io.nelems = nels;
    io.z = std::span<const int>(&el.z2(1), static_cast<std::size_t>(nels));
    io.mass = std::span<const float>(&el.m(1), static_cast<std::size_t>(nels));
    io.amount = std::span<const float>(&r.work.depth_slab.amnt(1, 1), static_cast<std::size_t>(nels * nlay));
    io.thick = std::span<const float>(&thick(1), static_cast<std::size_t>(nlay));
    run.results.assign(static_cast<std::size_t>(nels), zorix::ElementResultRecord{});
    io.results = run.results;
}

std::string calibrationFile(const Vlkcom& v, int iong) {
    return calibration_file(v, FSTRING2CSTRING(v.detector_setup.calib_file(iong), 13)).string();
}

// The efficiencies of the detector of every PIXE spectrum, each read from its own file with
// the engine's tables of the sample's elements.
std::vector<std::vector<zorix::LineRecord>> spectrumEfficiencies(const Vlkcom& v, const zorix::ZorixEngine& e) {
    const int ngeom = spectrumCount(v, v.isample);
    std::vector<std::vector<zorix::LineRecord>> all(static_cast<std::size_t>(ngeom + 1));
    for (int iong = 1; iong <= ngeom; ++iong) {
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
    const int ngeom = spectrumCount(v, v.isample);
    int reference = 0, count = 0;
    float best = 0;
    for (int iong = 1; iong <= ngeom; ++iong) {
        if (!g.is_pixe(iong)) continue;
        ++count;
        // The highest beam energy of a fit's reach, within what PIXE takes (keep_beam_energy_reach).
        const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, iong);
        const float sum =
            std::min(e0 + v.geo_params.chpar(exp_slot::kBeamEnergy, iong), std::max(e0, kMaxPixeBeamEnergy));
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
        // The engine reads the detector efficiencies from the file the calibration line names.
        if (const std::string why = why_unreadable(calibrationFile(v, iong)); !why.empty()) {
            fatal("The detector calibration file " + fmt::trim(v.detector_setup.calib_file(iong)) +
                  " of PIXE spectrum " + std::to_string(iong) + " " + why + " (file " +
                  header_line_where(v, iong, geo_header::kCalibration) + ")");
        }
    }
    if (count == 0) {
        v.pixe_records.pixe_link.reset();
        return 0;
    }
    auto link = std::make_shared<PixeLink>();
    link->multi_pixe = count > 1;
    link->reference = reference;

    // The inputs of the engine's initialisation, and of one run after it.
    PixeRun run;
    const std::string folder = FSTRING2CSTRING(v.installation.install_path, kInstallPathLength + 1);
    const std::filesystem::path dir(folder);
    auto& io = run.io;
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
    fillFilter(v, reference, run);

    viewSample(v, run);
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
    link->engine = engine;
    if (link->multi_pixe) link->efficiency = std::make_shared<const std::vector<std::vector<zorix::LineRecord>>>(
                              spectrumEfficiencies(v, *engine));
    io.experiment.beamEnergy = energy;
    v.pixe_records.pixe_mode = 1;
    io.filter_on = 0;
    zorix::runEngine(*engine, run.work, io, engine->EffArray);
    v.pixe_records.pixe_link = std::move(link);
    return reference;
}

void prepare_pixe_run(const SpectrumEvaluation& ev, const PixeLink& link, PixeRun& run) {
    auto& io = run.io;
    // Beam energy and angles follow the spectrum and the fit; each spectrum brings its own
    // filter when the sample has several PIXE spectra.
    fillExperiment(ev, ev.g, io.experiment);
    if (link.multi_pixe) {
        fillFilter(ev.setup, ev.g, run);
        io.filter_on = 1;
    } else {
        io.filter_on = 0;
    }
    viewSample(ev, run);
}

void CALL_ZORIXMAIN(const SpectrumEvaluation& ev) {
    if (!ev.setup.pixe_records.pixe_link) fatal("ERROR: ZORIXMAIN: ZORIXMAIN was not initialized.");
    const PixeLink& link = *ev.setup.pixe_records.pixe_link;
    const int iong = ev.g;
    PixeRun run;
    prepare_pixe_run(ev, link, run);
    // Each spectrum's own detector efficiency when the sample has several PIXE spectra.
    const std::vector<zorix::LineRecord>& efficiency =
        link.multi_pixe ? (*link.efficiency)[static_cast<std::size_t>(iong)] : link.engine->EffArray;
    zorix::runEngine(*link.engine, run.work, run.io, efficiency);
    for (int i = 1; i <= run.io.nelems; ++i)
        for (int s : kKLLineSlots)
            ev.spectra.PIXEFIT(iong, i)[static_cast<std::size_t>(s)] =
                run.results[static_cast<std::size_t>(i - 1)].yield[static_cast<std::size_t>(s)];
}

void CALL_ZORIXMAIN(Vlkcom& v, int iong) { CALL_ZORIXMAIN(spectrum_evaluation(v, iong)); }

void CLOSEPIXE(Vlkcom& v) {
    auto& link = v.pixe_records.pixe_link;
    if (!link) return;
    v.pixe_records.pixe_mode = -1;
    link.reset();
}

}  // namespace vlk
