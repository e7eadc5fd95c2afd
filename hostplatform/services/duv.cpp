// The DUV service on the host: a recorder that keeps every publication (key, byte count, bytes) in order.
#include "duv/duv.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "control/hostduv.h"
#include "services/servicecomponents.h"

namespace
{
// Copies each publication into a bounded queue and counts them all, both under one mutex. Readers
// get a copy of the queue, so later publications do not disturb them. Whether the service is there
// at all is a separate atomic that DuvInstance reads.
std::mutex                       g_duvMutex;
std::deque<host::DuvPublication> g_publications;         // guarded by g_duvMutex
UINT64                           g_publicationCount = 0; // guarded by g_duvMutex
std::atomic<bool>                g_present{true};
} // namespace

namespace host
{
namespace services
{
INT32 DuvPublish(DUV::DUVService* /*pService*/, UINT32 key, const UINT16* pSize, const VOID* pData)
{
    host::DuvPublication publication;
    publication.key     = key;
    publication.hasSize = pSize != nullptr;
    // A missing size counts as 0, so data without a size gives an empty `bytes`; hasSize and
    // hasData keep the cases apart.
    publication.size    = (pSize != nullptr) ? *pSize : 0;
    publication.hasData = pData != nullptr;
    if (pData != nullptr)
    {
        const UINT8* pBytes = static_cast<const UINT8*>(pData);
        publication.bytes.assign(pBytes, pBytes + publication.size);
    }
    std::lock_guard<std::mutex> lock(g_duvMutex);
    // The oldest goes first. After three more publications than the limit, the queue holds the
    // last MaxKeptDuvPublications while the count includes the three dropped.
    if (g_publications.size() >= host::MaxKeptDuvPublications)
    {
        g_publications.pop_front();
    }
    g_publications.push_back(std::move(publication));
    g_publicationCount++;
    return 0;
}

// The same object is returned each time the service is present, so its address survives being
// removed and restored.
DUV::DUVService* DuvInstance()
{
    static DUV::DUVService s_service;
    return g_present.load() ? &s_service : nullptr;
}
} // namespace services
} // namespace host

namespace host
{
std::vector<DuvPublication> DuvPublications()
{
    std::lock_guard<std::mutex> lock(g_duvMutex);
    return std::vector<DuvPublication>(g_publications.begin(), g_publications.end());
}

UINT64 DuvPublicationCount()
{
    std::lock_guard<std::mutex> lock(g_duvMutex);
    return g_publicationCount;
}

VOID SetDuvServicePresent(bool present)
{
    g_present.store(present);
}

namespace detail
{
void ResetDuv()
{
    std::lock_guard<std::mutex> lock(g_duvMutex);
    g_publications.clear();
    g_publicationCount = 0;
    g_present.store(true);
}
} // namespace detail
} // namespace host
