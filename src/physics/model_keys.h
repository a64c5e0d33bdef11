// Keys of the tables derived from the model: the bit patterns of the model values a table was
// built from. A table is kept only while every value it read has the very bits it had, so a
// move of any size (from +0 to -0 and between NaNs too) rebuilds it, and a model put back
// finds its own tables again.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "datamodel/fitted_model.h"
#include "toolbox/farray.h"

namespace vlk {

// The bits of a model value, as a key.
inline std::uint32_t key_bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Experiment parameter `slot` of spectrum g as a key.
inline std::uint32_t slot_bits(const FittedModel& model, int slot, int g) {
    return key_bits(model.geo_params.exp_par(slot, g));
}

// Records the experiment parameters slots[0], slots[1] ... of spectrum g as keys(1, g),
// keys(2, g) ...
inline void store_slot_keys(const FittedModel& model, int g, std::span<const int> slots,
                            FArray<std::uint32_t, 2>& keys) {
    for (std::size_t k = 0; k < slots.size(); ++k) keys(static_cast<int>(k) + 1, g) = slot_bits(model, slots[k], g);
}

// Whether keys(1, g), keys(2, g) ... hold the bits the experiment parameters slots[0],
// slots[1] ... of spectrum g have now.
inline bool slot_keys_match(const FittedModel& model, int g, std::span<const int> slots,
                            const FArray<std::uint32_t, 2>& keys) {
    for (std::size_t k = 0; k < slots.size(); ++k)
        if (keys(static_cast<int>(k) + 1, g) != slot_bits(model, slots[k], g)) return false;
    return true;
}

}  // namespace vlk
