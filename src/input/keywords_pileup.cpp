// Pile-up and the lower-level discriminator: "pile", "lld".
#include <algorithm>
#include <string>

#include "input/keyword_context.h"
#include "toolbox/channel_compression.h"

namespace vlk::keywords {

namespace {

// The words a pile-up line reads by model (0: none named): the shaping time and the rejector
// time, then the pulse-shape words of the model.
constexpr int kPileupWords[] = {4, 4, 5, 6, 8};

int pileup_model_code(const std::string& word) {
    const std::string code = word.substr(0, 2);
    if (code == "vk") return 1;
    if (code == "ga") return 2;
    if (code == "wg") return 3;
    if (code == "mg") return 4;
    return 0;
}

// A pile line that selects no model leaves the spectrum on model 0: no pile-up without a
// shaping time, else the first fast model. A line written as a switch ("pile on", "pileup
// on") would otherwise do that without a word.
void warn_no_model(const Context& c) {
    const std::string outcome = c.v.pileup_setup.pilupfct(c.g) > 1e-15f
                                    ? "pile-up is computed with the first fast model (that of vk)"
                                    : "no pile-up is computed";
    const std::string where = " Warning: the pile-up line of geometry file " + c.file.where();
    if (c.nw() == 2 && pileup_model_code(c.lw(2)) != 0) {
        c.message(where + " gives the model \"" + c.w(2) + "\" but no shaping time: " + outcome);
        return;
    }
    const std::string word = c.nw() < 2 ? "" : " with \"" + c.w(2) + "\"";
    c.message(where + " names no pile-up model" + word + " (the model words are vk, ga, wg and mg): " + outcome);
}

// The pulse-shape words of the chosen model, from word 5 on.
void model_parameters(Context& c, int model, const std::string& wrong) {
    PileupSetup& p = c.v.pileup_setup;
    const int g = c.g;
    const int nw = c.nw();
    auto guarded = [&](int k, auto& out) {
        if (!c.number(k, out)) c.stop(wrong);
    };
    if (model == 2 && nw >= 5) {
        guarded(5, p.gamma_amsel(g));
        if (p.gamma_amsel(g) < 0.0f) {
            p.gamma_amsel(g) = 0.0f;
            c.message("gamma_amsel corrected to 0");
        } else if (p.gamma_amsel(g) > 1.0f) {
            p.gamma_amsel(g) = 1.0f;
            c.message("gamma_amsel corrected to 1");
        }
    }
    if (model == 3) {
        if (nw >= 5) {
            guarded(5, p.TpTw(g));
            if (p.TpTw(g) < 0.0f) p.TpTw(g) = 1.9f;
        }
        if (nw >= 6) guarded(6, p.purco(g));
    }
    if (model == 4) {
        // The pulse model knows the CR-RC (1) and CR-2RC (2) filters, and its width is a
        // function of ln R.
        if (nw >= 5) {
            guarded(5, p.pulse_type(g));
            if (p.pulse_type(g) != 1 && p.pulse_type(g) != 2) c.stop(wrong);
        }
        if (nw >= 6) {
            guarded(6, p.r_molodtsov(g));
            if (!(p.r_molodtsov(g) > 0.0f)) c.stop(wrong);
        }
        if (nw >= 7) {
            guarded(7, p.blr(g));
            p.pileup_t1t2(g) = p.blr(g) > 0.0f;
        }
        if (nw >= 8) {
            int lost = 0;
            guarded(8, lost);
            if (lost == 1) p.first_pulse_lost(g) = false;
            if (lost == 2) p.first_pulse_lost(g) = true;
        }
    }
}

}  // namespace

void kw_pile(Context& c) {
    PileupSetup& p = c.v.pileup_setup;
    const int g = c.g;
    const int model = c.nw() < 3 ? 0 : pileup_model_code(c.lw(2));
    // Words beyond those that the model reads were never read: the run ends, as it does for a
    // word of the model's that is no number.
    const int most = kPileupWords[model];
    if (c.nw() > most) {
        c.refuse_line((model == 0 ? std::string("a pile-up line without a model word (vk, ga, wg or mg)")
                                  : "the pile-up model \"" + c.w(2).substr(0, 2) + "\"") +
                      " reads at most " + std::to_string(most) + " words, the line has " + std::to_string(c.nw()));
    }
    p.pur_on(g) = false;
    p.first_pulse_lost(g) = false;
    p.pileup_t1t2(g) = false;
    p.TpTw(g) = 1.9f;
    p.gamma_amsel(g) = 0.2f;
    p.purco(g) = 1.2f;
    p.pulse_type(g) = 2;
    p.r_molodtsov(g) = 1000.0f;
    p.blr(g) = 0.0f;
    if (c.nw() < 3) {
        p.pileup_model(g) = 0;
        warn_no_model(c);
        return;
    }
    p.pileup_model(g) = model;
    const std::string wrong = " Something wrong with the pileup correction in geometry file " + c.name(40);
    if (!c.number(3, p.pilupfct(g))) c.stop(wrong);
    p.pilupfct(g) = std::max(p.pilupfct(g), 1e-15f);
    if (model == 0) warn_no_model(c);
    if (c.nw() >= 4) {
        if (!c.number(4, p.pur(g))) c.stop(wrong);
        p.pur_on(g) = p.pur(g) > 0.0f;
    }
    model_parameters(c, model, wrong);
}

void kw_lld(Context& c) {
    PileupSetup& p = c.v.pileup_setup;
    if (c.lw_starts(2, "off")) {
        p.lld_fixed(c.g) = true;
        return;
    }
    p.lld_set(c.g) = true;
    c.input_number(2, p.lld_ch(c.g));
    // Given in channels of the data file: a spectrum summed on reading has it in the summed
    // channel that holds it.
    int& lld = p.lld_ch(c.g);
    if (lld >= 1) lld = compressed_channel(lld, c.v.geometry_setup.xcmprfct(c.g));
}

}  // namespace vlk::keywords
