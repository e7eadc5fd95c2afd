// The process-wide allocation counter: malloc & co and every operator new, replaced in the executable.
//
// A benchmark program defines malloc, calloc, realloc, reallocarray, free, the aligned forms and every
// operator new/delete itself. The dynamic linker binds every caller to the executable's definitions
// first, so the allocations of libtbmholder.so, libtbmhostplatform.so, libstdc++ and glibc's own
// internal callers (strdup, fopen, ...) come here too. Each one adds to a relaxed atomic counter and
// forwards to glibc's allocator through its __libc_* entry points: no dlsym, hence no recursion during
// start-up or inside dlerror, and blocks stay glibc's, so malloc_usable_size needs no replacement.
//
// Under ASan or TSan the sanitizer owns the allocator: nothing is replaced and nothing is counted.
// Under valgrind the tool replaces these very functions in the executable by its own allocator (its
// default malloc redirection covers the main program), so memcheck sees every block and counting
// stops; AllocationsCounted() finds that out by watching whether a probe allocation reaches the counter.
// Forms the tool does not know (reallocarray, pvalloc in valgrind 3.19) stay here and reach the tool's
// allocator through the entry points it does replace.
#include "support/allocationcounter.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TBM_BENCH_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TBM_BENCH_SANITIZED_ALLOCATOR 1
#endif
#endif

#ifndef TBM_BENCH_SANITIZED_ALLOCATOR

#include <errno.h>
#include <malloc.h>
#include <stddef.h>
#include <stdlib.h>
#include <unistd.h>

#include <new>

// glibc's allocator under its own names. Only malloc, calloc, realloc, memalign and free forward to
// them; every other form is built on those five, so that a tool which replaces the five (as valgrind
// does) owns every block, even of a form it does not know.
extern "C"
{
    void* __libc_malloc(size_t size) noexcept;
    void* __libc_calloc(size_t count, size_t size) noexcept;
    void* __libc_realloc(void* pBlock, size_t size) noexcept;
    void* __libc_memalign(size_t alignment, size_t size) noexcept;
    void  __libc_free(void* pBlock) noexcept;
}

namespace
{
/// Constant-initialised, so it counts from the first allocation of the dynamic linker's start-up on.
std::atomic<uint64_t> g_allocations{0};

inline void CountOne()
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}

// The five entry points every other form is built on, called through pointers the compiler cannot see
// through: an inlined call would skip a tool's replacement of the entry point and hand a block of one
// allocator to the other. Constant-initialised, so usable from the first allocation on.
void* (*volatile const g_pMalloc)(size_t)           = &malloc;
void* (*volatile const g_pRealloc)(void*, size_t)   = &realloc;
void* (*volatile const g_pMemalign)(size_t, size_t) = &memalign;
void (*volatile const g_pFree)(void*)               = &free;

