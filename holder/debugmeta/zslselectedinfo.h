// The record that selection debug data writes into a capture result as "ZSLSelectedInfo".
#pragma once

#include <cstddef>

#include "chi/chitypes.h"

/// Where the record goes in the result metadata.
static const CHAR ZSLSelectedInfoSection[] = "com.tavorin.capture.metadata";
static const CHAR ZSLSelectedInfoTag[]     = "ZSLSelectedInfo";

/// Most offsets and most ignored frames one record carries.
static const UINT32 ZSLSelectedInfoMaxEntries = 10;

/// One ignored candidate as the caller registered it; the values are carried unchanged.
struct ZSLSelectedIgnoredFrame
{
    INT32  offset;
    UINT32 value1;
    UINT32 value2;
};

/// The tag's 184 bytes, read by the phone's own tools: every field 32 bits, little-endian, entries beyond
/// the counts zero.
struct ZSLSelectedInfo
{
    INT32                   cameraId;      ///< the data set's camera index
    INT32                   frontFlag;     ///< 1 while the front camera is in use
    INT32                   aeChangeFlag;  ///< always 0
    INT32                   deviceSubtype; ///< from the product name; 0 when unknown
    INT32                   offsetCount;   ///< at most ZSLSelectedInfoMaxEntries
    INT32                   offsets[ZSLSelectedInfoMaxEntries];
    INT32                   ignoredCount; ///< at most ZSLSelectedInfoMaxEntries
    ZSLSelectedIgnoredFrame ignoredFrames[ZSLSelectedInfoMaxEntries];
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record is written in the CPU's byte order");
static_assert(sizeof(ZSLSelectedIgnoredFrame) == 12, "ZSLSelectedIgnoredFrame layout");
static_assert(offsetof(ZSLSelectedIgnoredFrame, value2) == 8, "ZSLSelectedIgnoredFrame::value2");
static_assert(sizeof(ZSLSelectedInfo) == 184, "ZSLSelectedInfo layout");
static_assert(offsetof(ZSLSelectedInfo, frontFlag) == 4, "ZSLSelectedInfo::frontFlag");
static_assert(offsetof(ZSLSelectedInfo, aeChangeFlag) == 8, "ZSLSelectedInfo::aeChangeFlag");
static_assert(offsetof(ZSLSelectedInfo, deviceSubtype) == 12, "ZSLSelectedInfo::deviceSubtype");
static_assert(offsetof(ZSLSelectedInfo, offsetCount) == 16, "ZSLSelectedInfo::offsetCount");
static_assert(offsetof(ZSLSelectedInfo, offsets) == 20, "ZSLSelectedInfo::offsets");
static_assert(offsetof(ZSLSelectedInfo, ignoredCount) == 60, "ZSLSelectedInfo::ignoredCount");
static_assert(offsetof(ZSLSelectedInfo, ignoredFrames) == 64, "ZSLSelectedInfo::ignoredFrames");
