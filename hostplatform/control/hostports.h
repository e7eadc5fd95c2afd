// Test control of announcements: the port data the feature graph passes with a TBM it announces.
#pragma once

#include "chi/chifeature2.h"
#include "chi/chistream.h"

namespace host
{

/// The port data of an output port: `pPortName` (not copied: it must outlive the data), the port id and
/// type, the image stream of an image port and, for a metadata port, `metadataTargetId` (0 otherwise).
inline ChiFeature2Base::ChiFeaturePortData OutputPortData(const CHAR* pPortName, UINT8 portId, UINT32 portType,
                                                          ChiStream* pStream, UINT32 metadataTargetId)
{
    ChiFeature2Base::ChiFeaturePortData data = {};
    data.globalId.port                       = portId;
    data.globalId.portDirectionType          = ChiFeature2PortDirectionOutput;
    data.globalId.portType                   = portType;
    data.pPortName                           = pPortName;
    data.pChiStream                          = pStream;
    data.metadataTargetId                    = (portType == ChiFeature2PortTypeMetadata) ? metadataTargetId : 0;
    return data;
}

} // namespace host
