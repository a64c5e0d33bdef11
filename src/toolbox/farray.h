// FArray<T, R>: the one multi-dimensional array type of the program. Every dimension has
// its own lower and upper bound (spectra and elements count from 1, layers from 0, some
// channel tables from a negative bound), storage is one contiguous column-major block
// (first index fastest), and a(i, j, k) indexes exactly as the physics is written.
//
// Index checks are compiled in when VLK_BOUNDS_CHECK is defined (Debug and test builds)
// and cost nothing in the release build.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/run_stop.h"

namespace vlk {

// Bounds of one dimension; hi < lo gives an empty dimension.
struct Bounds {
    std::int64_t lo = 1;
    std::int64_t hi = 0;
    constexpr Bounds() = default;
    constexpr Bounds(std::int64_t l, std::int64_t h) : lo(l), hi(h) {}
    // A single number n means 1..n, as in a declaration a(n).
    constexpr Bounds(std::int64_t n) : lo(1), hi(n) {}  // NOLINT(google-explicit-constructor)
    constexpr std::int64_t extent() const { return hi >= lo ? hi - lo + 1 : 0; }
    constexpr bool operator==(const Bounds&) const = default;
};

// Largest block one array may take; a request above it is refused like a failed
// allocation rather than left to the operating system's overcommit.
inline constexpr std::size_t kMaxArrayBytes = std::size_t{1} << 38;  // 256 GiB

[[noreturn]] inline void allocation_failed(std::string_view name) {
    if (name.empty()) fatal("Memory allocation problem");
    fatal("Memory allocation problem with " + std::string(name));
}

// Which index runs fastest through memory: the first (column-major, the default), or the
// last, for tables walked along their last index (channels) in the loops.
enum class StorageOrder { first_fastest, last_fastest };

// An index is an integer, an unscoped enumerator (a named slot), which converts to an
// integer by itself, or a class that says it is one (a nested type `array_index`) and
// converts to an integer; a scoped enumerator must be converted where it is used.
template <class I>
concept ArrayIndex = std::is_integral_v<I> || (std::is_enum_v<I> && std::is_convertible_v<I, std::int64_t>) ||
                     (std::is_class_v<I> && requires { typename I::array_index; } &&
                      std::is_convertible_v<I, std::int64_t>);

template <class T, int R>
class FArray {
    static_assert(R >= 1 && R <= 7, "FArray rank must be 1 to 7");

public:
    using value_type = T;
    static constexpr int rank = R;

    FArray() = default;
    FArray(const FArray& other) { copy_from(other); }
    FArray& operator=(const FArray& other) {
        if (this != &other) copy_from(other);
        return *this;
    }
    // A moved-from array is unallocated.
    FArray(FArray&& other) noexcept { take(other); }
    FArray& operator=(FArray&& other) noexcept {
        if (this != &other) take(other);
        return *this;
    }

    // Allocates with the given bounds and value-initialises every element (0, false,
    // empty text). A named array that cannot get its memory ends the run with
    // "Memory allocation problem with <name>". Allocating an allocated array replaces it.
    template <class... B>
        requires(sizeof...(B) == R)
    void allocate(std::string_view name, B... b) {
        allocate_bounds(name, std::array<Bounds, R>{Bounds(b)...});
    }

    // Number of elements of an array with these bounds; nullopt when it would take more
    // than kMaxArrayBytes.
    static std::optional<std::size_t> element_count(const std::array<Bounds, R>& bounds) {
        std::size_t n = 1;
        for (const Bounds& b : bounds) {
            const auto e = static_cast<std::size_t>(b.extent());
            if (e != 0 && n > kMaxArrayBytes / sizeof(T) / e) return std::nullopt;
            n *= e;
        }
        if (n > kMaxArrayBytes / sizeof(T)) return std::nullopt;
        return n;
    }

    void allocate_bounds(std::string_view name, const std::array<Bounds, R>& bounds) {
        const std::optional<std::size_t> count = element_count(bounds);
        if (!count) allocation_failed(name);
        const std::size_t n = *count;
        std::unique_ptr<T[]> block(new (std::nothrow) T[n == 0 ? 1 : n]());
        if (!block) allocation_failed(name);
        data_ = std::move(block);
        base_ = data_.get();
        size_ = n;
        name_ = name;
        for (int d = 0; d < R; ++d) bounds_[d] = bounds[static_cast<std::size_t>(d)];
        set_strides();
    }

