// The header lines of a geometry file that the first read and the REPEAT re-read share:
// beam energy, resolution, geometry type, angles, solid angle and energy calibration, with
// their checks. Used by geometry_header.cpp and geometry_repeat.cpp only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "toolbox/free_form.h"
#include "datamodel/vlkcom.h"
#include "input/text_file.h"

namespace vlk {

// Reads the header lines of spectrum `ig` of the current sample from an open geometry
// file. Each line goes into the shared input line and is split into words; a number is
// read from its word in free form, and one that does not read ends the run naming the
// file and the line.
//
// The numbers of a line are separated by blanks, tabs or commas, as in every free-form list:
// "2.0,10.0" is a gain and an offset, "201,450,451,701" two fit windows. A word that is one
// number written with a decimal comma or thousands separators is refused where a real is
// read from it ("2000,5" as the beam energy, "1,98 10" as a calibration), and a number with
// thousands separators and a decimal point ("1,234.5") wherever it stands; channels and
// layout codes are integers, and there a comma between digits separates two of them.
class GeoHeaderLines {
public:
    GeoHeaderLines(Vlkcom& v, TextFile& file, int ig) : v_(v), file_(file), ig_(ig) {}

    // How a line is split: a line of numbers at blanks, tabs and commas; a line of names
    // (particles, a file name) at blanks and tabs only.
    enum class Split { numbers, names };

    // The next line; `what` names it when the file ends first. Lines beginning with a
    // backslash are passed over when `skip_comments`. The file line of the k-th header line
    // read goes into geometry_setup.header_line(ig, k).
    void next(std::string_view what, bool skip_comments = true, Split split = Split::numbers);

    int nwords() const { return v_.input.nwords; }
    const std::string& word(int i) const { return v_.input.words(i); }
    const std::string& line() const { return v_.input.input_line; }
    // The line's words as written, split at blanks and tabs only, without the commas at
    // their ends: written word k, their count, and the written word that word i stands in
    // ("2.0,10.0" for both words of that list).
    const std::string& written_word(int k) const { return written_[static_cast<std::size_t>(k - 1)]; }
    int written_words() const { return static_cast<int>(written_.size()); }
    int written_at(int i) const { return origin_[static_cast<std::size_t>(i - 1)]; }

    // Word i read as a number, the value `field` names (the beam energy, ...); a missing
    // word or one that does not read, a decimal comma among them, ends the run naming the
    // file, the line and the field.
    template <class T>
    void number(int i, T& value, std::string_view field) const {
        if (i > nwords()) fail("Missing number " + std::to_string(i) + " on this line");
        refuse_comma_number(i, field, !std::is_integral_v<T>);
        auto r = reader(word(i));
        if (r->read_outcome(value) != FreeFormReader::Outcome::ok) number_failure(*r, i, field);
    }
    // Ends the run, naming the field, when word i stands in a number written with thousands
    // separators and a decimal point, or, with `real`, in any number whose comma is a decimal
    // sign or a thousands separator (number_text::comma_number).
    void refuse_comma_number(int i, std::string_view field, bool real) const;
    // Change-amplitude rule: word i, when it reads as a number, becomes chpar(k, ig), and
    // a value above 0 makes slot k fitted. A word that does not read is passed over, and so
    // is i = 0 (no such word).
    void amplitude(int i, exp_slot::Slot k);

    // The words of the line that read as numbers, in order: a word that is no number (a
    // note) is not counted, so the amplitudes of a line are its numbers after the values.
    std::vector<int> number_words() const;
    // The word of the n-th number of the line (n from 1); 0 when the line has fewer.
    int number_word(int n) const;
    // Names, as a warning naming the file and the line, the numbers of the line after the
    // first `taken` (which the line's form does not take): "<form>; \"<numbers>\" is not
    // read". Nothing when there are none.
    void note_unread_numbers(int taken, std::string_view form) const;

    // The particle line just read is remembered: the technique follows from it, and a
    // check on a later line (the recoil angle) names it.
    void note_particle_line() {
        particle_line_ = file_.line_number();
        particle_text_ = line();
    }
    int particle_line() const { return particle_line_; }
    const std::string& particle_text() const { return particle_text_; }

