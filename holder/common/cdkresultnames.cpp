// Printable names of CDKResult codes.
#include "common/cdkresultnames.h"

namespace
{
// Turns result codes into printable text by direct indexing: a code's value is its position here,
// so the names must stay in the order of the enum's values. A name left out at the end still
// compiles and leaves a null pointer in the last slot.
const CHAR* const kResultNames[CDKResultCount] = {
    "CDKResultSuccess",           "CDKResultEFailed",           "CDKResultEUnsupported",    "CDKResultEInvalidState",
    "CDKResultEInvalidArg",       "CDKResultEInvalidPointer",   "CDKResultENoSuch",         "CDKResultEOutOfBounds",
    "CDKResultENoMemory",         "CDKResultETimeout",          "CDKResultENoMore",         "CDKResultENeedMore",
    "CDKResultEExists",           "CDKResultEPrivLevel",        "CDKResultEResource",       "CDKResultEUnableToLoad",
    "CDKResultEInProgress",       "CDKResultETryAgain",         "CDKResultEBusy",           "CDKResultEReentered",
    "CDKResultEReadOnly",         "CDKResultEOverflow",         "CDKResultEOutOfDomain",    "CDKResultEInterrupted",
    "CDKResultEWouldBlock",       "CDKResultETooManyUsers",     "CDKResultENotImplemented", "CDKResultEDisabled",
    "CDKResultECancelledRequest", "CDKResultECoreNullMetadata", "CDKResultEInducedError",   "CDKResultEFenceGroupError",
    "CDKResultECSLStreamOn",      "CDKResultEAlreadyCompleted", "CDKResultEOEMStatus1",     "CDKResultEOEMStatus2",
    "CDKResultEOEMStatus3",       "CDKResultEProviderNotExist",
};
} // namespace

// Returns a string literal, valid for the life of the process and not to be freed.
const CHAR* CdkResultName(CDKResult result)
{
    // With 38 names, 37 still gives "CDKResultEProviderNotExist" while 38 and -1 take the
    // fallback.
    if (result < 0 || result >= CDKResultCount)
    {
        // Printed text alone can't tell an out-of-range code from a real CDKResultEFailed.
        return kResultNames[CDKResultEFailed];
    }
    return kResultNames[result];
}
