// What best-shot scoring reports to the log and to the VEDA debug-data service.
#pragma once

#include <vector>

#include "chi/chitypes.h"
#include "select/zslselectrecords.h"

/// Tag of every VEDA record of a selection.
static const CHAR BestShotVedaTag[] = "VEDA_DATA";

/// The library's answer for the selection: a CORE_CFG line and the same text to VEDA.
VOID ReportBestFrame(INT32 bestOffset, INT32 frameCount);

/// The kept offsets, in order: a CORE_CFG line and a VEDA record for each frame, then one VEDA record
/// per gyro sample and per OIS sample (counts limited to MaxFrameSamples). `width` and `height` are the
/// image size scoring saw last. An offset whose slot lies outside the lists is logged as an ERROR
/// and not reported.
VOID ReportKeptFrames(const std::vector<INT32>& offsets, UINT8 consumerCount,
                      const FrameSelectFrameParameter& parameter, const std::vector<UINT64>& wallClock, UINT32 width,
                      UINT32 height);
