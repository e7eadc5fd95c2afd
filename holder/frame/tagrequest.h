// The one-tag metadata request a frame builds on its stack for the node interface and the metadata
// operations.
#pragma once

#include "framework/chinodeinterface.h"

namespace VxCamera
{
/// A request record with the tag id, the caller's value and the tag-data entry it points at. The
/// record points into this object: keep it where it is for the call (no copies).
struct TagRequest
{
    TagRequest(UINT64 chiHandle, UINT64 requestId, UINT32 requestTagId, ChiMetadataType type, UINT32 requestValue)
        : tagId(requestTagId), value(requestValue)
    {
        tagData.requestId   = requestId;
        record.size         = sizeof(ChiMetadataRequest);
        record.hChiHandle   = chiHandle;
        record.tagCount     = 1;
        record.pTagList     = &tagId;
        record.pTagData     = &tagData;
        record.metadataType = type;
        record.pPrivateData = &value;
    }

    TagRequest(const TagRequest&)            = delete;
    TagRequest& operator=(const TagRequest&) = delete;

    UINT32             tagId;
    UINT32             value;
    ChiTagData         tagData = {};
    ChiMetadataRequest record  = {};
};
} // namespace VxCamera
