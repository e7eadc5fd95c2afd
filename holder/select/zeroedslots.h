// ZeroedSlots: a fixed-length array of plain records that reads as zero until written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "os/zeroedpages.h"

/// A fixed number of records in memory that the system hands out zeroed: making one costs the same
/// whatever its length, and only the records written take pages. Move-only; not thread safe.
/// Indexing is unchecked, as for std::vector: callers test a computed index with Contains first.
template <typename T> class ZeroedSlots
{
    static_assert(std::is_trivial<T>::value, "slots hold plain records whose all-zero bytes are a valid value");

public:
    ZeroedSlots() = default;

    /// `count` zeroed records; empty when count is 0 or the memory cannot be had.
    explicit ZeroedSlots(size_t count)
    {
        if (count != 0 && count <= SIZE_MAX / sizeof(T))
        {
            m_pSlots = static_cast<T*>(ZeroedPages::Allocate(count * sizeof(T)));
            m_count  = (m_pSlots != nullptr) ? count : 0;
        }
    }

    ~ZeroedSlots() { Release(); }

    ZeroedSlots(ZeroedSlots&& other) noexcept
        : m_pSlots(std::exchange(other.m_pSlots, nullptr)), m_count(std::exchange(other.m_count, 0))
    {
    }

    ZeroedSlots& operator=(ZeroedSlots&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            m_pSlots = std::exchange(other.m_pSlots, nullptr);
            m_count  = std::exchange(other.m_count, 0);
        }
        return *this;
    }

    ZeroedSlots(const ZeroedSlots&)            = delete;
    ZeroedSlots& operator=(const ZeroedSlots&) = delete;

    size_t size() const { return m_count; }
    bool   empty() const { return m_count == 0; }

    /// True when `index` names a slot: the guard for indexes computed from offsets.
    bool Contains(int64_t index) const { return index >= 0 && static_cast<uint64_t>(index) < m_count; }

    T&       operator[](size_t index) { return m_pSlots[index]; }
    const T& operator[](size_t index) const { return m_pSlots[index]; }

    T*       data() { return m_pSlots; }
    const T* data() const { return m_pSlots; }
    T*       begin() { return m_pSlots; }
    T*       end() { return m_pSlots + m_count; }
    const T* begin() const { return m_pSlots; }
    const T* end() const { return m_pSlots + m_count; }

private:
    void Release()
    {
        if (m_pSlots != nullptr)
        {
            ZeroedPages::Free(m_pSlots, m_count * sizeof(T));
            m_pSlots = nullptr;
            m_count  = 0;
        }
    }

    T*     m_pSlots = nullptr; ///< owned; from ZeroedPages
    size_t m_count  = 0;
};
