// Holds a CHI mutex for a scope. A null mutex (creation failed) runs the scope unlocked, the
// documented fallback for the registry's locks.
#pragma once

#include "chi/chimutex.h"

class ScopedMutex
{
public:
    explicit ScopedMutex(Mutex* pMutex) : m_pMutex(pMutex)
    {
        if (m_pMutex != nullptr)
        {
            m_pMutex->Lock();
        }
    }

    ~ScopedMutex()
    {
        if (m_pMutex != nullptr)
        {
            m_pMutex->Unlock();
        }
    }

    ScopedMutex(const ScopedMutex&)            = delete;
    ScopedMutex& operator=(const ScopedMutex&) = delete;

private:
    Mutex* m_pMutex;
};
