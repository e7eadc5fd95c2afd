// The CHI mutex on the host: a std::mutex.
#include <mutex>

#include "os/hostmutex.h"

Mutex* Mutex::State::Create(const CHAR* /*pName*/)
{
    Mutex* pMutex    = new Mutex();
    pMutex->m_pState = new State();
    return pMutex;
}

VOID Mutex::State::Lock(Mutex* pMutex)
{
    pMutex->m_pState->mutex.lock();
}

VOID Mutex::State::Unlock(Mutex* pMutex)
{
    pMutex->m_pState->mutex.unlock();
}

VOID Mutex::State::Destroy(Mutex* pMutex)
{
    delete pMutex->m_pState;
    delete pMutex;
}
