/*
 * Works out the pile-up of the current spectrum v.iong and puts it into that spectrum's
 * background, reusing an earlier result when settings, calibration and counts are the same.
 * XPILEUP takes a key of those values and tries the cache file; on a miss pileup_spectrum runs one
 * of the models, after which the background is updated and the file written. The models work on
 * the shared spectrum inside v, so a long spectrum is shrunk in place by reduce and must be put
 * back by restore. Results travel in channel_work.pup, pupgains and puplosses.
 */
#include "conditioning/pileup.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "datamodel/calibration_scale.h"
#include "conditioning/compression.h"
#include "conditioning/pileup_models.h"
#include "conditioning/pileup_work.h"
#include "conditioning/pulse_windows.h"
#include "physics/channels.h"
#include "datamodel/file_names.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "platform/replace_file.h"
#include "platform/run_stop.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

// ---- Cache file ----------------------------------------------------------------------

std::string cache_name(const Vlkcom& v) {
    // The name is the one FILESWR gives for the current spectrum, with the character right after
    // the batch prefix overwritten by 'u'; that character must exist.
    FArray<std::string, 1> fit_names;
    fit_names.allocate("fit_names", v.sizing.ngeom(v.isample));
    std::string prf, res, depth;
    FILESWR(v, prf, res, depth, fit_names);
    std::string name = fit_names(v.iong);
    name[batch_prefix(v).size()] = 'u';
    return name;
}

// The header values in the file's order.
template <class F>
void for_each_key_value(PileupCacheKey& k, F&& f) {
    // Writer and reader both go through this list, so their order cannot drift apart. The 22
    // values match pileup_header_lines; a field added to PileupCacheKey belongs here too, or it
    // would be compared on reading without having been stored.
    f(k.lld_set); f(k.lld_ch); f(k.pure_simulation); f(k.pileup_model); f(k.pilupfct);
    f(k.pur); f(k.TpTw); f(k.gamma_amsel); f(k.purco); f(k.pulse_type); f(k.r_molodtsov);
    f(k.blr); f(k.first_pulse_lost); f(k.realtime); f(k.livetime); f(k.nch); f(k.gain);
    f(k.offset); f(k.quadratic); f(k.xcmprfct); f(k.pileup_t1t2); f(k.counts_fingerprint);
}

void write_cache(Vlkcom& v, const PileupCacheKey& key) {
    const std::filesystem::path path =
        sample_file_path(v, v.pileup_setup.pileup_file(v.iong));
    const std::size_t n = static_cast<std::size_t>(key.nch);
    replace_file(path, "Cannot write the pile-up file ", [&](std::ostream& out) {
        out << pileup_cache_text(key, v.channel_work.pup.flat().first(n),
                                 v.channel_work.pupgains.flat().first(n),
                                 v.channel_work.puplosses.flat().first(n));
    });
}

bool reuse_cache(Vlkcom& v, const PileupCacheKey& key) {
    const std::string& name = v.pileup_setup.pileup_file(v.iong);
    auto in = FreeFormReader::open(sample_file_path(v, name));
    if (!in) return false;
    FArray<float, 1>& pup = v.channel_work.pup;
    if (!read_pileup_cache(*in, key, pup.flat(), v.channel_work.pupgains.flat(),
                           v.channel_work.puplosses.flat()))
        return false;
    v.platform->message("previously calculated pileup is used: " + fmt::pad(name, 12));
    return true;
}

// ---- The reduced spectrum ------------------------------------------------------------

// What the channel reduction changes, kept to be put back.
struct Saved {
    int nch = 0;
    float offset = 0, gain = 0, quadratic = 0, xcmprfct = 1;
    int lld_ch = 0;
};

// Shrinks the current spectrum in place by the factor f and returns the settings it overwrote. The
// counts go to pileup_full_data before COMPRESSDATA runs, since the full counts cannot be
// recovered from reduced ones.
Saved reduce(Vlkcom& v, int f) {
    const int g = v.iong;
    FArray<float, 2>& p = v.geo_params.exp_par;
    Saved s{v.geometry_setup.nch(g), p(exp_slot::kOffset, g), p(exp_slot::kGain, g), p(exp_slot::kQuadratic, g),
            v.geometry_setup.xcmprfct(g), v.pileup_setup.lld_ch(g)};
    for (int i = 1; i <= s.nch; ++i) v.scratch_buffers.pileup_full_data(i) = v.spectrum_set.data(i, g);
    v.geometry_setup.xcmprfct(g) = static_cast<float>(f);
    float cubic = 0;
    // The old calibration is passed from s because the new one goes into the same exp_par slots.
    CHANGE_X_SCALE(v, g, true, s.offset, s.gain, s.quadratic, 0.0f, p(exp_slot::kOffset, g), p(exp_slot::kGain, g),
                   p(exp_slot::kQuadratic, g), cubic);
    v.geometry_setup.nch(g) = s.nch / f;
    COMPRESSDATA(v, f);
    // The discriminator moves to the reduced channel that holds it (at least channel 1).
    if (v.pileup_setup.lld_set(g)) v.pileup_setup.lld_ch(g) = std::max(1, compressed_channel(s.lld_ch, f));
    return s;
}

