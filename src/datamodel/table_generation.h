// The generation of a table that a fit renews between evaluations for its best state (the
// straggling and depth-program spread tables, the double-scattering background), held until
// the next renewal. The routine that renews the table raises its count with it; a copy of
// the state that keeps tables of its own (a spectrum thread's) compares the count with the
// one it copied and takes the tables again when it has moved. Nothing else in the sample's
// set-up changes while a fit runs.
#pragma once

#include <cstdint>

namespace vlk {

struct TableGeneration {
    bool operator==(const TableGeneration&) const = default;
    std::uint64_t count = 0;
    // The table has just been made again.
    void renew() { ++count; }
};

}  // namespace vlk
