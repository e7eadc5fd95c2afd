// How the calls whose arguments or answer their types do not describe are recorded: released
// pointers, copied payloads, handed-out sizes, out-parameters recorded as present or not.
#pragma once

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "chi/chimutex.h"
#include "control/hostmetadata.h"
#include "control/hosttbm.h"
#include "framework/icamerabuffer.h"
#include "internal/formatarguments.h"
#include "metadata/metadatacomponents.h"
#include "replay/formatargs.h"
#include "seam/frameworkseam.h"
#include "seam/seamcall.h"
#include "seam/sensorseam.h"
#include "services/servicecomponents.h"
#include "tbm/tbmqueue.h"

namespace host
{
namespace seam
{

// Specializations follow one shape: a call that returns a value has Answered, with the answer
// first and then the call's arguments in order; a void call has Done, with the arguments alone.
// The order of the recorded arguments is part of the record's format, so a change here needs the
// same change in whatever reads it.
template <> struct Recorder<CallKind::MutexDestroy>
{
    // Rel marks a pointer whose life ends with this call, where Obj marks one that stays in use.
    static void Done(Mutex* pMutex) { detail::RecordCall(CallKind::MutexDestroy, {detail::Rel(pMutex)}, {}); }
};

template <> struct Recorder<CallKind::WallClockNow>
{
    // The two references are outputs, so there is no input to keep, and the time read is left out:
    // both lists are empty.
    static void Done(const std::tm&, const long&) { detail::RecordCall(CallKind::WallClockNow, {}, {}); }
};

template <> struct Recorder<CallKind::HeapAllocate>
{
    static void Answered(void* pBlock, size_t size)
    {
        // The size appears twice on purpose: as the argument to repeat, and as the extent of the
        // memory handed out. A request for 64 bytes gives the value 64 and a block of 64 bytes, so
        // an address 16 bytes into it still belongs to this block.
        detail::RecordCall(CallKind::HeapAllocate, {detail::Val(size)}, detail::Out(pBlock, size));
    }
};

template <> struct Recorder<CallKind::HeapFree>
{
    // Pairs with HeapAllocate: without the released mark, an address the heap reuses would be
    // confused with the earlier block.
    static void Done(void* pBlock) { detail::RecordCall(CallKind::HeapFree, {detail::Rel(pBlock)}, {}); }
};

template <> struct Recorder<CallKind::ZeroedAllocate>
{
    static void Answered(void* pMemory, size_t size)
    {
        // Same form as HeapAllocate, under its own kind, because these pages are returned through
        // a different release call.
        detail::RecordCall(CallKind::ZeroedAllocate, {detail::Val(size)}, detail::Out(pMemory, size));
    }
};

template <> struct Recorder<CallKind::ZeroedFree>
{
    static void Done(void* pMemory, size_t size)
    {
        // The size is kept because the release takes it as an argument; the pointer alone would
        // not be enough to repeat the call.
        detail::RecordCall(CallKind::ZeroedFree, {detail::Rel(pMemory), detail::Val(size)}, {});
    }
};

template <> struct Recorder<CallKind::MemcpyS>
{
    // The source is copied too: the replay reads it where the road's memory is gone.
    static void Answered(int result, void* pDest, size_t destMax, const void* pSrc, size_t count)
    {
        // The payload is limited to a copy that fits. With destMax 16 and count 8, eight bytes are
        // kept; with count 32, none are, as the source need not be read for a copy that cannot
        // fit. The count itself is recorded unchanged, so the oversized request can still be
        // repeated.
        detail::RecordCall(CallKind::MemcpyS,
                           {detail::Obj(pDest), detail::Val(destMax), detail::Obj(pSrc), detail::Val(count),
                            detail::Bytes(pSrc, count <= destMax ? count : 0)},
                           detail::Code(result));
    }
};

template <> struct Recorder<CallKind::PropertyGet>
{
    static void Answered(int length, const char* pKey, char* pValue, const char* pDefault)
    {
        // pValue is an output buffer, so its address means nothing later: a 1 or 0 says whether
        // the caller gave one. The key and default are kept as text, and the returned length is
        // the answer.
        detail::RecordCall(CallKind::PropertyGet,
                           {detail::Str(pKey), detail::Val(pValue != nullptr ? 1 : 0), detail::Str(pDefault)},
                           detail::Code(length));
    }
};

/// The whole formatted text: the replay prints it with "%s", so its answer is the road's however long.
template <> struct Recorder<CallKind::SNPrintF>
{
    static void Answered(int result, const char* pDst, size_t sizeDst, const char* pFormat,
                         const FormatArguments& arguments)
    {
        // The arguments are formatted afresh instead of reading pDst, which may hold a shortened
        // text or be null. With sizeDst 4 and the text "sensor", the record keeps all six
        // characters along with the 4, so the same shortening can happen again.
        std::string text = arguments.Whole(pFormat);
        detail::RecordCall(CallKind::SNPrintF,
                           {detail::Val(pDst != nullptr ? 1 : 0), detail::Val(sizeDst), detail::Str(text.c_str())},
                           detail::Code(result));
    }
};

/// The record as kept, and the format with its arguments captured by type when they can be: the replay
/// formats the text again (the service's own work) or, without them, sends the recorded text with "%s".
template <> struct Recorder<CallKind::VedaAddDataInfo>
{
    static void Done(const services::Veda* pService, const char* pTag, const char* pSourceFile, const char* pFunction,
                     int line, const char* pFormat, const FormatArguments& arguments)
    {
        using namespace detail;
        // Built first and kept in a local because Str is given a pointer into it; the string must
        // live until RecordCallArgs at the end.
        std::string        text     = arguments.Whole(pFormat);
        // Starts out empty and is filled by CaptureFormatArgs below. It is used only if that call
        // succeeds, so a partly filled capture does not reach the record.
        FormatArgs         captured = {};
        // A null tag, file or function name is recorded as an empty text, so these three arguments
        // are texts in every record of this kind.
        auto               orEmpty  = [](const char* pText) { return pText != nullptr ? pText : ""; };
        // A vector is used because the number of arguments varies: six when the format's arguments
        // could not be captured, eight when they could. The line is widened as a signed number
        // first, so -1 stays -1 when read back as a signed 64-bit value.
        std::vector<ArgIn> args     = {Obj(pService),
                                       Str(orEmpty(pTag)),
                                       Str(orEmpty(pSourceFile)),
                                       Str(orEmpty(pFunction)),
                                       Val(static_cast<uint64_t>(static_cast<int64_t>(line))),
                                       Str(text.c_str())};
        // Read lends the lambda a list of its own, so this pass is independent of the one that
        // built the text above. The result of CaptureFormatArgs decides whether the two extra
        // arguments are added.
        if (arguments.Read([&](va_list list) { return CaptureFormatArgs(pFormat, list, captured); }))
        {
            // The format and the captured arguments go in together or not at all; one without the
            // other could not be formatted again.
            args.push_back(Str(pFormat));
            // The whole structure is stored as raw bytes, so a change to the layout of FormatArgs
            // changes what older records mean.
            args.push_back(Bytes(&captured, sizeof(captured)));
        }
        // The call returns nothing, hence the empty answer. The list form of the recording
        // function is needed for the variable argument count.
        RecordCallArgs(CallKind::VedaAddDataInfo, args, AnswerIn());
    }
};

template <> struct Recorder<CallKind::PathResolve>
{
    static void Answered(bool resolved, const char* pDevicePath, char* pOut, size_t outSize)
    {
        // The answer is only 1 or 0. The path written to pOut depends on the host the call runs
        // on, so just its presence and the room it had are recorded.
        detail::RecordCall(CallKind::PathResolve,
                           {detail::Str(pDevicePath), detail::Val(pOut != nullptr ? 1 : 0), detail::Val(outSize)},
                           detail::Code(resolved ? 1 : 0));
    }
};

template <> struct Recorder<CallKind::TbmAllSequenceIds>
{
    static void Answered(const std::vector<UINT32>& ids, HostTbm* pTbm, SearchOption option, UINT32 lockFlag)
    {
        // The count is the answer's code and the ids themselves go along as a list: ids 7 and 9
        // give code 2 and a list of two. An empty vector gives code 0 with an empty list, not a
        // missing one.
        detail::AnswerIn answer = detail::Code(static_cast<int64_t>(ids.size()));
        // Only the address of the vector is stored, so the vector must outlive the RecordCall
        // below; it does, being the caller's reference.
        answer.pList            = &ids;
        detail::RecordCall(CallKind::TbmAllSequenceIds, {detail::Obj(pTbm), detail::Val(option), detail::Val(lockFlag)},
                           answer);
    }
};

template <> struct Recorder<CallKind::TbmStreamStatus>
{
    static void Answered(CDKResult result, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT64 targetKey,
                         UINT32* pStatus)
    {
        // The status is an output: the record says whether a place for it was given, not what was
        // written there. The handle is an object here, since asking for its status does not give
        // it up.
        detail::RecordCall(
            CallKind::TbmStreamStatus,
            {detail::Obj(pTbm), detail::Obj(handle), detail::Val(targetKey), detail::Val(pStatus != nullptr ? 1 : 0)},
            detail::Code(result));
    }
};

template <> struct Recorder<CallKind::TbmFetch>
{
    static void Answered(CDKResult result, HostTbm* pTbm, UINT32 sequenceId, UINT32 numBuffers,
                         CHITARGETBUFFERINFOHANDLE* phTargetBuffers, INT flag, VOID* pCallbackData, UINT32 reserved,
                         UINT32 mode, UINT64 timeoutMs)
    {
        // A fetch has two kinds of answer, the result code and the handles placed in the caller's
        // array, so the answer is built in steps before recording.
        detail::AnswerIn answer = detail::Code(result);
        // Guards the reading of the array: without one there is nothing to read, and a count above
        // MaxBuffersPerFetch is not trusted as its length. In both cases the call is still
        // recorded, with its real count and no handles.
        if (phTargetBuffers != nullptr && numBuffers <= HostTbm::MaxBuffersPerFetch)
        {
            for (UINT32 index = 0; index < numBuffers; ++index)
            {
                // Handles are added in array order, so their position in the answer matches their
                // index in phTargetBuffers. With numBuffers 2, the entries are handles 0 and 1.
                // Extent 0 means that no memory size is claimed for a handle.
                answer.out.push_back(detail::HandedOut{phTargetBuffers[index], 0});
            }
        }
        // The array is recorded by presence only, as the last argument, while pCallbackData is an
        // object whose address is followed. The signed flag is cast explicitly because a braced
        // list does not allow a narrowing conversion from a signed value.
        detail::RecordCall(CallKind::TbmFetch,
                           {detail::Obj(pTbm), detail::Val(sequenceId), detail::Val(numBuffers),
                            detail::Val(static_cast<uint64_t>(flag)), detail::Obj(pCallbackData), detail::Val(reserved),
                            detail::Val(mode), detail::Val(timeoutMs), detail::Val(phTargetBuffers != nullptr ? 1 : 0)},
                           answer);
    }
};

template <> struct Recorder<CallKind::TbmGetTarget>
{
    // An image TBM's target is a stream buffer: pointers into it are followed too.
    static void Answered(VOID* pTarget, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT64 targetKey)
    {
        // The extent depends on the kind of TBM: a stream buffer's size for an image TBM, and 0
        // for others, whose target has no size known here.
        detail::RecordCall(CallKind::TbmGetTarget, {detail::Obj(pTbm), detail::Obj(handle), detail::Val(targetKey)},
                           detail::Out(pTarget, HostTbm::State::IsImageTbm(pTbm) ? sizeof(ChiStreamBuffer) : 0));
    }
};

template <> struct Recorder<CallKind::TbmReleaseAcquired>
{
    static void Answered(CDKResult result, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT32 acquired)
    {
        // The handle that TbmFetch handed out ends here, so a later fetch that yields the same
        // value starts a new life. The acquired argument is what this form has over the peeked
        // one.
        detail::RecordCall(CallKind::TbmReleaseAcquired,
                           {detail::Obj(pTbm), detail::Rel(handle), detail::Val(acquired)}, detail::Code(result));
    }
};

template <> struct Recorder<CallKind::TbmReleasePeeked>
{
    static void Answered(CDKResult result, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle)
    {
        // Has its own kind because it is a separate call on the TBM, though the handle is released
        // in the record in the same way.
        detail::RecordCall(CallKind::TbmReleasePeeked, {detail::Obj(pTbm), detail::Rel(handle)}, detail::Code(result));
    }
};

template <> struct Recorder<CallKind::DuvPublish>
{
    static void Answered(INT32 result, DUV::DUVService* pService, UINT32 key, const UINT16* pSize, const VOID* pData)
    {
        // The length sits behind a pointer. It is read once and used both as a value and as the
        // number of bytes copied from pData. A null pSize counts as 0, so no data is copied.
        UINT16 size = pSize != nullptr ? *pSize : 0;
        // The presence flag separates a null pSize from one that points to 0: the first is
        // recorded as 0, 0 and the second as 1, 0. With *pSize equal to 12 it is 1, 12 and twelve
        // bytes of data.
        detail::RecordCall(CallKind::DuvPublish,
                           {detail::Obj(pService), detail::Val(key), detail::Val(pSize != nullptr ? 1 : 0),
                            detail::Val(size), detail::Bytes(pData, size)},
                           detail::Code(result));
    }
};

template <> struct Recorder<CallKind::OvExtensionNcsOps>
{
    static void Done(services::OvExtension* pModule, ChiNCSOps* pOps)
    {
        // The table is filled by the call, and its entries are addresses of this process, so only
        // its presence is kept.
        detail::RecordCall(CallKind::OvExtensionNcsOps, {detail::Obj(pModule), detail::Val(pOps != nullptr ? 1 : 0)},
                           {});
    }
};

template <> struct Recorder<CallKind::SelectInstanceInit>
{
    // The instance made is handed out through the out-parameter.
    static void Answered(int result, vx::LibWrapper* pLib, void** ppHandle)
    {
        detail::AnswerIn answer = detail::Code(result);
        // One handed-out entry is added in every case, null when ppHandle is null, so the answer
        // has the same shape whatever the call returned.
        answer.out.push_back(detail::HandedOut{ppHandle != nullptr ? *ppHandle : nullptr, 0});
        detail::RecordCall(CallKind::SelectInstanceInit, {detail::Obj(pLib), detail::Val(ppHandle != nullptr ? 1 : 0)},
                           answer);
    }
};

template <> struct Recorder<CallKind::CpuMap>
{
    static void Answered(VOID* pAddress, const ChiBufferInfo* pBufferInfo, SIZE_T size)
    {
        // The mapping's size gives the extent of the returned address, so a pointer anywhere in
        // the mapped range can be traced to this call. Encode describes the buffer info by its own
        // type.
        detail::RecordCall(CallKind::CpuMap, {Encode(pBufferInfo), detail::Val(size)}, detail::Out(pAddress, size));
    }
};

template <> struct Recorder<CallKind::CpuUnmap>
{
    static void Done(const ChiBufferInfo* pBufferInfo, SIZE_T size, VOID* pAddress)
    {
        // Closes the range opened by CpuMap. The address is the one marked as released; the buffer
        // info stays described as in the map call, as the buffer outlives its mapping.
        detail::RecordCall(CallKind::CpuUnmap, {Encode(pBufferInfo), detail::Val(size), detail::Rel(pAddress)}, {});
    }
};

template <> struct Recorder<CallKind::MetadataGetTagById>
{
    // The value's bytes are followed: callers read into them.
    static void Answered(VOID* pValue, const ChiMetadata* pMetadata, UINT32 tagId, UINT32 flags)
    {
        // The returned pointer carries no length, so the size is asked of the metadata object. The
        // object is the one the tag was read from, hence not null.
        detail::RecordCall(CallKind::MetadataGetTagById,
                           {detail::Obj(pMetadata), detail::Val(tagId), detail::Val(flags)},
                           detail::Out(pValue, TagByteSize(*pMetadata, tagId)));
    }
};

template <> struct Recorder<CallKind::MetadataGetTagByName>
{
    static void Answered(VOID* pValue, const ChiMetadata* pMetadata, const CHAR* pSectionName, const CHAR* pTagName,
                         UINT32 flags)
    {
        // The id serves only to size the answer. It is not recorded, because the replay repeats
        // the call by name and finds the id for itself.
        UINT32 tagId = meta::TagIdOf(pSectionName, pTagName);
        // The size is asked for only when a value was found. A null answer may mean that the names
        // match no tag, and then tagId would not be fit for a lookup in the object.
        detail::RecordCall(
            CallKind::MetadataGetTagByName,
            {detail::Obj(pMetadata), detail::Str(pSectionName), detail::Str(pTagName), detail::Val(flags)},
            detail::Out(pValue, pValue == nullptr ? 0 : TagByteSize(*pMetadata, tagId)));
    }
};

template <> struct Recorder<CallKind::MetadataSetTagById>
{
    static void Answered(CDKResult result, ChiMetadata* pMetadata, UINT32 tagId, const VOID* pData, UINT32 count,
                         UINT32 typeId)
    {
        // The payload is copied because pData belongs to the caller and may be gone by the time of
        // the replay. PayloadBytes turns the tag and count into bytes, so the count must be
        // recorded on its own too.
        detail::RecordCall(CallKind::MetadataSetTagById,
                           {detail::Obj(pMetadata), detail::Val(tagId),
                            detail::Bytes(pData, meta::PayloadBytes(tagId, count)), detail::Val(count),
                            detail::Val(typeId)},
                           detail::Code(result));
    }
};

template <> struct Recorder<CallKind::MetadataSetTagByName>
{
    static void Answered(CDKResult result, ChiMetadata* pMetadata, const CHAR* pSectionName, const CHAR* pTagName,
                         const VOID* pData, UINT32 count, UINT32 flags)
    {
        // Needed before recording, since the length of the payload depends on the tag's type and
        // the names alone do not give it.
        UINT32 tagId = meta::TagIdOf(pSectionName, pTagName);
        detail::RecordCall(CallKind::MetadataSetTagByName,
                           {detail::Obj(pMetadata), detail::Str(pSectionName), detail::Str(pTagName),
                            detail::Bytes(pData, meta::PayloadBytes(tagId, count)), detail::Val(count),
                            detail::Val(flags)},
                           detail::Code(result));
    }
};

template <> struct Recorder<CallKind::MetadataCreate>
{
    // The copy and its handle word (the storage pointer a ChiMetaInfo carries) are both followed.
    static void Answered(const std::shared_ptr<ChiMetadata>& pCopy, const ChiMetadata& source, bool isExternal,
                         UINT32 clientId, bool isSparse, const ChiMetadataReleaseFn&)
    {
        // The copy's own address comes first and its storage pointer second; the order tells the
        // two apart. Later calls may name the copy by either: by object here, or by handle word in
        // the metadata requests. If no copy was made, both entries are null.
        detail::AnswerIn answer = detail::Out(pCopy.get());
        answer.out.push_back(detail::HandedOut{pCopy == nullptr ? nullptr : pCopy->GetStorage(), 0});
        // The release function is unnamed and not recorded, as it is code and not a value that
        // could be repeated. The source is a reference, so its address is not null.
        detail::RecordCall(CallKind::MetadataCreate,
                           {detail::Obj(&source), detail::Val(isExternal ? 1 : 0), detail::Val(clientId),
                            detail::Val(isSparse ? 1 : 0)},
                           answer);
    }
};

template <> struct Recorder<CallKind::MetadataRelease>
{
    static void Done(ChiMetadata* pMetadata)
    {
        // Only the object's address is released here. Its storage pointer is not named again,
        // although MetadataCreate handed out both.
        detail::RecordCall(CallKind::MetadataRelease, {detail::Rel(pMetadata)}, {});
    }
};

template <> struct Recorder<CallKind::VendorTagValue>
{
    static void Done(const ChiMetadata* pMetadata, UINT32 vendorTagIndex, VOID** ppValue)
    {
        // A void call with an answer: the pointer stored through ppValue. It is given without an
        // extent, unlike the GetTag answers, and a null ppValue gives a null answer and a presence
        // flag of 0.
        detail::RecordCall(
            CallKind::VendorTagValue,
            {detail::Obj(pMetadata), detail::Val(vendorTagIndex), detail::Val(ppValue != nullptr ? 1 : 0)},
            detail::Out(ppValue == nullptr ? nullptr : *ppValue));
    }
};

template <> struct Recorder<CallKind::CamBufferRelease>
{
    static void Done(const VxCamera::ICameraBuffer* pBuffer)
    {
        // Only the address is used, so a const pointer is enough; the buffer's contents and size
        // are not looked at.
        detail::RecordCall(CallKind::CamBufferRelease, {detail::Rel(pBuffer)}, {});
    }
};

// The sensor entries record their own address: the replay calls the table entry it finds there.
template <> struct Recorder<CallKind::SensorRegister>
{
    static void Answered(INT result, ChiDataSourceHandle* pHandle, UINT32 cameraId)
    {
        // The code is the plain result, where 0 means success, unlike the entries that compare
        // with CDKResultSuccess.
        detail::AnswerIn answer = detail::Code(result);
        // The connection is read from the handle only after success, because a failed registration
        // need not have filled it in. The entry is still added, as null, so the answer keeps its
        // shape.
        answer.out.push_back(
            detail::HandedOut{(result == 0 && pHandle != nullptr) ? pHandle->pConnection : nullptr, 0});
        // The handle structure is the caller's, so it is recorded as a presence flag and its
        // source type instead of its address. A null handle gives 0 and 0.
        detail::RecordCall(CallKind::SensorRegister,
                           {detail::Val(reinterpret_cast<uintptr_t>(&SensorRegister)),
                            detail::Val(pHandle != nullptr ? 1 : 0),
                            detail::Val(pHandle != nullptr ? pHandle->dataSourceType : 0), detail::Val(cameraId)},
                           answer);
    }
};

template <> struct Recorder<CallKind::SensorUnregister>
{
    static void Answered(INT result, VOID* pConnectionHandle)
    {
        // The connection's life ends only if the call succeeded. After a failure it is recorded as
        // an ordinary object, so that a second attempt still refers to the connection
        // SensorRegister handed out.
        detail::RecordCall(CallKind::SensorUnregister,
                           {detail::Val(reinterpret_cast<uintptr_t>(&SensorUnregister)),
                            result == 0 ? detail::Rel(pConnectionHandle) : detail::Obj(pConnectionHandle)},
                           detail::Code(result));
    }
};

template <> struct Recorder<CallKind::SensorGetData>
{
    static void Answered(VOID* pData, ChiDataSource* pSource, ChiNCSDataRequest* pRequest, UINT32* pSize)
    {
        // The window hangs off the request, so the request is checked first. Its bytes are copied
        // below because its address would mean nothing in the replay.
        const ChiNCSTimeWindow* pWindow = pRequest != nullptr ? pRequest->pWindow : nullptr;
        // The source and the request are both taken apart into plain fields, each behind a
        // presence flag, so that a null pointer can be told from a structure full of zeros. The
        // source's pHandle is the exception: it is followed as an object, which ties the data to
        // its connection.
        detail::RecordCall(
            CallKind::SensorGetData,
            {detail::Val(reinterpret_cast<uintptr_t>(&SensorGetData)), detail::Val(pSource != nullptr ? 1 : 0),
             detail::Val(pSource != nullptr ? pSource->dataSourceType : 0),
             detail::Obj(pSource != nullptr ? pSource->pHandle : nullptr), detail::Val(pRequest != nullptr ? 1 : 0),
             detail::Val(pRequest != nullptr ? pRequest->requestType : 0),
             detail::Bytes(pWindow, sizeof(ChiNCSTimeWindow)),
             detail::Val(pRequest != nullptr ? pRequest->sampleIndex : 0), detail::Val(pSize != nullptr ? 1 : 0)},
            detail::Out(pData));
    }
};

template <> struct Recorder<CallKind::SensorReleaseData>
{
    static void Done(ChiDataSource* pSource, VOID* pData)
    {
        // The source is recorded as in SensorGetData, and the data that call returned is released.
        // No result is kept, as the call returns none.
        detail::RecordCall(CallKind::SensorReleaseData,
                           {detail::Val(reinterpret_cast<uintptr_t>(&SensorReleaseData)),
                            detail::Val(pSource != nullptr ? 1 : 0),
                            detail::Val(pSource != nullptr ? pSource->dataSourceType : 0),
                            detail::Obj(pSource != nullptr ? pSource->pHandle : nullptr), detail::Rel(pData)},
                           {});
    }
};

template <> struct Recorder<CallKind::VevVendorTagBase>
{
    static void Answered(CDKResult result, const CHAR* pSectionName, const CHAR* pTagName, UINT32* pBase)
    {
        // Both names are kept as text and the base is left out of the record: it is an output, and
        // only the result code stands for the answer.
        detail::RecordCall(CallKind::VevVendorTagBase,
                           {detail::Val(reinterpret_cast<uintptr_t>(&VevVendorTagBase)), detail::Str(pSectionName),
                            detail::Str(pTagName), detail::Val(pBase != nullptr ? 1 : 0)},
                           detail::Code(result));
    }
};

template <> struct Recorder<CallKind::VevMetadataByHandle>
{
    // The handle word is a metadata object's storage pointer: a copy made in the road is followed.
    static void Answered(CDKResult result, UINT64 handle, ChiMetadataRequest* pRequest, UINT32 flags)
    {
        // Every field below depends on this check, so that a null request is recorded as zeros and
        // flags of 0 instead of being followed.
        bool             whole  = pRequest != nullptr;
        const UINT32*    pTag   = whole ? pRequest->pTagList : nullptr;
        ChiTagData*      pData  = whole ? pRequest->pTagData : nullptr;
        detail::AnswerIn answer = detail::Code(result);
        // Success is taken as proof that the request and its tag data exist, so pData is used
        // without a check. A component that returned CDKResultSuccess for a null request would
        // crash here, in the recorder.
        answer.out.push_back(detail::HandedOut{(result == CDKResultSuccess) ? pData->pData : nullptr, 0});
        // Only the first tag of the list is recorded, behind its flag. The handle is turned back
        // into a pointer so that it can match the storage pointer that MetadataCreate handed out;
        // as a plain number it would be a stale address in the replay.
        detail::RecordCall(CallKind::VevMetadataByHandle,
                           {detail::Val(reinterpret_cast<uintptr_t>(&VevMetadataByHandle)),
                            detail::Obj(reinterpret_cast<const VOID*>(static_cast<uintptr_t>(handle))),
                            detail::Val(whole ? 1 : 0), detail::Val(pTag != nullptr ? 1 : 0),
                            detail::Val(pTag != nullptr ? *pTag : 0), detail::Val(pData != nullptr ? 1 : 0),
                            detail::Val(pData != nullptr ? pData->requestId : 0), detail::Val(flags)},
                           answer);
    }
};

template <> struct Recorder<CallKind::VevInitMetadataOps>
{
    static void Done(VxCamera::VevMetadataOps* pOps)
    {
        // The entries written to the table are not recorded: they are addresses that hold only
        // within this process.
        detail::RecordCall(
            CallKind::VevInitMetadataOps,
            {detail::Val(reinterpret_cast<uintptr_t>(&VevInitMetadataOps)), detail::Val(pOps != nullptr ? 1 : 0)}, {});
    }
};

/// The arguments of a node metadata request as recorded: the request's fields, a set's payload copied.
inline std::vector<detail::ArgIn> NodeRequestArgs(ChiNodeMetadataOp pEntry, const ChiMetadataRequest* pRequest,
                                                  bool isSet)
{
    using namespace detail;
    // Both pointers are taken through the request once, so a null request makes them null and the
    // checks that follow need to test only the pointer they use.
    const ChiTagData* pData   = pRequest != nullptr ? pRequest->pTagData : nullptr;
    const UINT32*     pTag    = pRequest != nullptr ? pRequest->pTagList : nullptr;
    // dataSize counts elements, not bytes. Three elements of a 4-byte tag make 12 bytes. The
    // element size is widened before the product, so the multiplication is done in 64 bits. For a
    // get, or when tag or data is missing, the payload is 0.
    UINT64            payload = (isSet && pData != nullptr && pTag != nullptr)
                                    ? pData->dataSize * static_cast<UINT64>(TagElementSize(*pTag))
                                    : 0;
    // The list has fourteen places in every case, and a reader finds a field by its place. That is
    // why a get puts a null object where a set has its payload, instead of leaving it out. Only
    // the first tag and its data are described, whatever tagCount says.
    return {Val(reinterpret_cast<uintptr_t>(pEntry)),
            Val(pRequest != nullptr ? 1 : 0),
            Val(pRequest != nullptr ? pRequest->size : 0),
            Obj(reinterpret_cast<const VOID*>(static_cast<uintptr_t>(pRequest != nullptr ? pRequest->hChiHandle : 0))),
            Val(pRequest != nullptr ? pRequest->tagCount : 0),
            Val(pTag != nullptr ? 1 : 0),
            Val(pTag != nullptr ? *pTag : 0),
            Val(pData != nullptr ? 1 : 0),
            Val(pData != nullptr ? pData->requestId : 0),
            isSet ? Bytes(pData != nullptr ? pData->pData : nullptr, static_cast<size_t>(payload)) : Obj(nullptr),
            Val(pData != nullptr ? pData->dataSize : 0),
            Val(pRequest != nullptr ? static_cast<UINT64>(pRequest->metadataType) : 0),
            Val(pRequest != nullptr && pRequest->pPrivateData != nullptr ? 1 : 0),
            Val(pRequest != nullptr && pRequest->pPrivateData != nullptr ? *pRequest->pPrivateData : 0)};
}

template <> struct Recorder<CallKind::NodeGetMetadata>
{
    // The unnamed number is what the three getters pass to the component; pEntry already
    // identifies the getter, so the number adds nothing to the record.
    static void Answered(CDKResult result, ChiNodeMetadataOp pEntry, UINT32, ChiMetadataRequest* pRequest)
    {
        // On success the value pointer is read straight through pTagData, so the component must
        // not report success without tag data. Any other result gives a null entry.
        const VOID* pValue = (result == CDKResultSuccess && pRequest != nullptr) ? pRequest->pTagData->pData : nullptr;
        detail::AnswerIn answer = detail::Code(result);
        answer.out.push_back(detail::HandedOut{pValue, 0});
        // With isSet false no payload is copied: the buffer the request points to is where the
        // answer goes, and not yet an input.
        detail::RecordCallArgs(CallKind::NodeGetMetadata, NodeRequestArgs(pEntry, pRequest, false), answer);
    }
};

template <> struct Recorder<CallKind::NodeSetMetadata>
{
    static void Answered(CDKResult result, ChiMetadataRequest* pRequest)
    {
        // The entry's address is fixed here, as this kind has a single setter. The request is read
        // after the call has returned, so the payload recorded is what pData holds at that moment.
        detail::RecordCallArgs(CallKind::NodeSetMetadata, NodeRequestArgs(&NodeSetMetadata, pRequest, true),
                               detail::Code(result));
    }
};

template <> struct Recorder<CallKind::NodeVendorTagBase>
{
    static void Answered(CDKResult result, ChiVendorTagBaseInfo* pInfo)
    {
        // A null pInfo gives null texts and a size of 0, with a flag of 0 to tell it from an empty
        // structure. The base found is not recorded, only the result code.
        detail::RecordCall(CallKind::NodeVendorTagBase,
                           {detail::Val(reinterpret_cast<uintptr_t>(&NodeGetVendorTagBase)),
                            detail::Val(pInfo != nullptr ? 1 : 0), detail::Val(pInfo != nullptr ? pInfo->size : 0),
                            detail::Str(pInfo != nullptr ? pInfo->pComponentName : nullptr),
                            detail::Str(pInfo != nullptr ? pInfo->pTagName : nullptr)},
                           detail::Code(result));
    }
};

template <> struct Recorder<CallKind::NodePSMetadata>
{
    static void Answered(CDKResult result, ChiPSMetadataRequest* pRequest)
    {
        // Short for a request being present; the tag list and tag data are still checked one by
        // one below, since a present request may lack either.
        bool             whole  = pRequest != nullptr;
        detail::AnswerIn answer = detail::Code(result);
        // Relies on success implying tag data, as NodeGetMetadata does. The entry is null for a
        // failed call, so a leftover pointer in the request is not taken for an answer.
        answer.out.push_back(
            detail::HandedOut{(result == CDKResultSuccess && whole) ? pRequest->pTagData->pData : nullptr, 0});
        // Written out here because this request is another type, with a psValue and no payload, so
        // NodeRequestArgs does not fit it. The handle is again followed as an object and not kept
        // as a number.
        detail::RecordCall(
            CallKind::NodePSMetadata,
            {detail::Val(reinterpret_cast<uintptr_t>(&NodeGetPSMetadata)), detail::Val(whole ? 1 : 0),
             detail::Val(whole ? pRequest->size : 0),
             detail::Obj(reinterpret_cast<const VOID*>(static_cast<uintptr_t>(whole ? pRequest->hChiHandle : 0))),
             detail::Val(whole ? pRequest->psValue : 0), detail::Val(whole ? pRequest->tagCount : 0),
             detail::Val(whole && pRequest->pTagList != nullptr ? 1 : 0),
             detail::Val(whole && pRequest->pTagList != nullptr ? *pRequest->pTagList : 0),
             detail::Val(whole && pRequest->pTagData != nullptr ? 1 : 0),
             detail::Val(whole && pRequest->pTagData != nullptr ? pRequest->pTagData->requestId : 0)},
            answer);
    }
};

template <> struct Recorder<CallKind::NodeCameraId>
{
    static void Answered(CDKResult result, UINT64 hChiHandle, UINT32* pCameraId)
    {
        // The handle is an integer on the interface but is recorded as an object, so the replay
        // can put its own handle in its place. The camera id itself is not kept, only whether the
        // caller gave a place for it.
        detail::RecordCall(CallKind::NodeCameraId,
                           {detail::Val(reinterpret_cast<uintptr_t>(&NodeGetCameraId)),
                            detail::Obj(reinterpret_cast<const VOID*>(static_cast<uintptr_t>(hChiHandle))),
                            detail::Val(pCameraId != nullptr ? 1 : 0)},
                           detail::Code(result));
    }
};

} // namespace seam
} // namespace host