// Undoes reduce. The loop needs the full length s.nch, and the discriminator is put back under the
// same test that let reduce move it.
void restore(Vlkcom& v, const Saved& s) {
    const int g = v.iong;
    FArray<float, 2>& p = v.geo_params.exp_par;
    v.geometry_setup.nch(g) = s.nch;
    for (int i = 1; i <= s.nch; ++i) v.spectrum_set.data(i, g) = v.scratch_buffers.pileup_full_data(i);
    p(exp_slot::kQuadratic, g) = s.quadratic;
    p(exp_slot::kGain, g) = s.gain;
    p(exp_slot::kOffset, g) = s.offset;
    v.geometry_setup.xcmprfct(g) = s.xcmprfct;
    if (v.pileup_setup.lld_set(g)) v.pileup_setup.lld_ch(g) = s.lld_ch;
}

void set_energy_table(Vlkcom& v, PileupWork& w) {
    const int N = v.run_constants.pileup_nch;
    // First channel that takes part in the pulse-pair models: 2 for pileup_nch below 384, 3 from
    // 384 and 4 from 512 up.
    w.ch_first = std::clamp(4 * N / 512, 2, 4);
    // On a linear scale the energies of channels a and b add up to that of channel a + b +
    // ch_shift. With offset 20 and gain 2, zero energy lies at channel -10, the shift is about 10,
    // and (20 + 2a) + (20 + 2b) = 20 + 2(a + b + 10).
    w.ch_shift = channel_int(0.5f - E2CHANNEL(v, v.iong, 0.0f));
    const int n2 = 2 * v.geometry_setup.nch(v.iong);
    // The table covers twice the current channel count because two pulses can sum to an energy
    // above the last channel.
    for (int i = 1; i <= n2; ++i) v.scratch_buffers.pileup_energy(i) = CHANNEL2E(v, v.iong, i);
}

bool skipped(const Vlkcom& v) {
    const int g = v.iong;
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.is_pixe(g) || gs.is_sims(g) || gs.is_nrp(g)) return true;
    if (v.batch_entry.link1(v.isample, g) != 0) return true;
    // The negated comparison skips a NaN real time as well as zero and negative ones.
    if (!(v.pileup_setup.realtime(g) > 0.0f)) return true;
    // This test also ends later calls for a spectrum whose factor XPILEUP has set to 0.
    return !(v.pileup_setup.pilupfct(g) > 1e-15f);
}

// back = (back less the pile-up it held) + pup, on channels 1..nch.
void put_into_background(Vlkcom& v) {
    // Only the change against the pile-up already held is added, so repeated calls do not pile it
    // up twice: a back of 10 that holds 2 becomes 11 for a new pup of 3. back_pileup must be
    // updated after back, which still needs the old value.
    const int g = v.iong;
    for (int i = 1; i <= v.geometry_setup.nch(g); ++i) {
        const float pup = v.channel_work.pup(i);
        v.spectrum_set.back(i, g) += pup - v.spectrum_set.back_pileup(i, g);
        v.spectrum_set.back_pileup(i, g) = pup;
    }
}

}  // namespace

