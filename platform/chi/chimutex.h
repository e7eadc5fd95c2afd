// The CHI non-recursive mutex.
#pragma once

#include "chi/chitypes.h"

class Mutex
{
public:
    /// A new unlocked mutex, or null when none can be made.
    static Mutex* Create(const CHAR* pName = nullptr);

    VOID Lock();
    VOID Unlock();

    /// Frees the mutex; the pointer is dangling afterwards.
    VOID Destroy();

private:
    Mutex() = default;
    ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    struct State;
    State* m_pState = nullptr;
};
