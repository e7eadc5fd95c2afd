// One heap block that a few shared objects are built in, each keeping its own counts and its own life.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "chi/chitypes.h"

namespace VxCamera
{

/// Room for a few objects made with std::allocate_shared (SharedBlockAllocator): a frame and the
/// records built with it are made together and mostly die together, and one block costs the heap one
/// round trip instead of one per object. Every object keeps its own control block,
/// so each is destroyed when its own last reference goes; the block itself goes back to the heap
/// when the last object taken from it and its builder have all let go, in whatever order and on
/// whatever thread. The price: an object that outlives the others keeps the whole block.
///
/// Only the builder takes room, on one thread, while it holds the block; a request that does not fit
/// in what is left goes to the heap on its own (and holds the block like the others, so that its
/// allocator can still look at the block when it gives the object back).
class SharedBlock
{
public:
    /// Room that std::allocate_shared needs for a `T` beside the object: the control block's table
    /// pointer, its two counts and its copy of the allocator, and what aligning the object may skip.
    template <typename T> static constexpr size_t RoomFor() { return sizeof(T) + 4 * sizeof(VOID*); }

    /// A block with `capacity` bytes of room, held by its builder (Release lets go).
    static SharedBlock* New(UINT32 capacity)
    {
        VOID* pMemory = ::operator new(HeaderBytes + capacity);
        return new (pMemory) SharedBlock(capacity);
    }

    SharedBlock(const SharedBlock&)            = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    /// `bytes` of room aligned to `alignment` (a power of two, at most the heap's own alignment), or
    /// null when they do not fit in what is left. Builder only.
    VOID* Take(size_t bytes, size_t alignment)
    {
        size_t start = (m_used + alignment - 1) & ~(alignment - 1);
        if (alignment > alignof(std::max_align_t) || start > m_capacity || bytes > m_capacity - start)
        {
            return nullptr;
        }
        m_used = static_cast<UINT32>(start + bytes);
        return Room() + start;
    }

    /// True when `pObject` lies in this block's room. Any thread.
    bool Holds(const VOID* pObject) const
    {
        uintptr_t address = reinterpret_cast<uintptr_t>(pObject);
        uintptr_t first   = reinterpret_cast<uintptr_t>(Room());
        return address >= first && address - first < m_capacity;
    }

    /// One more holder: an object made with the block's allocator. Any thread that holds the block.
    VOID Hold() { m_holders.fetch_add(1, std::memory_order_relaxed); }

    /// One holder less; the last one gives the block back to the heap. Any thread.
    VOID Release()
    {
        if (m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            this->~SharedBlock();
            ::operator delete(static_cast<VOID*>(this));
        }
    }

    /// How many hold the block now: its builder while it builds, and each object made with it.
    UINT32 Holders() const { return m_holders.load(std::memory_order_acquire); }

private:
    /// The room starts here, after the header, at the heap's own alignment.
    static const size_t HeaderBytes = alignof(std::max_align_t);

    explicit SharedBlock(UINT32 capacity) : m_capacity(capacity) {}
    ~SharedBlock() = default;

    static_assert(HeaderBytes >= sizeof(std::atomic<UINT32>) + 2 * sizeof(UINT32), "the header fits before the room");

    unsigned char*       Room() { return reinterpret_cast<unsigned char*>(this) + HeaderBytes; }
    const unsigned char* Room() const { return reinterpret_cast<const unsigned char*>(this) + HeaderBytes; }

    std::atomic<UINT32> m_holders{1}; ///< the builder until it lets go, then the objects
    UINT32              m_used = 0;   ///< room taken so far; builder only
    const UINT32        m_capacity;
};

/// Lets go of the builder's hold on a block.
struct SharedBlockRelease
{
    VOID operator()(SharedBlock* pBlock) const { pBlock->Release(); }
};

/// The builder's hold on a block, given up when the builder is done.
typedef std::unique_ptr<SharedBlock, SharedBlockRelease> SharedBlockHold;

/// The allocator that std::allocate_shared builds an object and its control block with, in `pBlock`
/// when it has the room, else on the heap. Either way the object holds the block until it is given back.
template <typename T> class SharedBlockAllocator
{
public:
    typedef T value_type;

    explicit SharedBlockAllocator(SharedBlock* pBlock) : m_pBlock(pBlock) {}
    template <typename U> SharedBlockAllocator(const SharedBlockAllocator<U>& other) : m_pBlock(other.Block()) {}

    T* allocate(size_t count)
    {
        VOID* pRoom = m_pBlock->Take(count * sizeof(T), alignof(T));
        if (pRoom == nullptr)
        {
            pRoom = ::operator new(count * sizeof(T));
        }
        m_pBlock->Hold();
        return static_cast<T*>(pRoom);
    }

    VOID deallocate(T* pObject, size_t)
    {
        if (!m_pBlock->Holds(pObject))
        {
            ::operator delete(static_cast<VOID*>(pObject));
        }
        m_pBlock->Release();
    }

    SharedBlock* Block() const { return m_pBlock; }

    template <typename U> bool operator==(const SharedBlockAllocator<U>& other) const
    {
        return m_pBlock == other.Block();
    }
    template <typename U> bool operator!=(const SharedBlockAllocator<U>& other) const
    {
        return m_pBlock != other.Block();
    }

private:
    SharedBlock* m_pBlock;
};

} // namespace VxCamera
