// The post-processing framework's per-frame metadata record: one CHI metadata copy per camera,
// or a CHI node interface to ask.
#pragma once

#include <memory>
#include <vector>

#include "chi/chimetadata.h"
#include "chi/chitypes.h"
#include "framework/chinodeinterface.h"

namespace VxCamera
{
/// One camera's metadata of a frame: a private copy and the 64-bit handle word of that copy.
struct ChiMetaInfo
{
    std::shared_ptr<ChiMetadata> m_pChiMetadata;
    UINT64                       m_metadataHandle = 0;
};

typedef CDKResult (*VevSetTagValueFn)(std::shared_ptr<ChiMetadata> pMetadata, UINT32 tagId, const VOID* pData,
                                      UINT32 count, UINT32 typeId);
typedef VOID (*VevMetadataFileFn)(std::shared_ptr<ChiMetadata> pMetadata, const CHAR* pFileName);

/// Shared by the frames that carry it; not synchronised: written while a frame is assembled, read
/// afterwards.
struct VevFrameMetadata
{
    UINT64                                    m_frameNumber       = 0;       ///< request id of the frame
    ChiNodeInterface*                         m_pChiNodeInterface = nullptr; ///< not owned; may be null
    UINT64                                    m_hChiHandle        = 0;       ///< passed to node calls
    UINT32                                    m_isRealtime        = 0;       ///< 0: reads may mark tags realtime
    std::vector<std::shared_ptr<ChiMetaInfo>> m_chiMetaInfos;                ///< one per camera
    VevSetTagValueFn                          m_pSetTagValue     = nullptr;
    VevMetadataFileFn                         m_pDumpChiMetadata = nullptr;
    VevMetadataFileFn                         m_pReadChiMetadata = nullptr;
};
} // namespace VxCamera
