// The records exchanged with the PIXE engine: measured line areas read from PIXE fit files
// and simulated line yields, per spectrum and element.
#pragma once

#include <array>
#include <memory>

#include "datamodel/array_list.h"
#include "toolbox/farray.h"

namespace vlk {

// The link to the X-ray yield engine of the current sample (pixe/pixe_link.h).
struct PixeLink;

// The engine's line record: one value per X-ray line, slots 0..23. 1 K-alpha, 2 K-beta1,
// 3 K-beta2; 9 L-alpha, 10 L-beta2, 11 L-l; 13 L-beta1, 14 L-gamma1, 15 L-eta; 17 L-beta3,
// 18 L-beta4, 19 L-gamma3; 21..23 M lines. Slots 0, 4..8, 12, 16 and 20 carry nothing.
using LineRecord = std::array<double, 24>;

// The slots of a LineRecord that carry a K or L line: those the engine's results fill in a
// simulated record and the PIXE fitting programs report.
inline constexpr int kKLLineSlots[] = {1, 2, 3, 9, 10, 11, 13, 14, 15, 17, 18, 19};

// The slots of the K-alpha and L-alpha lines, the two a PIXE spectrum is compared on.
inline constexpr int kKa12 = 1;
inline constexpr int kLa12 = 9;

// Measured lines of one element in one PIXE spectrum, as found in the PIXE fit file.
struct PixeDataRecord {
    bool operator==(const PixeDataRecord&) const = default;
    int pixe_z = 0;           // atomic number found in the fit file; 0 when it has no lines of it
    LineRecord pixe_area{};   // measured line area, counts
    LineRecord pixe_err{};    // uncertainty term of the area read from the fit file
    LineRecord pixe_sigma{};  // standard deviation of the area used in the figure of merit
    LineRecord pixe_dev{};    // second number of each line of an AXIL-style fit file
};

// The per-sample arrays of pixe_records (see datamodel/sample_arrays.h).
#define VLK_PIXE_RECORDS_ARRAYS(X)                                                                 \
    /* (ngeom, nels) measured X-ray line yields of the element in the spectrum */                  \
    X(pixe_records, first, PixeDataRecord, 2, PIXEDATA, (x.ngeom, x.nels))

// pixe_records: per spectrum and element (ngeom, nels).
struct PixeRecords {
    // The measured lines, the mode and the engine set up for the sample: a copy shares the
    // engine (it is only read after set-up), so two states can simulate in two threads.
    bool operator==(const PixeRecords&) const = default;

    // The per-sample arrays, declared in the list above.
    VLK_PIXE_RECORDS_ARRAYS(VLK_DECLARE_ARRAY)

    // Mode passed to the PIXE engine's main entry; 0 (initialise) once a geometry file
    // declares a PIXE spectrum.
    int pixe_mode = 0;
    // The engine of the current sample, read only: made by INITPIXE, released by CLOSEPIXE.
    std::shared_ptr<const PixeLink> pixe_link;
};

}  // namespace vlk
