// A state holding the spectra of one sample for the conditioning tests: every array the
// pile-up, compression, discriminator and smoothing code reads or writes, sized for
// spectra of up to `nchmax` channels, with a linear calibration of 1 keV per channel and
// the batch file in a scratch folder (where the cache files go).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "control/fundamental.h"
#include "datamodel/sample_arrays.h"
#include "datamodel/vlkcom.h"
#include "support/fake_platform.h"
#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk::testing {

struct SpectrumState {
    ScratchDir dir{"cond"};
    FakePlatform* platform = nullptr;
    std::unique_ptr<Vlkcom> state;
    Vlkcom& v;

    explicit SpectrumState(int nchmax, int ngeom = 1, const std::string& batch = "ab.spc")
        : state(make(platform)), v(*state) {
        FUNDAMENTAL(v, dir.path());
        v.run_options.batch_file = (dir.path() / batch).string();
        v.isample = 1;
        select_spectrum(v, 1);
        v.sizing.ngeom.allocate("ngeom", 1);
        v.sizing.ngeom(1) = ngeom;
        v.batch_entry.link1.allocate("link1", 1, ngeom);
        GeometrySetup& gs = v.geometry_setup;
        gs.nch.allocate("nch", ngeom);
        gs.xcmprfct.allocate("xcmprfct", ngeom);
        gs.is_pixe.allocate("is_pixe", ngeom);
        gs.is_sims.allocate("is_sims", ngeom);
        gs.is_nrp.allocate("is_nrp", ngeom);
        v.geo_params.exp_par.allocate("exp_par", 11, ngeom);
#define VLK_ALLOCATE_PER_SPECTRUM(record, when, type, rank, name, extents) \
    v.record.name.allocate(#name, ngeom);
        VLK_PILEUP_SETUP_ARRAYS(VLK_ALLOCATE_PER_SPECTRUM)
#undef VLK_ALLOCATE_PER_SPECTRUM
        SpectrumSet& ss = v.spectrum_set;
        for (auto* a : {&ss.data, &ss.back, &ss.back_ds, &ss.back_pileup})
            a->allocate("spectrum", nchmax, ngeom);
        for (auto* a : {&v.channel_work.counts, &v.channel_work.pup, &v.channel_work.pupgains,
                        &v.channel_work.puplosses})
            a->allocate("channel_work", nchmax);
        // Every scratch vector with its length rule, n = nchmax.
        SampleExtents x;
        x.scratch = nchmax;
#define VLK_ALLOCATE_SCRATCH(record, when, type, rank, name, extents) \
    v.record.name.allocate(#name, VLK_UNPAREN extents);
        VLK_SCRATCH_BUFFERS_ARRAYS(VLK_ALLOCATE_SCRATCH)
#undef VLK_ALLOCATE_SCRATCH
        SmoothingWork& sw = v.smoothing_work;
        for (auto* a : {&sw.daxx, &sw.sdata, &sw.aspline, &sw.bspline, &sw.cspline, &sw.dspline})
            a->allocate("smoothing_work", Bounds{0, nchmax - 1});
        for (int g = 1; g <= ngeom; ++g) {
            gs.nch(g) = nchmax;
            gs.xcmprfct(g) = 1.0f;
            v.geo_params.exp_par(exp_slot::kGain, g) = 1.0f;  // keV per channel
            v.pileup_setup.realtime(g) = 100.0f;
            v.pileup_setup.livetime(g) = 99.0f;
            v.pileup_setup.pilupfct(g) = 1e-6f;
            v.pileup_setup.TpTw(g) = 1.9f;
            v.pileup_setup.gamma_amsel(g) = 0.2f;
            v.pileup_setup.purco(g) = 1.2f;
            v.pileup_setup.pulse_type(g) = 2;
            v.pileup_setup.r_molodtsov(g) = 1000.0f;
            v.pileup_setup.pileup_model(g) = 1;
        }
    }

    // data(1..n, g) = counts, nch(g) = n.
    void set_counts(const std::vector<float>& counts, int g = 1) {
        v.geometry_setup.nch(g) = static_cast<int>(counts.size());
        for (std::size_t i = 0; i < counts.size(); ++i)
            v.spectrum_set.data(static_cast<int>(i) + 1, g) = counts[i];
    }

    // The energy table of the current spectrum for channels 1..2n, as the pile-up driver
    // sets it.
    void energy_table() {
        const int g = v.iong;
        const int n = v.geometry_setup.nch(g);
        const FArray<float, 2>& p = v.geo_params.exp_par;
        for (int i = 1; i <= 2 * n; ++i) {
            const float c = static_cast<float>(i);
            v.scratch_buffers.pileup_energy(i) =
                (p(exp_slot::kQuadratic, g) * c + p(exp_slot::kGain, g)) * c + p(exp_slot::kOffset, g);
        }
    }

    std::vector<std::string> console() const { return platform->console_lines(); }

private:
    static std::unique_ptr<Vlkcom> make(FakePlatform*& p) {
        auto fake = std::make_unique<FakePlatform>();
        p = fake.get();
        return std::make_unique<Vlkcom>(std::move(fake));
    }
};

}  // namespace vlk::testing
