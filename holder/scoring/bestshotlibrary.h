// The frame-selection library as best-shot scoring uses it: the instance, the entry points, one call.
#pragma once

#include "algo/zslframeselect.h"
#include "scoring/bestshotcandidates.h"
#include "tbmholder/chitbmholder.h"

/// Makes the library ready for one candidate: creates m_pAlgoLib when missing, creates the instance
/// (m_algoHandle, m_algoInited) until one was made, and resolves both scoring entry points again (the
/// wrapper caches them). False, with its ERROR line, when no instance can be made or
/// "FindsharpframeProcess" is missing; a missing eye-open entry is logged and leaves the plain one.
bool PrepareFrameSelectLibrary(ChiTBMHolder& holder);

/// Everything one scoring call passes for a candidate.
struct CandidateCall
{
    ZSLImageInfo image      = {};
    ZSLGyroInfo  gyro       = {};
    ZSLOisInfo   ois        = {};
    INT32        frameCount = 0;
    FaceBlocks   faces;
    INT32        orientation  = 0;
    VOID*        pRawPixels   = nullptr;
    INT32        rawBit       = NoImageRawBit;
    INT32        bayerPattern = 0;
};

/// Scores one candidate with the library prepared by PrepareFrameSelectLibrary: through the eye-open
/// entry when it was resolved, the frame has 1 to 5 faces and m_useEyeOpenSelect is 1, else through the
/// plain entry, each with work blocks zeroed for this call. The library's answer (an offset).
INT32 CallFrameSelectLibrary(const ChiTBMHolder& holder, CandidateCall& call);
