// Test control of the feature graph's request objects: a request with or without its use-case request.
#pragma once

#include <atomic>

#include "chi/chifeature2request.h"

namespace host
{

/// A use-case request carrying the application's frame number. Owned by the test.
class HostUsecaseRequest : public ChiFeature2UsecaseRequestObject
{
public:
    explicit HostUsecaseRequest(UINT32 appFrameNumber) : m_appFrameNumber(appFrameNumber) {}
    ~HostUsecaseRequest() override = default;

    UINT32 GetAppFrameNumber() const override;

    /// The component behind GetAppFrameNumber (the seam records and calls it).
    static UINT32 AppFrameNumber(const HostUsecaseRequest* pRequest);

private:
    UINT32 m_appFrameNumber;
};

/// A feature request that names `pUsecaseRequestObj` (not owned; null for a request without one) and
/// logs its lookups as the stack does, under the source name "chifeature2requestobject". Owned by the
/// test; any thread.
class HostRequestObject : public ChiFeature2RequestObject
{
public:
    explicit HostRequestObject(ChiFeature2UsecaseRequestObject* pUsecaseRequestObj)
        : m_pUsecaseRequestObj(pUsecaseRequestObj)
    {
    }
    ~HostRequestObject() override = default;

    ChiFeature2UsecaseRequestObject* GetUsecaseRequestObject() const override;

    /// The component behind GetUsecaseRequestObject (the seam records and calls it).
    static ChiFeature2UsecaseRequestObject* UsecaseLookup(const HostRequestObject* pRequest);

    /// GetUsecaseRequestObject calls so far.
    UINT32 UsecaseLookups() const { return m_lookups.load(); }

private:
    ChiFeature2UsecaseRequestObject* m_pUsecaseRequestObj; ///< not owned
    mutable std::atomic<UINT32>      m_lookups{0};
};

} // namespace host