    // The geometry file's name cut or padded to `width` characters, as messages show it.
    std::string file_name(int width) const;
    [[noreturn]] void fail(std::string_view message) const { file_.fail(message); }

    Vlkcom& v() const { return v_; }
    TextFile& file() const { return file_; }
    int ig() const { return ig_; }

private:
    [[noreturn]] void number_failure(const FreeFormReader& r, int i, std::string_view field) const;
    // A free-form reader of `text` whose messages name the file and the current line.
    std::unique_ptr<FreeFormReader> reader(const std::string& text) const;

    Vlkcom& v_;
    TextFile& file_;
    int ig_;
    int particle_line_ = 0;
    std::string particle_text_;
    int lines_read_ = 0;
    std::vector<std::string> written_;  // the line's blank-separated words
    std::vector<int> origin_;           // origin_[i - 1]: the written word of word i
};

// The words of a line of numbers of a geometry header as the reader splits it: at blanks and
// tabs (the first 132 characters, as every line is read), and at commas, a comma next to a
// blank or another comma adding no word.
std::vector<std::string> header_number_words(std::string_view line);

// The beam energy and its amplitude as the reader of line 4 takes them from the line's text
// (read_beam_line): the first word and the second word that reads as a number. `energy` is 0
// when the first word is no number (the reader then ends the run naming the line) and
// `amplitude` 0 when there is no second number; `file` names the file in the messages of the
// number reader.
struct BeamLineNumbers {
    float energy = 0.0f;
    float amplitude = 0.0f;
};
BeamLineNumbers beam_line_numbers(const std::string& file, std::string_view line);

// Format line (always the first line of the file, never a comment): the data layout code
// into data_format_code(ig) and, when the line has a second word, the wanted channel count
// into data_format2(ig). A code that names no layout that can be read (outside 0..35, or
// 17) and a negative wanted count end the run.
void read_format_line(GeoHeaderLines& h);

// In the three readers below, `first_read` marks the first read of the header; the REPEAT
// re-read takes the values alone: no change amplitudes, no resonance-profiling values and
// no energy-spread switches.

// Beam-energy line: slot 6 and e0_beamfoil; for a neutron-depth-profiling spectrum the
// energy goes to ndp_energy and slot 6 holds 0.025. On the first read a resonance-profiling
// spectrum takes emaxnrp instead, and word 2 is the change amplitude of slot 6.
void read_beam_line(GeoHeaderLines& h, bool first_read);

// Resolution line: slots 10 and 11 (both 0 when the first is negative and the second not
// positive). On the first read also the change amplitudes, the beam energy spread and
// resonance width of a resonance-profiling spectrum, and the first energy-spread switches.
void read_resolution_line(GeoHeaderLines& h, bool first_read);

// Geometry-type line: I, C or G (either case) as the first character of its text (after
// any blanks and tabs) sets geometry(ig) to 1, 2 or 3; any other character ends the run.
void read_geometry_type(GeoHeaderLines& h);

// Angle line: incidence and scattering angle, and the exit angle of the general geometry,
// in degrees; on the first read their change amplitudes, turned into radians. Then the
// angle checks (a general geometry's exit angle must be one its incidence and scattering
// angles allow, one within 0.5 degrees beyond the range moved onto its end; an exit along
// the surface ends the run), the exit angle of the IBM and Cornell geometries and the
// transmission test.
void read_angle_line(GeoHeaderLines& h, bool first_read);

// Solid-angle line: omega(ig), msr.
void read_solid_angle(GeoHeaderLines& h);

// Calibration line. A PIXE spectrum takes the detector calibration-file name (12
// characters; a blank line ends the run) and false is returned. Otherwise two words (gain, offset) or three
// (quadratic term, gain, offset) of the full channel scale are converted to the compressed
// channels into slots 1, 2 and 5, and true is returned. A line that does not read ends the
// run with the calibration message, naming the file in `name_width` characters.
bool read_calibration(GeoHeaderLines& h, int name_width);

}  // namespace vlk
