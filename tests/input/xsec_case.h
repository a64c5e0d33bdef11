// A sample of two elements and one spectrum whose cross-section files the tests write in a
// scratch folder (the current folder while the case lives).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk::testing {

struct XsecCase {
    SampleState s{2, 1, false, 6000};
    ScratchFolder dir;
    Vlkcom& v = s.v;

    XsecCase() {
        select_spectrum(v, 1);
        v.batch_entry.geo_file.allocate("geo_file", 1, 1);
        v.batch_entry.geo_file(1, 1) = "run.geo";
        v.geometry_setup.is_rbs(1) = true;
        for (int i = 1; i <= 2; ++i)
            for (int k = 1; k <= 3; ++k) v.xsec_table.nonrut_form(i, 1, k) = true;
    }

    // Writes `text` as the cross-section file of element i.
    void file(const std::string& name, std::string_view text, int i = 1) {
        dir.write(name, text);
        v.xsec_table.nonrut_file(i, 1, 1) = name;
    }
    // Names a file of the test data as the cross-section file of element i.
    void data_file(const std::string& name, int i = 1) {
        v.xsec_table.nonrut_file(i, 1, 1) = std::string(VLK_TEST_DATA) + "/" + name;
    }

    int n(int i = 1) const { return v.xsec_table.nxnr(i, 1); }
    float x(int k, int i = 1) const { return v.xsec_table.xnr(k, i, 1); }
    float y(int k, int i = 1) const { return v.xsec_table.ynr(k, i, 1); }
    std::vector<float> energies(int i = 1) const {
        std::vector<float> e;
        for (int k = 1; k <= n(i); ++k) e.push_back(x(k, i));
        return e;
    }
    std::vector<float> values(int i = 1) const {
        std::vector<float> e;
        for (int k = 1; k <= n(i); ++k) e.push_back(y(k, i));
        return e;
    }
    // Form flags 1..3 of element i as "TTF".
    std::string form(int i = 1) const {
        std::string f;
        for (int k = 1; k <= 3; ++k) f += v.xsec_table.nonrut_form(i, 1, k) ? 'T' : 'F';
        return f;
    }
    std::vector<std::string> console() const { return s.console(); }
};

}  // namespace vlk::testing