    void deallocate() {
        data_.reset();
        base_ = nullptr;
        size_ = 0;
        for (int d = 0; d < R; ++d) {
            bounds_[d] = Bounds{};
            strides_[d] = 0;
        }
        origin_ = 0;
    }

    // Chooses the storage order of the allocations to come; the indexing a(i, j, k) is the
    // same in both. An allocated array keeps its values, laid out anew.
    void set_storage_order(StorageOrder order) {
        if (order == order_) return;
        if (!data_) {
            order_ = order;
            return;
        }
        FArray old(std::move(*this));
        order_ = order;
        allocate_bounds(old.name_, old.bounds());
        for (std::size_t k = 0; k < size_; ++k)
            data_[offset_of_linear(k, StorageOrder::first_fastest)] =
                old.data_[old.offset_of_linear(k, StorageOrder::first_fastest)];
    }
    StorageOrder storage_order() const { return order_; }

    bool allocated() const { return base_ != nullptr; }
    std::size_t size() const { return size_; }
    std::int64_t lbound(int dim) const { return bounds_[static_cast<std::size_t>(dim - 1)].lo; }
    std::int64_t ubound(int dim) const { return bounds_[static_cast<std::size_t>(dim - 1)].hi; }
    std::int64_t extent(int dim) const {
        return bounds_[static_cast<std::size_t>(dim - 1)].extent();
    }
    const std::string& name() const { return name_; }

    // Element access is inlined even in a build without optimisation: the sanitizer and
    // debugging builds spend most of their time here otherwise.
    template <class... I>
        requires(sizeof...(I) == R && (ArrayIndex<I> && ...))
    [[gnu::always_inline]] T& operator()(I... i) {
        return base_[offset(static_cast<std::int64_t>(i)...)];
    }
    template <class... I>
        requires(sizeof...(I) == R && (ArrayIndex<I> && ...))
    [[gnu::always_inline]] const T& operator()(I... i) const {
        return base_[offset(static_cast<std::int64_t>(i)...)];
    }

    void fill(const T& value) { std::fill(base_, base_ + size_, value); }

    T* data() { return base_; }
    const T* data() const { return base_; }
    std::span<T> flat() { return {base_, size_}; }
    std::span<const T> flat() const { return {base_, size_}; }
    std::array<Bounds, R> bounds() const {
        std::array<Bounds, R> b;
        for (int d = 0; d < R; ++d) b[static_cast<std::size_t>(d)] = bounds_[d];
        return b;
    }

    // Equal shape and equal values, floating-point values bit for bit (so a NaN equals the
    // same NaN and -0 differs from +0): the test of a snapshot against its original.
    friend bool operator==(const FArray& a, const FArray& b) {
        if (a.allocated() != b.allocated()) return false;
        if (!a.allocated()) return true;
        if (a.order_ != b.order_) return false;
        for (int d = 0; d < R; ++d)
            if (a.bounds_[d] != b.bounds_[d]) return false;
        if constexpr (std::is_floating_point_v<T>) {
            return std::memcmp(a.base_, b.base_, a.size_ * sizeof(T)) == 0;
        } else {
            return std::equal(a.base_, a.base_ + a.size_, b.base_);
        }
    }

    // The contiguous run of the first dimension at the given indices of the others:
    // a(lo1 .. hi1, j, k, ...) as a span whose element 0 is a(lo1, j, k, ...).
    template <class... I>
        requires(sizeof...(I) == R - 1)
    std::span<T> column(I... j) {
        require_first_fastest();
        const std::int64_t lo = bounds_[0].lo;
        return {base_ + offset(lo, static_cast<std::int64_t>(j)...),
                static_cast<std::size_t>(bounds_[0].extent())};
    }
    template <class... I>
        requires(sizeof...(I) == R - 1)
    std::span<const T> column(I... j) const {
        require_first_fastest();
        const std::int64_t lo = bounds_[0].lo;
        return {base_ + offset(lo, static_cast<std::int64_t>(j)...),
                static_cast<std::size_t>(bounds_[0].extent())};
    }

private:
    void set_strides() {
        std::int64_t stride = 1;
        origin_ = 0;
        for (int n = 0; n < R; ++n) {
            const auto d = static_cast<std::size_t>(order_ == StorageOrder::first_fastest ? n : R - 1 - n);
            strides_[d] = stride;
            origin_ += bounds_[d].lo * stride;
            stride *= bounds_[d].extent();
        }
    }

