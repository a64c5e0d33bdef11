// Cross sections, corrections and fit switches: "ebsfiles", "path_sigma", "path_data",
// "nores", "allres", "autol", "flagvar", "xml", "cros", and the element lines without a
// keyword (multiple-scattering correction, cross-section file, thin-film background).
#include <algorithm>
#include <iterator>

#include "toolbox/format.h"
#include "toolbox/words.h"
#include "input/keyword_context.h"
#include "elements/element_names.h"

namespace vlk::keywords {

namespace {

// Sets flag(i, g) of every sample element, or of the elements that words 2.. name; a word
// that names none of them is passed over and said.
void flag_elements(Context& c, FArray<bool, 2>& flag) {
    if (c.nw() == 1) {
        for (int i = 1; i <= c.v.sizing.nels; ++i) flag(i, c.g) = true;
        return;
    }
    for (int k = 2; k <= c.nw(); ++k) {
        const int i = c.sample_element(c.w(k));
        if (i > 0) {
            flag(i, c.g) = true;
        } else {
            c.word_not_used(k, is_element_name(c.v, c.w(k)) ? "the sample has no element " + c.w(k)
                                                           : "it names no element or isotope");
        }
    }
}

std::string structure_file_name(const Vlkcom& v) {
    const FArray<std::string, 1>& names = v.batch_entry.structure_file;
    if (!names.allocated() || v.isample < 1 || v.isample > names.ubound(1)) return {};
    return names(v.isample);
}

// The correction line after a one-word element line: L c1 c2 c3 c4, or L c1 V.
void ms_correction_numbers(Context& c, int i) {
    MsPoly& p = c.v.ms_poly;
    const int g = c.g;
    const std::string wrong = " There is something wrong with the non-R/plural scatt in geometry file " + c.name(40);
    auto fail = [&] {
        c.console(wrong);
        c.stop({});
    };
    int limit = 0;
    if (!c.number(1, limit)) fail();
    float coef[5] = {};
    const int count = c.nw();
    for (int k = 2; k <= count; ++k) {
        if (!c.number(k, coef[k - 1])) fail();
    }
    const float L = static_cast<float>(limit);
    p.ms_limit(i, g) = limit;
    if (count == 5) {
        for (int k = 1; k <= 4; ++k) p.mspoly(i, k, g) = coef[k];
        p.val_cutoff(i, g) = ((coef[4] * L + coef[3]) * L + coef[2]) * L + coef[1];
    } else {
        const float c1 = coef[1], cutoff = coef[2];
        p.mspoly(i, 1, g) = c1;
        p.val_cutoff(i, g) = cutoff;
        p.ms_mode(i, g) = cutoff == 1.0f ? 1 : 2;
        c.v.run_options.mspoly_step = 1000.0f;
        // A cubic through V at channel L; a limit of 0 or below means no correction.
        if (limit <= 0) {
            p.ms_limit(i, g) = 0;
        } else {
            const float c4 = -5e-9f;
            const float c3 = (c1 - cutoff) / (L * L) + 7.5e-9f * L;
            const float c2 = (cutoff - c1) / L - (c3 + c4 * L) * L;
            p.mspoly(i, 2, g) = c2;
            p.mspoly(i, 3, g) = c3;
            p.mspoly(i, 4, g) = c4;
        }
    }
    if (c.v.run_options.mspoly_fit == 1) p.ms_fit(i, g) = 1;
}

// The element line of a multiple-scattering correction names an element the sample lacks
// (a geometry file copied from another sample): the element line and its line of
// corrections are passed over, and said, as a cross-section, stopping or model line for an
// absent element is. A line after it that holds no corrections is read as a line of its own.
void absent_element_correction(Context& c) {
    const std::string why = "the sample has no element " + c.w(1);
    if (!c.read_following_line("the line of the element's multiple-scattering corrections")) {
        c.keyword_line_not_used(why);
        c.next = Next::end_section;
        return;
    }
    PARSE(c.v);
    bool corrections = c.nw() == 3 || c.nw() == 5;
    for (int k = 1; corrections && k <= c.nw(); ++k) {
        float x = 0.0f;
        corrections = c.number(k, x);
    }
    if (!corrections) {
        c.keyword_line_not_used(why);
        c.next = Next::dispatch_lowered;
        return;
    }
    c.keyword_line_not_used(why + "; its multiple-scattering corrections on line " +
                            std::to_string(c.file.line_number()) + " are not used either");
}

}  // namespace

void kw_ebsfiles(Context& c) {
    c.v.geometry_setup.f_ebsfiles(c.g) = true;
    c.v.xsec_table.ebs_file(c.g) = c.w(2);
}

void kw_path_sigma(Context& c) { c.v.xsec_table.path_sigma(c.g) = c.w(2); }

void kw_path_data(Context& c) { c.v.geometry_setup.path_data(c.g) = c.w(2); }

void kw_nores(Context& c) {
    if (c.nw() == 1) c.v.geometry_setup.res_conv_none(c.g) = true;
    flag_elements(c, c.v.xsec_table.nores_flag);
}

void kw_allres(Context& c) {
    GeometrySetup& gs = c.v.geometry_setup;
    const bool off = gs.autol_off(c.g) || (c.pass == Pass::sizing2 && gs.is_sims(c.g));
    if (!off) gs.auto_sublayers(c.g) = true;
    if (c.nw() == 1) gs.res_conv_all(c.g) = true;
    flag_elements(c, c.v.xsec_table.res_request);
}

void kw_autol(Context& c) {
    GeometrySetup& gs = c.v.geometry_setup;
    if (c.nw() == 1) gs.auto_sublayers(c.g) = true;
    if (c.nw() != 2) return;
    if (!c.lw_starts(2, "off")) {
        c.not_used("the word after \"autol\" can only be \"off\"");
        return;
    }
    if (c.full() && gs.nrp_reswidth(c.g) > 0.0f) {
        gs.autol_off_nrp(c.g) = true;
    } else {
        gs.autol_off(c.g) = true;
    }
}

void kw_flagvar(Context& c) {
    struct Slot {
        const char* code;  // characters 9 and 10 of the keyword word
        exp_slot::Slot slot;
        const char* text;
    };
    static constexpr Slot kSlots[] = {{"co", exp_slot::kGain, " Gain in geometry "},
                                      {"of", exp_slot::kOffset, " Offset in geometry "},
                                      {"ch", exp_slot::kCharge, " Charge in geometry "},
                                      {"qu", exp_slot::kQuadratic, " Quad term in geometry "}};
    const std::string w1 = c.lw(1);
    const std::string code = w1.size() >= 10 ? w1.substr(8, 2) : std::string();
    const Slot* s = std::find_if(std::begin(kSlots), std::end(kSlots), [&](const Slot& k) { return code == k.code; });
    // A switch that chooses none of the four would leave the quantity the user meant to hold
    // fitted without a word.
    if (s == std::end(kSlots)) {
        c.not_used("characters 9 and 10 of \"" + c.w(1) +
                   "\" choose none of the fit switches flagvar_co (gain), flagvar_of (offset), flagvar_ch (charge) "
                   "and flagvar_qu (quadratic term)");
        return;
    }
    bool& fit = c.v.geo_params.fit_par(s->slot, c.g);
    if (c.lw_starts(2, "on")) {
        fit = true;
    } else if (c.lw_starts(2, "off")) {
        fit = false;
    } else {
        c.not_used("\"" + c.w(2) + "\" is neither \"on\" nor \"off\"");
        return;
    }
    c.message(s->text + fmt::I(c.g, 2) + " " + c.name(20) + " changes: " + (fit ? "T" : "F"));
}

void kw_xml(Context& c) {
    c.console(" XML output not supported: no agreement between different code developers");
    c.v.geometry_setup.xml_requested = true;
}

void kw_cros(Context& c) {
    if (identify(c.v, c.w(2)).first < 0) {
        c.stop({}, "There is something wrong with the MCMC non-R in some geometry file");
    }
    XsecFit& x = c.v.xsec_fit;
    const std::vector<int> elements = c.sample_elements(c.w(2));
    if (elements.empty()) {
        c.not_used("the sample has no element " + c.w(2) + " whose cross section could be fitted");
        return;
    }
    for (int i : elements) {
        c.v.sample_element.flag_xnr_el(i) = true;
        x.xnr_fitted = true;
        x.xnr_fit_el = i;
        x.xnr_fit_line_geo = c.g;
        x.xnr_fit_line = c.keyword_line;
    }
    if (c.nw() == 4) {
        const std::string wrong = " Something wrong with the energy window of the fitted cross section in geometry file " +
                                  c.name(40);
        if (!c.number(3, x.xnr_fit_emin) || !c.number(4, x.xnr_fit_emax)) c.stop(wrong);
    }
}

void line_ms_correction(Context& c) {
    c.require_element_word(" Something wrong with geometry file " + c.name(20) + ":" + fmt::pad(c.w(1), 20));
    const int i = c.sample_element(c.w(1));
    if (i == 0) {
        absent_element_correction(c);
        return;
    }
    // The element's line holds nothing by itself: without its line of corrections it is
    // passed over, and said.
    const std::string without = "the line of the element's multiple-scattering corrections (3 or 5 numbers)";
    if (!c.read_following_line("the line of the element's multiple-scattering corrections")) {
        c.keyword_line_not_used("the file ends where " + without + " belongs");
        c.next = Next::end_section;
        return;
    }
    PARSE(c.v);
    if (c.nw() != 5 && c.nw() != 3) {
        c.keyword_line_not_used("the line after it is not " + without);
        c.next = Next::dispatch_lowered;
        return;
    }
    if (c.full()) ms_correction_numbers(c, i);
}

void line_xsec_file(Context& c) {
    c.v.xsec_fit.xnr_fit_geo = c.g;
    c.require_element_word({});
    const int i = c.sample_element(c.w(1));
    if (i > 0) {
        c.v.xsec_table.nonrut_file(i, c.g, 1) = c.w(2);
        c.v.xsec_table.nonrut_line(i, c.g) = c.file.line_number();
        if (c.pass == Pass::sizing2) c.v.xsec_table.res_request(i, c.g) = true;
        return;
    }
    c.message(" Element " + fmt::pad(c.w(1), 5) + " is not in STR file " + fmt::pad(structure_file_name(c.v), 12) +
              " but is in GEO file " + c.name(12) + " (line " + std::to_string(c.file.line_number()) +
              "): its cross-section file " + c.w(2) + " is not used");
}

void line_thin_film(Context& c) {
    const std::string wrong = " Something wrong with the thin film PS correction in geometry file " + c.name(40);
    c.require_element_word(wrong);
    const int i = c.sample_element(c.w(1));
    if (i == 0) c.stop(" There is something wrong with the thin film PS correction in geometry file " + c.name(40));
    ThinFilmPs& t = c.v.thin_film_ps;
    if (!c.number(2, t.cpstf(i, c.g)) || !c.number(3, t.tf_first(i, c.g)) || !c.number(4, t.tf_last(i, c.g))) {
        c.stop(wrong);
    }
}

}  // namespace vlk::keywords
