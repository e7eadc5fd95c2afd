// host::ResetPlatform: every host component back to its start state.
#include "control/hostframework.h"
#include "control/ledger.h"
#include "internal/resethooks.h"

namespace host
{
VOID ResetPlatform()
{
    // First: what the other resets do is not a call of the road being recorded.
    detail::ResetCallRecording();
    detail::ResetTrace();
    detail::ResetScoringInterposition();
    detail::ResetTbms();
    detail::ResetBuffers();
    detail::ResetMetadata();
    detail::ResetLedger();
    detail::ResetLogs();
    detail::ResetProperties();
    detail::ResetSettings();
    detail::ResetSensors();
    detail::ResetWallClock();
    detail::ResetSelectSupport();
    detail::ResetVeda();
    detail::ResetClocks();
    detail::ResetHeap();
    detail::ResetDuv();
    detail::ResetInjection();
    ResetFramework();
}
} // namespace host
