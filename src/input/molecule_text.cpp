/*
 * Cuts a molecule text into bracketed groups and picks the element names out of each group's
 * words. The splitter returns views into the caller's text, so that text must outlive the list.
 * The word picker leaves its split in v.input, where the molecule builder then reads the
 * stoichiometries and density.
 */
#include "input/molecule_text.h"

#include <algorithm>
#include <string>

#include "toolbox/words.h"

namespace vlk {

std::vector<SubmoleculeText> split_molecule_text(std::string_view text) {
    std::vector<SubmoleculeText> subs;
    std::size_t cursor = 0;
    for (;;) {
        const std::size_t open = text.find('(', cursor);
        if (open == std::string_view::npos) {
            if (subs.empty()) subs.push_back({text, false, true, {}, true});
            return subs;
        }
        SubmoleculeText s;
        s.bracketed = true;
        const std::size_t close = text.find(')', open + 1);
        if (close == std::string_view::npos) {
            s.closed = false;
            s.has_fraction = false;
            subs.push_back(s);
            return subs;
        }
        // For "( Si 1 O 2 ) 0.3", open is 0 and close 11, so 8 characters from position 2 give "Si
        // 1 O 2"; "()" gives length 0 instead of wrapping below zero.
        const std::size_t length = close > open + 3 ? close - open - 3 : 0;
        s.words = text.substr(open + 2, length);
        const std::size_t rest = std::min(close + 2, text.size());
        s.fraction_text = text.substr(rest);
        cursor = text.find_first_not_of(" \t", rest);
        s.has_fraction = cursor != std::string_view::npos;
        subs.push_back(s);
        if (!s.has_fraction) return subs;
    }
}

std::vector<MoleculeName> submolecule_element_words(Vlkcom& v, std::string_view words) {
    v.input.input_line = std::string(words);
    PARSE(v);
    const int n = v.input.nwords;
    if (n == 0) return {};
    if (n <= 2) return {MoleculeName{v.input.words(1), true}};
    std::vector<MoleculeName> names;
    // Integer division drops an odd last word, the density: "Si 1 O 2 6.6" has 5 words and yields
    // Si and O.
    for (int p = 1; p <= n / 2; ++p) names.push_back(MoleculeName{v.input.words(2 * p - 1), false});
    return names;
}

}  // namespace vlk
