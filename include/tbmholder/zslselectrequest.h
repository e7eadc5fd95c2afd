// The records a client hands to the selection export: the request and the capture description.
#pragma once

#include <cstddef>

#include "chi/chitypes.h"

/// Most frames a capture description describes.
static const UINT32 MaxCaptureFrames = 20;

/// Most frame positions the select flags cover.
static const UINT32 MaxSelectFlags = 16;

/// The capture description, built by the caller and only read here. Only the named members are
/// used; the layout is the caller's, so the offsets are binding.
struct ChiVEVCaptureDataInfo
{
    CHAR   captureModeName[64]; ///< NUL-terminated; "hdrNormalmode" needs no ZSL frame
    UINT32 dependencyCount;     ///< frames of the capture, at most MaxCaptureFrames
    BYTE   reserved0[12];
    UINT32 captureInfoValid; ///< 0: the record is rejected
    BYTE   reserved1[20];
    INT64  expo[MaxCaptureFrames]; ///< per frame, logged only; its low 32 bits are the value
    INT32  iso[MaxCaptureFrames];  ///< per frame, logged only
    BYTE   reserved2[4];
    UINT8  captureExposureType; ///< 0 default, 1, 2, 3 (bracket), 4 (HDR); others behave as 0
    BYTE   reserved3[7];
    INT32  exposure[MaxCaptureFrames]; ///< exposure type 3: a non-zero value starts the fresh bracket
    INT32  forceZslReqByAlgo;          ///< non-zero: consumer/producer strategy whatever the capture
    BYTE   reserved4[8];
    UINT32 hdrZslFlags[MaxCaptureFrames]; ///< HDR: an even entry of 1 marks a pair that takes a ZSL frame
    BYTE   reserved5[84];
    UINT32 selectFlagCount;
    UINT32 selectFlags[MaxSelectFlags];
    UINT32 hdrModeWord0; ///< HDR: with hdrModeWord1 decides the SHDR flag
    UINT32 hdrModeWord1;
    BYTE   reserved6[72];
    INT32  hdrFrameCount; ///< HDR: frames of the capture, at most MaxCaptureFrames
};

/// The request of one selection, passed as an untyped pointer and owned by the caller. Offsets are
/// binding.
struct ZSLSelectRequest
{
    BYTE                         reserved0[8];
    UINT64                       apkcaptime;     ///< application capture time
    const ChiVEVCaptureDataInfo* vevCaptureInfo; ///< must not be null
    BYTE                         reserved1[8];
    UINT64                       startTime;           ///< near bound of the window; used only when endTime != 0
    UINT64                       endTime;             ///< far bound of the window; 0 = no window given
    INT32                        selectedFrameNumber; ///< out: first selected id, or -1
    UINT32                       reserved2;
    UINT64                       selectedSensorTimestamp; ///< out: its sensor timestamp, or 0
};

static_assert(offsetof(ChiVEVCaptureDataInfo, captureModeName) == 0, "ChiVEVCaptureDataInfo::captureModeName");
static_assert(offsetof(ChiVEVCaptureDataInfo, dependencyCount) == 64, "ChiVEVCaptureDataInfo::dependencyCount");
static_assert(offsetof(ChiVEVCaptureDataInfo, captureInfoValid) == 80, "ChiVEVCaptureDataInfo::captureInfoValid");
static_assert(offsetof(ChiVEVCaptureDataInfo, expo) == 104, "ChiVEVCaptureDataInfo::expo");
static_assert(offsetof(ChiVEVCaptureDataInfo, iso) == 264, "ChiVEVCaptureDataInfo::iso");
static_assert(offsetof(ChiVEVCaptureDataInfo, captureExposureType) == 348,
              "ChiVEVCaptureDataInfo::captureExposureType");
static_assert(offsetof(ChiVEVCaptureDataInfo, exposure) == 356, "ChiVEVCaptureDataInfo::exposure");
static_assert(offsetof(ChiVEVCaptureDataInfo, forceZslReqByAlgo) == 436, "ChiVEVCaptureDataInfo::forceZslReqByAlgo");
static_assert(offsetof(ChiVEVCaptureDataInfo, hdrZslFlags) == 448, "ChiVEVCaptureDataInfo::hdrZslFlags");
static_assert(offsetof(ChiVEVCaptureDataInfo, selectFlagCount) == 612, "ChiVEVCaptureDataInfo::selectFlagCount");
static_assert(offsetof(ChiVEVCaptureDataInfo, selectFlags) == 616, "ChiVEVCaptureDataInfo::selectFlags");
static_assert(offsetof(ChiVEVCaptureDataInfo, hdrModeWord0) == 680, "ChiVEVCaptureDataInfo::hdrModeWord0");
static_assert(offsetof(ChiVEVCaptureDataInfo, hdrModeWord1) == 684, "ChiVEVCaptureDataInfo::hdrModeWord1");
static_assert(offsetof(ChiVEVCaptureDataInfo, hdrFrameCount) == 760, "ChiVEVCaptureDataInfo::hdrFrameCount");

static_assert(offsetof(ZSLSelectRequest, apkcaptime) == 8, "ZSLSelectRequest::apkcaptime");
static_assert(offsetof(ZSLSelectRequest, vevCaptureInfo) == 16, "ZSLSelectRequest::vevCaptureInfo");
static_assert(offsetof(ZSLSelectRequest, startTime) == 32, "ZSLSelectRequest::startTime");
static_assert(offsetof(ZSLSelectRequest, endTime) == 40, "ZSLSelectRequest::endTime");
static_assert(offsetof(ZSLSelectRequest, selectedFrameNumber) == 48, "ZSLSelectRequest::selectedFrameNumber");
static_assert(offsetof(ZSLSelectRequest, selectedSensorTimestamp) == 56, "ZSLSelectRequest::selectedSensorTimestamp");
