// CHI Mutex over a std::mutex, with a fault switch for creation.
#include <mutex>

#include "chi/chimutex.h"
#include "control/hostfaults.h"
#include "control/hostinjection.h"
#include "replay/recordhooks.h"

struct Mutex::State
{
    std::mutex mutex;
};

Mutex* Mutex::Create(const CHAR* pName)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return Mutex::Create(pName); },
                           [=](Mutex* pMutex) { RecordCall(CallKind::MutexCreate, {Str(pName)}, Out(pMutex)); });
    }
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
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        RunRecorded([=] { Mutex::Lock(); }, [=]() { RecordCall(CallKind::MutexLock, {Obj(this)}, AnswerIn()); });
        return;
    }
    m_pState->mutex.lock();
}

VOID Mutex::Unlock()
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        RunRecorded([=] { Mutex::Unlock(); }, [=]() { RecordCall(CallKind::MutexUnlock, {Obj(this)}, AnswerIn()); });
        return;
    }
    m_pState->mutex.unlock();
}

VOID Mutex::Destroy()
{
    const Mutex* pSelf = this; // only its value is recorded, after the delete
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        RunRecorded([=] { Mutex::Destroy(); }, [=]() { RecordCall(CallKind::MutexDestroy, {Rel(pSelf)}, AnswerIn()); });
        return;
    }
    delete m_pState;
    delete this;
}