std::string counts_fingerprint(std::span<const float> counts) {
    std::uint64_t hash = 14695981039346656037ull;
    for (float c : counts) {
        // The bit pattern is hashed, low byte first by shifting, so the result does not depend on
        // the byte order of the machine; 0.0 and -0.0 count as different.
        const auto bits = std::bit_cast<std::uint32_t>(c);
        for (int b = 0; b < 4; ++b) {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    // Digits are filled from the right, lowest four bits first, and leading zeros stay, which
    // keeps the length at 16.
    std::string text(16, '0');
    for (int d = 15; d >= 0; --d) {
        text[static_cast<std::size_t>(d)] = kHex[hash & 0xfu];
        hash >>= 4;
    }
    return text;
}

// Has to be taken on the full channel scale: reduce changes nch, the calibration, xcmprfct, lld_ch
// and the counts, all of which enter the key.
PileupCacheKey pileup_cache_key(const Vlkcom& v) {
    const int g = v.iong;
    const PileupSetup& p = v.pileup_setup;
    PileupCacheKey k;
    k.lld_set = p.lld_set(g);
    k.lld_ch = p.lld_ch(g);
    k.pure_simulation = v.run_options.pure_simulation;
    k.pileup_model = p.pileup_model(g);
    k.pilupfct = p.pilupfct(g);
    k.pur = p.pur(g);
    k.TpTw = p.TpTw(g);
    k.gamma_amsel = p.gamma_amsel(g);
    k.purco = p.purco(g);
    k.pulse_type = p.pulse_type(g);
    k.r_molodtsov = p.r_molodtsov(g);
    k.blr = p.blr(g);
    k.first_pulse_lost = p.first_pulse_lost(g);
    k.realtime = p.realtime(g);
    k.livetime = p.livetime(g);
    k.nch = v.geometry_setup.nch(g);
    k.gain = v.geo_params.exp_par(exp_slot::kGain, g);
    k.offset = v.geo_params.exp_par(exp_slot::kOffset, g);
    k.quadratic = v.geo_params.exp_par(exp_slot::kQuadratic, g);
    k.xcmprfct = v.geometry_setup.xcmprfct(g);
    k.pileup_t1t2 = p.pileup_t1t2(g);
    k.counts_fingerprint = counts_fingerprint(
        v.spectrum_set.data.column(g).first(static_cast<std::size_t>(std::max(k.nch, 0))));
    return k;
}

std::string pileup_cache_text(const PileupCacheKey& key, std::span<const float> pup,
                              std::span<const float> gains, std::span<const float> losses) {
    std::string text;
    // A copy, because for_each_key_value takes a key it may modify, as the reader needs.
    PileupCacheKey k = key;
    for_each_key_value(k, [&](const auto& value) {
        text += fmt::list(value);
        text += '\n';
    });
    for (std::size_t i = 0; i < static_cast<std::size_t>(key.nch); ++i) {
        text += fmt::list(pup[i], gains[i], losses[i]);
        text += '\n';
    }
    return text;
}

bool read_pileup_cache(FreeFormReader& in, const PileupCacheKey& key, std::span<float> pup,
                       std::span<float> gains, std::span<float> losses) {
    in.read_quietly();
    PileupCacheKey stored;
    bool ok = true;
    for_each_key_value(stored, [&](auto& value) {
        // After the first failed read the remaining fields are left alone and the result is a
        // miss.
        if (ok) ok = in.try_read(value);
    });
    // The comparison is exact, reals included, so the slightest change of a setting forces a new
    // calculation; a NaN in the key never matches.
    if (!ok || !(stored == key) || key.nch < 0) return false;
    const std::size_t n = static_cast<std::size_t>(key.nch);
    if (pup.size() < n || gains.size() < n || losses.size() < n) return false;
    // Read into a copy first: a damaged file leaves the vectors as they were.
    std::vector<float> values(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!in.try_read(values[3 * i], values[3 * i + 1], values[3 * i + 2])) return false;
    }
    // Reached only when all n lines were read.
    for (std::size_t i = 0; i < n; ++i) {
        pup[i] = values[3 * i];
        gains[i] = values[3 * i + 1];
        losses[i] = values[3 * i + 2];
    }
    return true;
}

// Chooses the scale, prepares the pulse data, runs the model and returns to the full scale, also
// when the model fails.
bool pileup_spectrum(Vlkcom& v) {
    const int g = v.iong;
    PileupWork w;
    const int N = v.run_constants.pileup_nch;
    const int nch = v.geometry_setup.nch(g);
    Saved saved;
    if (N > 0 && nch >= 2 * N) {
        // Integer division leaves at least N channels: with N = 256, 1000 channels give a factor
        // of 3 and a reduced length of 333, while 511 channels are not reduced.
        w.compr_factor = nch / N;
        saved = reduce(v, w.compr_factor);
    }
    // Must follow the reduction, as the energies are those of the reduced channels.
    set_energy_table(v, w);
    set_pulse_shape(v, w);
    bool done = true;
    if (v.pileup_setup.pileup_model(g) < 3) {
        done = fast_pileup(v, w);
    } else {
        pulse_pair_pileup(v, w);
    }
    if (w.compr_factor >= 2) {
        // The pile-up is spread back while the spectrum is still on its reduced scale; restore
        // comes afterwards.
        if (done) RESTOREPILE(v, w.compr_factor);
        restore(v, saved);
    }
    return done;
}

void XPILEUP(Vlkcom& v) {
    if (skipped(v)) return;
    const int g = v.iong;
    // Set before the cache is tried, since reuse_cache and write_cache both take the file name
    // from here.
    v.pileup_setup.pileup_file(g) = cache_name(v);
    const PileupCacheKey key = pileup_cache_key(v);
    if (reuse_cache(v, key)) {
        put_into_background(v);
        return;
    }
    if (!pileup_spectrum(v)) {
        v.platform->message("pileup factor corrected to 0.");
        // A zero factor makes skipped() return true on the next call, so the failed calculation is
        // not repeated and no cache file is written.
        v.pileup_setup.pilupfct(g) = 0.0f;
        return;
    }
    put_into_background(v);
    write_cache(v, key);
}

}  // namespace vlk
