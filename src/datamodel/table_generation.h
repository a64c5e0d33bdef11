// The generation of a table that a fit renews between evaluations for its best state (the
// straggling and depth-program spread tables, the double-scattering background), held until
// the next renewal. The routine that renews the table raises its count with it; what is
// made from the table elsewhere (the model's spread tables of each state and spectrum thread,
// a thread's copy of the background) records the count it was made from and is made again
// when it has moved. The renewed tables and their generations live in their own record
// (RenewedTables, datamodel/vlkcom.h), beside the sample's set-up, which nothing writes
// while a fit runs.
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
