// Best-shot scoring's use of the frame-selection library: the instance, the entry points, one call.
#define CHX_LOG_FILE "chiselectzslframes"

#include "scoring/bestshotlibrary.h"

#include "common/chxlog.h"
#include "scoring/algoinstance.h"
#include "vx/libwrapper.h"

namespace
{
/// Most faces for which the eye-open entry point scores a frame.
const INT32 kMaxEyeOpenFaces = 5;
} // namespace

// The instance has to come first, because both entry points are fetched through m_pAlgoLib. The
// pointers stored here are what CallFrameSelectLibrary uses later, so call that function only
// after this one returned true.
bool PrepareFrameSelectLibrary(ChiTBMHolder& holder)
{
    if (!EnsureFrameSelectInstance(holder))
    {
        CHX_LOG_ERROR("%s : FindsharpframeInit Failed", "BestShot");
        return false;
    }

    // The plain entry point is mandatory: CallFrameSelectLibrary falls back on it without a null
    // check whenever a condition for the eye-open one does not hold.
    holder.m_pFindsharpframeProcess = holder.m_pAlgoLib->preFetchFunction(ZSLFindsharpframeProcessName);
    if (holder.m_pFindsharpframeProcess == nullptr)
    {
        CHX_LOG_ERROR("%s : Findsharpframe fetch api failed, func addr:[FindsharpframeProcess:%p]", "BestShot",
                      holder.m_pFindsharpframeProcess);
        return false;
    }
    holder.m_pFindsharpframeProcessWithEyeOpen =
        holder.m_pAlgoLib->preFetchFunction(ZSLFindsharpframeProcessWithEyeOpenName);
    // Not a failure: the member stays null, and the test in CallFrameSelectLibrary then sends
    // every candidate to the plain entry point.
    if (holder.m_pFindsharpframeProcessWithEyeOpen == nullptr)
    {
        CHX_LOG_ERROR("%s : FindsharpframeEyeOpen fetch api failed, func addr:[FindsharpframeProcess:%p]", "BestShot",
                      holder.m_pFindsharpframeProcessWithEyeOpen);
    }
    return true;
}

INT32 CallFrameSelectLibrary(const ChiTBMHolder& holder, CandidateCall& call)
{
    // All four conditions must hold. A frame with 0 or 6 faces goes to the plain entry point even
    // when eye-open selection is switched on.
    bool eyeOpen = holder.m_pFindsharpframeProcessWithEyeOpen != nullptr && call.faces.count >= 1 &&
                   call.faces.count <= kMaxEyeOpenFaces && holder.m_useEyeOpenSelect == 1;
    if (eyeOpen)
    {
        CHX_LOG_CONFIG("zsl call EyeOpen");
        // The area lives on this stack frame and work.pArea points into it, so both are valid only
        // until the call returns.
        BYTE           area[ZSLEyeOpenAreaBytes] = {};
        ZSLEyeOpenWork work                      = {};
        work.pArea                               = area;
        FindsharpframeProcessWithEyeOpenFunc pEyeOpen =
            reinterpret_cast<FindsharpframeProcessWithEyeOpenFunc>(holder.m_pFindsharpframeProcessWithEyeOpen);
        return pEyeOpen(FrameSelectInstanceOf(holder), ZSLFrameSelectXmlPath, &call.image, &call.gyro, &call.ois,
                        call.frameCount, call.faces.count, call.faces.rects, call.faces.angles, call.orientation,
                        call.pRawPixels, call.rawBit, call.bayerPattern, &work);
    }
    // The plain entry point gets no faces, orientation or pixels; those fields of the call are
    // simply not used on this path.
    BYTE                      work[ZSLProcessWorkBytes] = {};
    FindsharpframeProcessFunc pProcess = reinterpret_cast<FindsharpframeProcessFunc>(holder.m_pFindsharpframeProcess);
    return pProcess(FrameSelectInstanceOf(holder), ZSLFrameSelectXmlPath, &call.image, &call.gyro, &call.ois,
                    call.frameCount, work);
}
