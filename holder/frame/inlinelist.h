// A short ordered list of a frame's per-camera entries that keeps its first few entries in place.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "chi/chitypes.h"

namespace VxCamera
{

/// A sequence that holds up to `Inline` entries inside the object and moves them all to the heap
/// when it grows past that: almost every frame has one or two buffers, and a frame is built for
/// every captured image, so its lists should not cost an allocation each. The entries are always
/// contiguous (`data()`), in place or on the heap; once on the heap they stay there until cleared. Entries leave
/// from the back when the list is cleared or dies, and an erased or overwritten entry is let go when
/// it is overwritten, as in a std::vector.
template <typename T, size_t Inline> class InlineList
{
public:
    InlineList() = default;
    /// A list of the one entry.
    explicit InlineList(T only) : m_count(1) { m_inline[0] = std::move(only); }
    explicit InlineList(const std::vector<T>& entries) { Assign(entries.begin(), entries.end()); }
    explicit InlineList(std::vector<T>&& entries)
    {
        if (entries.size() > Inline)
        {
            m_heap   = std::move(entries);
            m_onHeap = true;
            return;
        }
        Assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    }
    InlineList(const InlineList& other) { Assign(other.begin(), other.end()); }
    InlineList& operator=(const InlineList& other)
    {
        if (this != &other)
        {
            std::vector<T> copy(other.begin(), other.end());
            clear();
            Assign(copy.begin(), copy.end());
        }
        return *this;
    }
    ~InlineList() { clear(); }

    size_t   size() const { return m_onHeap ? m_heap.size() : m_count; }
    bool     empty() const { return size() == 0; }
    T*       data() { return m_onHeap ? m_heap.data() : m_inline.data(); }
    const T* data() const { return m_onHeap ? m_heap.data() : m_inline.data(); }
    T*       begin() { return data(); }
    T*       end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    T&       operator[](size_t index) { return data()[index]; }
    const T& operator[](size_t index) const { return data()[index]; }

    std::vector<T> ToVector() const { return std::vector<T>(begin(), end()); }

    void push_back(T entry) { insert(size(), std::move(entry)); }

    /// Inserts before entry `index` (at most size()).
    void insert(size_t index, T entry)
    {
        if (!m_onHeap && m_count == Inline)
        {
            MoveToHeap();
        }
        if (m_onHeap)
        {
            m_heap.insert(m_heap.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
            return;
        }
        std::move_backward(m_inline.begin() + index, m_inline.begin() + m_count, m_inline.begin() + m_count + 1);
        m_inline[index] = std::move(entry);
        m_count++;
    }

    /// Removes entry `index` (below size()).
    void erase(size_t index)
    {
        if (m_onHeap)
        {
            m_heap.erase(m_heap.begin() + static_cast<std::ptrdiff_t>(index));
            return;
        }
        std::move(m_inline.begin() + index + 1, m_inline.begin() + m_count, m_inline.begin() + index);
        m_count--;
        m_inline[m_count] = T();
    }

    void clear()
    {
        while (!m_onHeap && m_count > 0)
        {
            m_count--;
            m_inline[m_count] = T();
        }
        while (!m_heap.empty())
        {
            m_heap.pop_back();
        }
        m_onHeap = false;
    }

private:
    template <typename Iterator> void Assign(Iterator first, Iterator last)
    {
        size_t count = static_cast<size_t>(std::distance(first, last));
        if (count > Inline)
        {
            m_heap.assign(first, last);
            m_onHeap = true;
            return;
        }
        std::copy(first, last, m_inline.begin());
        m_count = static_cast<UINT32>(count);
    }

    void MoveToHeap()
    {
        m_heap.reserve(m_count + 1);
        for (size_t index = 0; index < m_count; index++)
        {
            m_heap.push_back(std::move(m_inline[index]));
            m_inline[index] = T();
        }
        m_count  = 0;
        m_onHeap = true;
    }

    std::array<T, Inline> m_inline = {};
    std::vector<T>        m_heap;
    UINT32                m_count  = 0;
    bool                  m_onHeap = false;
};

} // namespace VxCamera
