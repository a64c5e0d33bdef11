// Channel counts of the spectra of a sample, before the per-channel arrays are allocated:
// the layout code of each geometry file (and its optional wanted channel count), the
// channel count that the layout fixes or that its data file holds, and the compression of
// each spectrum to at most max_channels channels.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Channels of the data file that a layout code fixes; 0 for the layouts whose points are
// counted in the data file (12, 32 to 35) and for the PIXE fit results (26, 28); -1 for
// code 17 and for codes outside 0..35, which set no count.
int layout_channel_count(int code);

// The wanted count d of a data file of n channels made valid: at most n and a power of two
// (one a little below a power of two is raised to it); 0 (no compression) for a file
// without channels.
int corrected_wanted_count(int d, int n);

// The channel count that spectrum g is summed to at most: the wanted count of its format
// line, made valid as the pre-read makes it (at most nch_orig, a power of two), or else the
// run's max_channels. Its channels are summed by summing_factor(nch_orig, wanted_channels)
// (toolbox/channel_compression.h).
int wanted_channels(const Vlkcom& v, int g);

// The least wanted count on the format line that averages n points (a resonance scan's or
// a depth profile's) into two or more, as the pre-read corrects and applies it; 0 when
// every count averages them into one (3 points: every count is taken to 2 at most). Counts
// above it do as well: 61 points need 4 (averaged by 16 into 3), as 2 and 3, taken as 2,
// average them by 31 into one.
int least_apart_count(int n);

// The channels or points of the data file of spectrum g that each of its channels or points
// holds: the summing factor of a spectrum of channels (xcmprfct), the averaging factor of a
// resonance scan or a depth profile (whose calibration keeps the factor 1). Channel or point
// x holds those of the file from factor (x - 1) + 1 to factor x; the reader groups them so,
// and the fit windows move by compressed_channel (toolbox/channel_compression.h).
int grouping_factor(const Vlkcom& v, int g);

// Layout 12 is read to the end of its file, but for at most this many channels.
inline constexpr int kLayout12MaxChannels = 32768;

// Every spectrum of sample v.isample in turn (GET_NCH_ORIGINAL_IONG), then the largest
// counts: nchcompr_max (compressed) and nch_original (uncompressed); also nrp_ndepth and
// nrp_ne0 for the resonance-profiling and depth-profile spectra. Leaves v.iong at
// ngeom + 1.
void GET_NCH_ORIGINAL(Vlkcom& v);

// Spectrum v.iong: data_file from the batch entry, realtime 0, the format line of its
// geometry file (data_format_code, data_format2), nch_orig, and the compression: nch and
// xcmprfct. Layout 4 takes livetime and realtime from the head of its data file; layouts
// 12 and 35 count their channels, and layouts 32 to 34 count and number the
// resonance-profiling and depth-profile spectra. A geometry
// file that cannot be opened is reported, with the batch-file line that names it, and the
// spectrum keeps its counts. A spectrum left without channels stops the run, except in a
// simulation-only run of layout 12 or 35 whose format line gives a wanted channel count:
// that count is simulated, with or without a data file. Otherwise a data file that does not
// exist or cannot be read is refused as such, naming the batch-file line that names it.
void GET_NCH_ORIGINAL_IONG(Vlkcom& v, int g);

}  // namespace vlk