/// operator new's contract: retry through the new-handler, throw when there is none.
void* NewBlock(size_t size)
{
    for (;;)
    {
        void* pBlock = g_pMalloc(size == 0 ? 1 : size);
        if (pBlock != nullptr)
        {
            return pBlock;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
        {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* NewAlignedBlock(size_t size, std::align_val_t alignment)
{
    for (;;)
    {
        void* pBlock = g_pMemalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
        if (pBlock != nullptr)
        {
            return pBlock;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
        {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* NewBlockOrNull(size_t size) noexcept
{
    try
    {
        return NewBlock(size);
    }
    catch (...) // a throwing new-handler: the nothrow form answers null instead
    {
        return nullptr;
    }
}

void* NewAlignedBlockOrNull(size_t size, std::align_val_t alignment) noexcept
{
    try
    {
        return NewAlignedBlock(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace

extern "C"
{
    void* malloc(size_t size) noexcept
    {
        CountOne();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size) noexcept
    {
        CountOne();
        return __libc_calloc(count, size);
    }

    void* realloc(void* pBlock, size_t size) noexcept
    {
        CountOne();
        return __libc_realloc(pBlock, size);
    }

    void* memalign(size_t alignment, size_t size) noexcept
    {
        CountOne();
        return __libc_memalign(alignment, size);
    }

    void free(void* pBlock) noexcept
    {
        __libc_free(pBlock);
    }

    void* reallocarray(void* pBlock, size_t count, size_t size) noexcept
    {
        size_t total = 0;
        if (__builtin_mul_overflow(count, size, &total))
        {
            errno = ENOMEM;
            return nullptr;
        }
        return g_pRealloc(pBlock, total);
    }

    void* aligned_alloc(size_t alignment, size_t size) noexcept
    {
        return g_pMemalign(alignment, size);
    }

    int posix_memalign(void** ppBlock, size_t alignment, size_t size) noexcept
    {
        if (alignment == 0 || (alignment % sizeof(void*)) != 0 || (alignment & (alignment - 1)) != 0)
        {
            return EINVAL;
        }
        int   saved  = errno; // posix_memalign answers through its result and leaves errno alone
        void* pBlock = g_pMemalign(alignment, size);
        errno        = saved;
        if (pBlock == nullptr)
        {
            return ENOMEM;
        }
        *ppBlock = pBlock;
        return 0;
    }

    void* valloc(size_t size) noexcept
    {
        return g_pMemalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
    }

    void* pvalloc(size_t size) noexcept
    {
        size_t page  = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t whole = 0;
        if (__builtin_add_overflow(size, page - 1, &whole))
        {
            errno = ENOMEM;
            return nullptr;
        }
        return g_pMemalign(page, (whole / page) * page);
    }
}

void* operator new(size_t size)
{
    return NewBlock(size);
}

void* operator new[](size_t size)
{
    return NewBlock(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewBlockOrNull(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewBlockOrNull(size);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return NewAlignedBlock(size, alignment);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewAlignedBlock(size, alignment);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewAlignedBlockOrNull(size, alignment);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewAlignedBlockOrNull(size, alignment);
}

void operator delete(void* pBlock) noexcept
{
    g_pFree(pBlock);
}

void operator delete[](void* pBlock) noexcept
{
    g_pFree(pBlock);
}

void operator delete(void* pBlock, const std::nothrow_t&) noexcept
{
    g_pFree(pBlock);
}

void operator delete[](void* pBlock, const std::nothrow_t&) noexcept
{
    g_pFree(pBlock);
}

void operator delete(void* pBlock, size_t) noexcept
{
    g_pFree(pBlock);
}

void operator delete[](void* pBlock, size_t) noexcept
{
    g_pFree(pBlock);
}

void operator delete(void* pBlock, std::align_val_t) noexcept
{
    g_pFree(pBlock);
}

void operator delete[](void* pBlock, std::align_val_t) noexcept
{
    g_pFree(pBlock);
}

void operator delete(void* pBlock, size_t, std::align_val_t) noexcept
{
    g_pFree(pBlock);
}

void operator delete[](void* pBlock, size_t, std::align_val_t) noexcept
{
    g_pFree(pBlock);
}

void operator delete(void* pBlock, std::align_val_t, const std::nothrow_t&) noexcept
{
    g_pFree(pBlock);
}

void operator delete[](void* pBlock, std::align_val_t, const std::nothrow_t&) noexcept
{
    g_pFree(pBlock);
}

namespace
{
/// True when a probe allocation reaches the counter: false when a tool (valgrind) has put its own
/// allocator in place of these functions.
bool ProbeCounts()
{
    // Through the entry-point pointers, so that the compiler can neither inline nor drop the pair.
    uint64_t before  = g_allocations.load(std::memory_order_relaxed);
    void*    pBlock  = g_pMalloc(16);
    bool     counted = g_allocations.load(std::memory_order_relaxed) != before;
    g_pFree(pBlock);
    return counted;
}
} // namespace

namespace bench
{
bool AllocationsCounted()
{
    static const bool counted = ProbeCounts();
    return counted;
}

uint64_t Allocations()
{
    return g_allocations.load(std::memory_order_relaxed);
}
} // namespace bench

#else // TBM_BENCH_SANITIZED_ALLOCATOR

namespace bench
{
bool AllocationsCounted()
{
    return false;
}

uint64_t Allocations()
{
    return 0;
}
} // namespace bench

#endif // TBM_BENCH_SANITIZED_ALLOCATOR
