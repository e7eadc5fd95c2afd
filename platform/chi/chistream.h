// Streams and stream buffers as the CHI stack describes them.
#pragma once

#include "chi/chitypes.h"

/// Opaque gralloc-level buffer handle carried inside a stream buffer.
typedef VOID* CHIBUFFERHANDLE;

/// Android pixel formats that matter to ZSL RAW and YUV queues.
enum ChiStreamFormat : UINT32
{
    ChiStreamFormatRaw16        = 0x20,
    ChiStreamFormatBlob         = 0x21,
    ChiStreamFormatRaw10        = 0x25,
    ChiStreamFormatRaw12        = 0x26,
    ChiStreamFormatYCbCr420_888 = 0x23,
    ChiStreamFormatImplDefined  = 0x22,
};

/// A stream of the feature graph. Image TBMs key their stream buffers by a pointer to it.
struct ChiStream
{
    UINT32 streamType;    ///< direction of the stream
    UINT32 width;         ///< in pixels
    UINT32 height;        ///< in rows
    UINT32 format;        ///< a ChiStreamFormat value
    UINT64 grallocUsage;
    UINT32 maxNumBuffers;
    UINT32 rawBitDepth;   ///< bits per RAW sample (10, 12, 16)
    VOID*  pPrivateInfo;  ///< stream data private to the stack; copied into stream buffers on request
    VOID*  reserved[4];
};

/// Which kind of buffer a ChiBufferInfo names.
enum ChiBufferType : UINT32
{
    HALGralloc   = 0,
    ChiGralloc   = 1,
    ChiNative    = 2,
};

struct ChiBufferInfo
{
    UINT32          bufferType;     ///< a ChiBufferType value
    UINT32          reserved;
    CHIBUFFERHANDLE phBufferHandle; ///< the buffer handle
};

struct ChiFenceInfo
{
    UINT32 valid;
    UINT32 type;
    VOID*  hChiFence;
    INT32  nativeFenceFD;
    UINT32 reserved;
};

/// One buffer of a stream; 144 bytes, the size callers zero and copy.
struct ChiStreamBuffer
{
    UINT32        size;          ///< size of this record
    UINT32        reserved0;
    ChiStream*    pStream;       ///< stream the buffer belongs to
    ChiBufferInfo bufferInfo;    ///< what the buffer is
    INT32         bufferStatus;
    UINT32        reserved1;
    ChiFenceInfo  acquireFence;
    ChiFenceInfo  releaseFence;
    VOID*         pPrivate;      ///< stack-private data attached to this buffer
    UINT64        reserved2[6];
};

static_assert(sizeof(ChiBufferInfo) == 16, "ChiBufferInfo layout");
static_assert(offsetof(ChiStreamBuffer, bufferInfo) == 16, "ChiStreamBuffer::bufferInfo offset");
static_assert(sizeof(ChiStreamBuffer) == 144, "ChiStreamBuffer size");
