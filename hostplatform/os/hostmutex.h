// The host mutex component: Mutex's own state, reached by the seam through its static members.
#pragma once

#include <mutex>

#include "chi/chimutex.h"

/// Owned by its Mutex; `mutex` is the lock itself. The statics are the component's operations (a
/// nested type may reach Mutex's private constructor and state).
struct Mutex::State
{
    std::mutex mutex;

    static Mutex* Create(const CHAR* pName);
    static VOID   Lock(Mutex* pMutex);
    static VOID   Unlock(Mutex* pMutex);
    static VOID   Destroy(Mutex* pMutex);
};
