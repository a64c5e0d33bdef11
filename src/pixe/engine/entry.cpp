/*
 * Runs the engine through one entry whose mode selects initialising, running or releasing.
 * Initialising builds the sample and filter from the caller's arrays and then all tables; each
 * later run rebuilds the sample, checks its elements against those tables, forms the layers,
 * computes the yields and copies them back to the caller. The tables stay in the engine and are
 * only read by a run, while everything a run changes lives in its work record and the caller's
 * interface. A run must follow an initialisation, which lastMode records.
 */
#include "pixe/engine/entry.h"

#include "pixe/engine/attenuation.h"
#include "pixe/engine/data_files.h"
#include "pixe/engine/elements.h"
#include "pixe/engine/stopping.h"
#include "pixe/engine/yield.h"

namespace vlk::zorix {

namespace {

void buildSample(ZorixWork& work, ZorixInterface& io) {
    // The largest Z is set anew from the current sample at each call, so during a run it can be
    // smaller than at initialisation.
    io.experiment.maxZ = createSampleFromArrays(io.nlayers, io.nelems, io.z, io.mass, io.amount, io.thick,
                                                work.MatArray);
}

void buildFilter(const ZorixInterface& io, FilterRecord& filter) {
    filter = FilterRecord{};
    filter.pathFactor = 1.0;
    filter.nFoils = io.nfoils > 0 ? io.nfoils : 0;
    filter.maxZ = createFilterFromArrays(filter.nFoils, io.foil_stride, io.foil_nelems, io.foil_z, io.foil_mass,
                                         io.foil_amount, io.foil_thick, filter.foils);
    // These flags are sized by the filter's own largest Z, not by the sample's.
    filter.presentElems = createPresentElems(filter.maxZ, filter.foils);
}

// The tables exist only for the elements of the initialisation.
void checkElementsKnown(const ZorixEngine& engine, const ZorixWork& work, int maxZ) {
    // A run may drop elements known at initialisation but not add new ones. The size test comes
    // first because it guards the flag lookup.
    for (const FoilRecord& f : work.MatArray)
        for (const ElementRecord& e : f.comp.elems)
            if (e.Z >= static_cast<int>(engine.PresentElems.size()) || !engine.PresentElems[static_cast<std::size_t>(e.Z)])
                engineError("\n ERROR: ZORIXMAIN: element Z=%d was not in the sample when the engine was "
                            "initialized (maxZ=%d).\n", e.Z, maxZ);
}

// The yields are held by Z and handed back by position in the caller's element list. A Z above the
// run's largest gets zeros, and a Z listed twice receives the same yields in both places.
void copyResultsOut(const ZorixWork& work, ZorixInterface& io) {
    for (int i = 0; i < io.nelems && i < static_cast<int>(io.results.size()); ++i) {
        ElementResultRecord& r = io.results[static_cast<std::size_t>(i)];
        r.Z = io.z[static_cast<std::size_t>(i)];
        if (r.Z >= 0 && r.Z <= io.experiment.maxZ)
            r.yield = work.results[static_cast<std::size_t>(r.Z)];
        else
            r.yield.fill(0);
    }
}

void freeLayers(ZorixWork& work) {
    work.lyrarray.clear();
    work.MatArray.clear();
    work.results.clear();
    work.nLayersUsed = 0;
}

}  // namespace

// The comparisons are negated so that a NaN angle or energy fails them too.
void checkExperiment(const ExperimentRecord& exp) {
    if (exp.Z1 != 1 && exp.Z1 != 2)
        engineError("\nERROR: PIXE is available for hydrogen and helium beams only (Z1=%d)\n", exp.Z1);
    if (!(exp.cosExit > 0) || !(exp.cosInc > 0))
        engineError("\nERROR: incidence and exit angles must be below 90 degrees (cosInc=%g, cosExit=%g)\n",
                    exp.cosInc, exp.cosExit);
    // The stopping tables run in steps of 2 A1 keV up to 1.1 times the beam energy.
    if (!(exp.beamEnergy > 0) || !(exp.beamEnergy <= 1e5))
        engineError("\nERROR: the beam energy must lie between 0 and 100000 keV (%g keV)\n", exp.beamEnergy);
}

void prepareCalculation(ZorixEngine& engine, ExperimentRecord& exp) {
    checkExperiment(exp);
    const int maxZ = exp.maxZ;
    readXAbsCoefs(engine.files.absFile, 92, engine.TotAbsCoefArray);
    readFCKCoefs(engine.files.fckFile, 92, engine.FCKCoefArray);
    // The line energies must be read after these flags and before the efficiencies and filter
    // transmissions, which both take them as input. The flags come from MatArray, so the sample
    // and exp.maxZ must be set before the call.
    engine.PresentElems = createPresentElems(maxZ, engine.MatArray);
    readLinesEnergies(engine.files.xEnerFile, engine.PresentElems, maxZ, engine.LinesEnerArray);
    readEfficiencyFile(engine.files.calibFile, engine.PresentElems, maxZ, engine.LinesEnerArray, engine.EffArray);
    createFilterTransmissions(maxZ, engine.LinesEnerArray, engine.TotAbsCoefArray, engine.PresentElems, engine.filter);
    // The energy step is 2 keV per mass unit of the ion: 2 keV for A1 = 1, 8 keV for A1 = 4.
    createStoppingTables(engine.files.dbPath, exp, maxZ, engine.PresentElems, 2.0 * exp.A1, engine.SPTArray);
}

int ZORIXMAIN(ZorixEngine& engine, ZorixInterface& io, int mode) {
    ExperimentRecord& exp = io.experiment;
    if (mode == 0) {
        // The reset puts lastMode at -1, and it becomes 0 only after every table is built.
        engine = ZorixEngine{};
        engine.files.calibFile = io.calib_file;
        engine.files.dbPath = io.db_path;
        engine.files.absFile = io.xabs_file;
        engine.files.fckFile = io.fck_file;
        engine.files.xEnerFile = io.xener_file;
        buildSample(engine, io);
        buildFilter(io, engine.filter);
        prepareCalculation(engine, exp);
        engine.MatArray.clear();
        engine.lastMode = 0;
        return 0;
    }
    if (mode > 0) {
        // The engine is passed twice: as the tables to read and, through its ZorixWork base, as
        // the work to fill.
        runEngine(engine, engine, io, engine.EffArray);
        engine.lastMode = mode;
        return 0;
    }
    engine = ZorixEngine{};
    engine.lastMode = mode;
    return 0;
}

void runEngine(const ZorixEngine& engine, ZorixWork& work, ZorixInterface& io,
               const std::vector<LineRecord>& efficiency) {
    ExperimentRecord& exp = io.experiment;
    if (engine.lastMode < 0) engineError("\n ERROR: ZORIXMAIN: ZORIXMAIN was not initialized.\n");
    checkExperiment(exp);
    buildSample(work, io);
    checkElementsKnown(engine, work, exp.maxZ);
    FilterRecord ownFilter;
    // A run's own filter stays in a local record, so runs that share the engine never change its
    // filter.
    const FilterRecord* filter = &engine.filter;
    if (io.filter_on == 1) {
        buildFilter(io, ownFilter);
        // The transmissions cover the Z range of the initialisation, which can exceed this run's
        // maxZ.
        createFilterTransmissions(static_cast<int>(engine.PresentElems.size()) - 1, engine.LinesEnerArray,
                                  engine.TotAbsCoefArray, engine.PresentElems, ownFilter);
        ownFilter.inUse = 1;
        filter = &ownFilter;
    }
    work.nLayersUsed = createLayers(exp, work.MatArray, engine.LinesEnerArray, engine.TotAbsCoefArray,
                                    engine.SPTArray, engine.PresentElems, io.nlayers, work.lyrarray);
    work.results.assign(static_cast<std::size_t>(exp.maxZ + 1), LineRecord{});
    sampleYields(exp, engine.TotAbsCoefArray, engine.FCKCoefArray, efficiency, work.nLayersUsed, *filter,
                 work.lyrarray, work.results);
    copyResultsOut(work, io);
    freeLayers(work);
}

}  // namespace vlk::zorix
