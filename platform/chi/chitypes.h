// Base integer types and result codes of the CHI platform.
#pragma once

#include <cstddef>
#include <cstdint>

// Gives the platform headers one shared vocabulary of integer types and result codes. The aliases
// with a number in their name have exact widths, which record layouts rely on: four UINT32 members
// make the 16 bytes asserted for ChiIfeCropRect. The result codes are plain integers, so the
// compiler does not stop a caller from mixing them with other numbers.
typedef uint8_t UINT8;
typedef int8_t INT8;
typedef uint16_t UINT16;
typedef int16_t INT16;
typedef uint32_t UINT32;
typedef int32_t INT32;
typedef uint64_t UINT64;
typedef int64_t INT64;
typedef int INT;
typedef unsigned int UINT;
typedef float FLOAT;
typedef double DOUBLE;
// Signedness follows the target's plain char, so use INT8 or UINT8 for small numbers.
typedef char CHAR;
typedef unsigned char BYTE;
typedef size_t SIZE_T;
typedef void VOID;
// Four bytes wide, unlike C++ bool, and it keeps the stored number: 2 counts as true but does not
// equal 1.
typedef int32_t BOOL;

typedef INT32 CDKResult;

// Zero means success, so `if (result)` takes the failure branch.
static const CDKResult CDKResultSuccess = 0;
static const CDKResult CDKResultEFailed = 1;
// Shares the value 2 with TargetStreamBufferStatusValid, which GetTargetStreamBufferStatus returns
// when its status word is worth reading.
static const CDKResult CDKResultEUnsupported = 2;
static const CDKResult CDKResultEInvalidState = 3;
static const CDKResult CDKResultEInvalidArg = 4;
static const CDKResult CDKResultEInvalidPointer = 5;
static const CDKResult CDKResultENoSuch = 6;
static const CDKResult CDKResultEOutOfBounds = 7;
static const CDKResult CDKResultENoMemory = 8;
static const CDKResult CDKResultETimeout = 9;
static const CDKResult CDKResultENoMore = 10;
static const CDKResult CDKResultENeedMore = 11;
static const CDKResult CDKResultEExists = 12;
static const CDKResult CDKResultEPrivLevel = 13;
static const CDKResult CDKResultEResource = 14;
static const CDKResult CDKResultEUnableToLoad = 15;
static const CDKResult CDKResultEInProgress = 16;
static const CDKResult CDKResultETryAgain = 17;
static const CDKResult CDKResultEBusy = 18;
static const CDKResult CDKResultEReentered = 19;
static const CDKResult CDKResultEReadOnly = 20;
static const CDKResult CDKResultEOverflow = 21;
static const CDKResult CDKResultEOutOfDomain = 22;
static const CDKResult CDKResultEInterrupted = 23;
static const CDKResult CDKResultEWouldBlock = 24;
static const CDKResult CDKResultETooManyUsers = 25;
static const CDKResult CDKResultENotImplemented = 26;
static const CDKResult CDKResultEDisabled = 27;
static const CDKResult CDKResultECancelledRequest = 28;
static const CDKResult CDKResultECoreNullMetadata = 29;
static const CDKResult CDKResultEInducedError = 30;
static const CDKResult CDKResultEFenceGroupError = 31;
static const CDKResult CDKResultECSLStreamOn = 32;
static const CDKResult CDKResultEAlreadyCompleted = 33;
static const CDKResult CDKResultEOEMStatus1 = 34;
static const CDKResult CDKResultEOEMStatus2 = 35;
static const CDKResult CDKResultEOEMStatus3 = 36;
static const CDKResult CDKResultEProviderNotExist = 37;
// One past the highest code, 37; a code appended after it must raise this too.
static const CDKResult CDKResultCount = 38;
