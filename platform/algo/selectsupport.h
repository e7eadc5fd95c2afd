// The platform's selection support: sets up the frame-selection library before its first use.
#pragma once

namespace vx
{
class LibWrapper;
}

/// Prepares the memory the frame-selection library allocates from. Called once per holder before the
/// first instance is made; always answers non-zero, and callers ignore the answer.
int InitSelectAllocator();

/// Creates a frame-selection instance through the library's "FindsharpframeInit", resolved with
/// pLib->preFetchFunction, and stores it in *ppHandle. Non-zero on success. 0 when pLib or ppHandle
/// is null, the library or its entry point is missing, or the entry point reports failure; *ppHandle
/// (when ppHandle is not null) is then null, whatever a failing entry point wrote there.
int InitFindSharpFrameInit(vx::LibWrapper* pLib, void** ppHandle);
