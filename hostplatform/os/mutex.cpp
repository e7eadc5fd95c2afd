// CHI Mutex over a std::mutex, with a fault switch for creation.
#include <mutex>

#include "chi/chimutex.h"
#include "control/hostfaults.h"
#include "control/hostinjection.h"

struct Mutex::State
{
    std::mutex mutex;
};

Mutex* Mutex::Create(const CHAR* /*pName*/)
{
    if (host::detail::InjectFault(host::CallSite::MutexCreate) || host::ConsumeFault(host::FaultSite::MutexCreate))
    {
        return nullptr;
    }
    Mutex* pMutex    = new Mutex();
    pMutex->m_pState = new State();
    return pMutex;
}

VOID Mutex::Lock()
{
    m_pState->mutex.lock();
}

VOID Mutex::Unlock()
{
    m_pState->mutex.unlock();
}

VOID Mutex::Destroy()
{
    delete m_pState;
    delete this;
}
