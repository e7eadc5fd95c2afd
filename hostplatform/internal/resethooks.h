// Reset hooks of the host components, run in this order by host::ResetPlatform.
#pragma once

namespace host
{
namespace detail
{
void ResetTbms();                 // destroys every HostTbm and the frames it holds
void ResetBuffers();              // frees every host buffer, forgets mappings
void ResetMetadata();             // forgets registered vendor tags beyond the built-in ones
void ResetLedger();               // clears outstanding records and violations
void ResetLogs();                 // clears captured log lines, restores the default log masks
void ResetProperties();           // clears every system property
void ResetSettings();             // restores capability and extension-module defaults
void ResetSensors();              // closes sensor connections and forgets programmed samples
void ResetWallClock();            // lets the wall clock run again
void ResetSelectSupport();        // zeroes the selection-support call counts
void ResetVeda();                 // forgets recorded debug-data records
void ResetClocks();               // lets the boot and real-time clocks run again
void ResetHeap();                 // zeroes the allocation count
void ResetDuv();                  // forgets recorded DUV publications
void ResetInjection();            // disarms the call-count fault switch, counts zero, nothing pending
void ResetCallRecording();        // stops recording and forgets it
void ResetTrace();                // trace points off, recorded events forgotten
void ResetScoringInterposition(); // the symbol lookup answers the library's own entries again
} // namespace detail
} // namespace host
