// The feature graph's request objects, as far as selection debug data reads them.
#pragma once

#include "chi/chitypes.h"

/// The use-case request that a feature request serves: one capture request of the application.
/// Owned by the feature graph; valid while the feature request that names it is processed.
class ChiFeature2UsecaseRequestObject
{
public:
    /// The application's frame number of the capture request.
    virtual UINT32 GetAppFrameNumber() const = 0;

protected:
    ChiFeature2UsecaseRequestObject()          = default;
    virtual ~ChiFeature2UsecaseRequestObject() = default;

private:
    ChiFeature2UsecaseRequestObject(const ChiFeature2UsecaseRequestObject&)            = delete;
    ChiFeature2UsecaseRequestObject& operator=(const ChiFeature2UsecaseRequestObject&) = delete;
};

/// One request travelling through a feature of the graph. Owned by the feature graph; used on the
/// graph's result thread.
class ChiFeature2RequestObject
{
public:
    /// The use-case request this request serves, or null when it has none. Logs in group "[F2Req  ]":
    /// INFO "m_pUsecaseRequestObj is not nullptr, frameNum=%u!" with its frame number, or ERROR
    /// "m_pUsecaseRequestObj is nullptr!".
    virtual ChiFeature2UsecaseRequestObject* GetUsecaseRequestObject() const = 0;

protected:
    ChiFeature2RequestObject()          = default;
    virtual ~ChiFeature2RequestObject() = default;

private:
    ChiFeature2RequestObject(const ChiFeature2RequestObject&)            = delete;
    ChiFeature2RequestObject& operator=(const ChiFeature2RequestObject&) = delete;
};
