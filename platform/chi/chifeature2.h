// Feature-graph port identifiers and port data, as the graph announces its TBMs.
#pragma once

#include "chi/chistream.h"

/// Port directions and types that matter here.
static const UINT32 ChiFeature2PortDirectionOutput = 3;
static const UINT32 ChiFeature2PortTypeImage       = 0;
static const UINT32 ChiFeature2PortTypeMetadata    = 1;

struct ChiFeature2Identifier
{
    UINT8  session;
    UINT8  pipeline;
    UINT8  port;
    UINT32 portDirectionType;
    UINT32 portType;
};

/// Lexicographic order over session, pipeline, port, direction and type.
struct ChiFeature2PortIdLessComparator
{
    bool operator()(const ChiFeature2Identifier& a, const ChiFeature2Identifier& b) const
    {
        if (a.session != b.session) return a.session < b.session;
        if (a.pipeline != b.pipeline) return a.pipeline < b.pipeline;
        if (a.port != b.port) return a.port < b.port;
        if (a.portDirectionType != b.portDirectionType) return a.portDirectionType < b.portDirectionType;
        return a.portType < b.portType;
    }
};

namespace ChiFeature2Base
{
/// What the graph tells about one of its ports.
struct ChiFeaturePortData
{
    ChiFeature2Identifier globalId;         ///< the port's identifier
    const CHAR*           pPortName;        ///< zero-terminated port name
    ChiStream*            pChiStream;       ///< stream of an image port
    UINT32                metadataClientId;
    UINT32                metadataTargetId; ///< target id of a metadata port
};
} // namespace ChiFeature2Base
