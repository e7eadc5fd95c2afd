// ZeroedSlots: a fixed-length array of plain records that reads as zero until written, reusable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "os/zeroedpages.h"

/// Gives a written record back its all-zero bytes. A record type whose writers touch only a known part
/// (the sample records) brings its own overload beside its declaration, found by argument lookup.
template <typename T> inline void ClearSlotRecord(T& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof(T));
}

/// A number of records in memory that the system hands out zeroed: making one costs the same whatever
/// its length, and only the records written take pages. Reset gives the list a new length with every
/// record zero again, clearing only the records handed out for writing since the last reset, so that
/// a list reused from one selection to the next costs what its users touch, not its length.
/// Move-only; not thread safe. Indexing is unchecked, as for std::vector: callers test a computed
/// index with Contains first. Every non-const access counts as a write.
template <typename T> class ZeroedSlots
{
    static_assert(std::is_trivial<T>::value, "slots hold plain records whose all-zero bytes are a valid value");

public:
    ZeroedSlots() = default;

    /// `count` zeroed records; empty when count is 0 or the memory cannot be had.
    explicit ZeroedSlots(size_t count) { Reset(count); }

    ~ZeroedSlots() { Release(); }

    ZeroedSlots(ZeroedSlots&& other) noexcept
        : m_pSlots(std::exchange(other.m_pSlots, nullptr)), m_count(std::exchange(other.m_count, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)), m_written(std::move(other.m_written)),
          m_everWritten(std::move(other.m_everWritten)), m_everWrittenCount(std::exchange(other.m_everWrittenCount, 0))
    {
        other.m_written.clear();
        other.m_everWritten.clear();
    }

    ZeroedSlots& operator=(ZeroedSlots&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            m_pSlots           = std::exchange(other.m_pSlots, nullptr);
            m_count            = std::exchange(other.m_count, 0);
            m_capacity         = std::exchange(other.m_capacity, 0);
            m_written          = std::move(other.m_written);
            m_everWritten      = std::move(other.m_everWritten);
            m_everWrittenCount = std::exchange(other.m_everWrittenCount, 0);
            other.m_written.clear();
            other.m_everWritten.clear();
        }
        return *this;
    }

    ZeroedSlots(const ZeroedSlots&)            = delete;
    ZeroedSlots& operator=(const ZeroedSlots&) = delete;

    /// `count` records that all read as zero. The memory is kept when it is large enough and few of its
    /// records were ever written (their pages stay taken); otherwise it is given back and fresh memory
    /// taken. False (and the list empty) when the memory cannot be had.
    bool Reset(size_t count);

    size_t size() const { return m_count; }
    bool   empty() const { return m_count == 0; }

    /// True when `index` names a slot: the guard for indexes computed from offsets.
    bool Contains(int64_t index) const { return index >= 0 && static_cast<uint64_t>(index) < m_count; }

    T& operator[](size_t index)
    {
        m_written[index / kBitsPerWord] |= uint64_t{1} << (index % kBitsPerWord);
        return m_pSlots[index];
    }
    const T& operator[](size_t index) const { return m_pSlots[index]; }

    const T* data() const { return m_pSlots; }
    const T* begin() const { return m_pSlots; }
    const T* end() const { return m_pSlots + m_count; }

private:
    static const size_t kBitsPerWord = 64;

    /// Records written since the memory was fresh beyond which a reset takes fresh memory, so that a
    /// long-lived list does not keep the pages of every record it ever wrote.
    static const size_t kMostKeptWrittenRecords = 32;

    void Release()
    {
        if (m_pSlots != nullptr)
        {
            ZeroedPages::Free(m_pSlots, m_capacity * sizeof(T));
        }
        m_pSlots   = nullptr;
        m_count    = 0;
        m_capacity = 0;
        m_written.clear();
        m_everWritten.clear();
        m_everWrittenCount = 0;
    }

    /// Clears the records written since the last reset; answers how many records were ever written.
    size_t ClearWritten();

    T*                    m_pSlots   = nullptr;   ///< owned; from ZeroedPages, m_capacity records
    size_t                m_count    = 0;         ///< records the list has now
    size_t                m_capacity = 0;         ///< records the memory holds
    std::vector<uint64_t> m_written;              ///< one bit per record handed out for writing since the reset
    std::vector<uint64_t> m_everWritten;          ///< one bit per record written since the memory was fresh
    size_t                m_everWrittenCount = 0; ///< bits set in m_everWritten
};

template <typename T> size_t ZeroedSlots<T>::ClearWritten()
{
    for (size_t word = 0; word < m_written.size(); word++)
    {
        uint64_t bits   = m_written[word];
        uint64_t fresh  = bits & ~m_everWritten[word];
        m_written[word] = 0;
        if (fresh != 0)
        {
            m_everWritten[word] |= fresh;
            m_everWrittenCount += static_cast<size_t>(__builtin_popcountll(fresh));
        }
        while (bits != 0)
        {
            size_t bit = static_cast<size_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            ClearSlotRecord(m_pSlots[word * kBitsPerWord + bit]);
        }
    }
    return m_everWrittenCount;
}

template <typename T> bool ZeroedSlots<T>::Reset(size_t count)
{
    size_t everWritten = ClearWritten();
    if (count <= m_capacity && everWritten <= kMostKeptWrittenRecords)
    {
        m_count = count;
        return true;
    }
    Release();
    if (count == 0 || count > SIZE_MAX / sizeof(T))
    {
        return count == 0;
    }
    m_pSlots = static_cast<T*>(ZeroedPages::Allocate(count * sizeof(T)));
    if (m_pSlots == nullptr)
    {
        return false;
    }
    size_t words = (count + kBitsPerWord - 1) / kBitsPerWord;
    m_written.assign(words, 0);
    m_everWritten.assign(words, 0);
    m_count    = count;
    m_capacity = count;
    return true;
}