    // A column is a contiguous run of the first index only in the default order.
    void require_first_fastest() const {
        if (order_ != StorageOrder::first_fastest)
            throw std::logic_error("array " + name_ + ": a column is not contiguous in last-fastest order");
    }

    // Storage offset of the element that is number k in a walk over the indices with the
    // first (or last) index fastest (used to lay values out anew).
    std::size_t offset_of_linear(std::size_t k, StorageOrder walk) const {
        std::array<std::int64_t, R> idx{};
        auto rest = static_cast<std::int64_t>(k);
        for (int n = 0; n < R; ++n) {
            const auto d = static_cast<std::size_t>(walk == StorageOrder::first_fastest ? n : R - 1 - n);
            const std::int64_t e = bounds_[d].extent();
            idx[d] = bounds_[d].lo + rest % e;
            rest /= e;
        }
        std::int64_t off = -origin_;
        for (int d = 0; d < R; ++d) off += idx[static_cast<std::size_t>(d)] * strides_[d];
        return static_cast<std::size_t>(off);
    }

    // Plain arrays and no calls, so that an unoptimised build inlines the whole of it.
    template <class... I>
    [[gnu::always_inline]] std::size_t offset(I... i) const {
        const std::int64_t idx[R] = {i...};
#ifdef VLK_BOUNDS_CHECK
        bool inside = base_ != nullptr;
        for (int d = 0; d < R; ++d) inside = inside && idx[d] >= bounds_[d].lo && idx[d] <= bounds_[d].hi;
        if (!inside) index_outside(idx);
#endif
        std::int64_t off = -origin_;
        for (int d = 0; d < R; ++d) off += idx[d] * strides_[d];
        return static_cast<std::size_t>(off);
    }

    [[noreturn, gnu::noinline, gnu::cold]] void index_outside(const std::int64_t* idx) const {
        if (!base_) throw std::out_of_range("array " + name_ + " used while not allocated");
        for (int d = 0; d < R; ++d) {
            const Bounds& b = bounds_[d];
            const std::int64_t v = idx[d];
            if (v < b.lo || v > b.hi) {
                throw std::out_of_range("array " + name_ + ": index " + std::to_string(v) +
                                        " of dimension " + std::to_string(d + 1) +
                                        " outside " + std::to_string(b.lo) + ".." +
                                        std::to_string(b.hi));
            }
        }
        throw std::logic_error("array " + name_ + ": index check failed inside the bounds");
    }

    // Moves the other array's storage and shape here; the other is left unallocated.
    void take(FArray& other) noexcept {
        data_ = std::move(other.data_);
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
        name_ = std::move(other.name_);
        for (int d = 0; d < R; ++d) {
            bounds_[d] = other.bounds_[d];
            strides_[d] = other.strides_[d];
        }
        origin_ = other.origin_;
        order_ = other.order_;
    }

    void copy_from(const FArray& other) {
        order_ = other.order_;
        if (!other.base_) {
            deallocate();
            name_ = other.name_;
            return;
        }
        // Storage of the same number of elements is kept (a snapshot and its revert copy
        // arrays of one shape over and over); otherwise a new block replaces it.
        if (!base_ || size_ != other.size_) {
            std::unique_ptr<T[]> block(new (std::nothrow) T[other.size_ == 0 ? 1 : other.size_]());
            if (!block) allocation_failed(other.name_);
            data_ = std::move(block);
            base_ = data_.get();
            size_ = other.size_;
        }
        std::copy(other.base_, other.base_ + other.size_, base_);
        name_ = other.name_;
        for (int d = 0; d < R; ++d) {
            bounds_[d] = other.bounds_[d];
            strides_[d] = other.strides_[d];
        }
        origin_ = other.origin_;
    }

    std::unique_ptr<T[]> data_;
    T* base_ = nullptr;  // data_.get(), read without a call
    std::size_t size_ = 0;
    std::string name_;
    Bounds bounds_[R]{};
    std::int64_t strides_[R]{};
    std::int64_t origin_ = 0;
    StorageOrder order_ = StorageOrder::first_fastest;
};

}  // namespace vlk
