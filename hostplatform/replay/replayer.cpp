// CallReplayer: a recording's calls issued in order against the host platform, answers compared.
#include <dlfcn.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "replay/recordhooks.h"
#include "replay/replaystate.h"

namespace host
{
namespace
{

bool IsScoring(detail::CallKind kind)
{
    return kind == detail::CallKind::ScoringProcess || kind == detail::CallKind::ScoringProcessWithEyeOpen ||
           kind == detail::CallKind::ScoringJitter;
}

/// True when the replay's answer to call `index` is the road's. Cheap: it runs after every call.
bool SameAnswer(const CallReplayer::State& state, const detail::RecordedCall& call)
{
    if (state.answer.code != call.code && detail::ComparesAnswer(call.kind))
    {
        return false;
    }
    for (uint32_t out = 0; out < call.outCount; ++out)
    {
        uint32_t slot = call.firstOut + out;
        if (state.recording->slots[slot].wasNull != (state.slots[slot].pObject == nullptr))
        {
            return false;
        }
    }
    return !call.hasList ||
           (state.answer.list.size() == call.listCount && std::equal(state.answer.list.begin(), state.answer.list.end(),
                                                                     state.recording->lists.data() + call.firstList));
}

/// The first difference between the replay's answer to call `index` and the road's, as one line.
std::string Difference(const CallReplayer::State& state, size_t index)
{
    const CallRecording&        recording = *state.recording;
    const detail::RecordedCall& call      = recording.calls[index];
    char                        text[160];
    const char*                 pKind = detail::NameOfCallKind(call.kind);
    if (detail::ComparesAnswer(call.kind) && state.answer.code != call.code)
    {
        std::snprintf(text, sizeof(text), "call %zu %s answered %" PRId64 ", the road's %" PRId64, index, pKind,
                      state.answer.code, call.code);
        return text;
    }
    for (uint32_t out = 0; out < call.outCount; ++out)
    {
        uint32_t slot    = call.firstOut + out;
        bool     wasNull = recording.slots[slot].wasNull;
        bool     nowNull = state.slots[slot].pObject == nullptr;
        if (wasNull != nowNull)
        {
            std::snprintf(text, sizeof(text), "call %zu %s handed out %s at #%u, the road's %s", index, pKind,
                          nowNull ? "null" : "an object", slot, wasNull ? "null" : "an object");
            return text;
        }
    }
    if (call.hasList)
    {
        const UINT32* pRecorded = recording.lists.data() + call.firstList;
        if (state.answer.list.size() != call.listCount ||
            !std::equal(state.answer.list.begin(), state.answer.list.end(), pRecorded))
        {
            std::snprintf(text, sizeof(text), "call %zu %s answered %zu sequence ids, the road's %u (or other ids)",
                          index, pKind, state.answer.list.size(), call.listCount);
            return text;
        }
    }
    return std::string();
}

/// Gives back every slot still live, newest first (a data block before its connection, a mapping
/// before its handle), then closes what the run opened.
VOID GiveBackEverything(CallReplayer::State& state)
{
    for (size_t slot = state.slots.size(); slot > 0; --slot)
    {
        if (state.slots[slot - 1].live)
        {
            detail::GiveBack(state, static_cast<uint32_t>(slot - 1));
        }
    }
}

/// True for what only the replay could give back: memory blocks, mutexes, shared objects and scoring
/// instances that the road's library keeps for later. Handles, mappings and sensor connections the
/// road kept stay held (the ledger shows them to the caller).
bool OnlyTheReplayReaches(detail::CallKind kind)
{
    switch (kind)
    {
    case detail::CallKind::HeapAllocate:
    case detail::CallKind::ZeroedAllocate:
    case detail::CallKind::MutexCreate:
    case detail::CallKind::MetadataCreate:
    case detail::CallKind::CamBufferConvert:
    case detail::CallKind::CamBufferAlloc:
    case detail::CallKind::SelectInstanceInit:
    case detail::CallKind::ScoringInit:
        return true;
    default:
        return false;
    }
}

/// Gives back, newest first, what the run still holds that nobody but the replay can reach, so that a
/// loop of runs does not grow.
VOID GiveBackUnreachable(CallReplayer::State& state)
{
    for (size_t slot = state.slots.size(); slot > 0; --slot)
    {
        detail::CallKind kind = state.recording->calls[state.recording->slots[slot - 1].call].kind;
        if (state.slots[slot - 1].live && OnlyTheReplayReaches(kind))
        {
            detail::GiveBack(state, static_cast<uint32_t>(slot - 1));
        }
    }
}

/// Files and libraries the run opened: the library closes its own with the C library, which is no
/// platform call; the replay does the same so that a benchmark loop does not run out of them.
VOID CloseOpened(CallReplayer::State& state)
{
    for (size_t index = 0; index < state.fileCount; ++index)
    {
        std::fclose(state.openFiles[index]);
    }
    for (size_t index = 0; index < state.libraryCount; ++index)
    {
        dlclose(state.openLibraries[index]);
    }
    state.fileCount    = 0;
    state.libraryCount = 0;
}

} // namespace

CallReplayer::CallReplayer(std::shared_ptr<const CallRecording> recording) : m_pState(new State())
{
    State& state               = *m_pState;
    state.recording            = recording ? std::move(recording) : std::make_shared<const CallRecording>();
    const CallRecording& calls = *state.recording;
    state.slots.resize(calls.slots.size());
    state.scoring.resize(calls.calls.size());
    state.names.resize(calls.calls.size());
    size_t scratchBytes = 64;
    size_t files        = 0;
    size_t libraries    = 0;
    for (size_t index = 0; index < calls.calls.size(); ++index)
    {
        const detail::RecordedCall& call = calls.calls[index];
        scratchBytes                     = std::max(scratchBytes, detail::ScratchBytesOf(calls, call));
        files += call.kind == detail::CallKind::PathOpenFile ? 1 : 0;
        libraries += call.kind == detail::CallKind::PathOpenLibrary ? 1 : 0;
        if (IsScoring(call.kind))
        {
            detail::PrepareScoring(calls, call, state.scoring[index]);
        }
        if (call.kind == detail::CallKind::CamBufferConvert)
        {
            state.names[index] = calls.Text(calls.Arg(call, 7)) == nullptr ? "" : calls.Text(calls.Arg(call, 7));
        }
    }
    state.scratch.assign(scratchBytes, 0);
    state.workBlock.assign(ZSLProcessWorkBytes, 0);
    state.eyeArea.assign(ZSLEyeOpenAreaBytes, 0);
    state.openFiles.assign(files, nullptr);
    state.openLibraries.assign(libraries, nullptr);
    state.answer.list.reserve(64);
}

CallReplayer::~CallReplayer()
{
    CloseOpened(*m_pState);
}

bool CallReplayer::Run()
{
    State& state = *m_pState;
    state.mismatch.clear();
    for (detail::ReplaySlot& slot : state.slots)
    {
        // What the last run left held stays held by whoever took it over; this run starts afresh.
        slot.pObject = nullptr;
        slot.live    = false;
    }
    const size_t count = state.recording->calls.size();
    for (size_t index = 0; index < count; ++index)
    {
        detail::IssueCall(state, index);
        if (!SameAnswer(state, state.recording->calls[index]))
        {
            state.mismatch = Difference(state, index);
            GiveBackEverything(state);
            CloseOpened(state);
            return false;
        }
    }
    GiveBackUnreachable(state);
    CloseOpened(state);
    return true;
}

const std::string& CallReplayer::Mismatch() const
{
    return m_pState->mismatch;
}

} // namespace host
