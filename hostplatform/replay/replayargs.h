// Reading one recorded call's arguments in the replay: slots resolved to the replay's own objects.
#pragma once

#include <cstring>

#include "replay/replaystate.h"

namespace host
{
namespace detail
{

/// The arguments of recorded call `index` as the replay passes them. Resolution happens at the call:
/// a slot names what the replay's earlier call handed out.
class ReplayArgs
{
public:
    ReplayArgs(CallReplayer::State& state, size_t index)
        : m_state(state), m_recording(*state.recording), m_call(m_recording.calls[index])
    {
    }

    const RecordedCall& Call() const { return m_call; }
    const RecordedArg&  Arg(uint32_t index) const { return m_recording.Arg(m_call, index); }
    uint64_t            Value(uint32_t index) const { return Arg(index).value; }
    bool                Has(uint32_t index) const { return Arg(index).value != 0; }
    const char*         Text(uint32_t index) const { return m_recording.Text(Arg(index)); }

    /// The pointer an argument names in the replay: a slot's object plus the offset, a copy's bytes,
    /// or the recorded value when no recorded call handed it out.
    void* Pointer(uint32_t index) const
    {
        const RecordedArg& arg = Arg(index);
        switch (arg.type)
        {
        case RecordedArg::Type::Slot:
        {
            void* pObject = m_state.slots[arg.value].pObject;
            return pObject == nullptr ? nullptr : static_cast<uint8_t*>(pObject) + arg.offset;
        }
        case RecordedArg::Type::String:
        case RecordedArg::Type::Bytes:
            return const_cast<char*>(m_recording.Text(arg));
        case RecordedArg::Type::Null:
            return nullptr;
        case RecordedArg::Type::Value:
        case RecordedArg::Type::Raw:
            break;
        }
        return reinterpret_cast<void*>(static_cast<uintptr_t>(arg.value));
    }

    template <typename T> T* As(uint32_t index) const { return static_cast<T*>(Pointer(index)); }

    /// A destination the replay may write: the replay's own object for a slot, its scratch for memory
    /// that belonged to the road alone (its stack, its own blocks), null for null.
    void* Destination(uint32_t index) const
    {
        const RecordedArg& arg = Arg(index);
        if (arg.type == RecordedArg::Type::Raw)
        {
            return m_state.scratch.data();
        }
        return Pointer(index);
    }

    /// The pointer handed out at the call's `out`-th place; `live` when a later call gives it back.
    void Out(uint32_t out, void* pObject, bool live = true) const
    {
        ReplaySlot& slot = m_state.slots[m_call.firstOut + out];
        slot.pObject     = pObject;
        slot.live        = live && pObject != nullptr;
    }

    ReplaySlot& OutSlot(uint32_t out) const { return m_state.slots[m_call.firstOut + out]; }

    /// The argument's slot is given back by this call.
    void Released(uint32_t index) const
    {
        const RecordedArg& arg = Arg(index);
        if (arg.type == RecordedArg::Type::Slot && arg.offset == 0)
        {
            m_state.slots[arg.value].live = false;
        }
    }

    CallReplayer::State& State() const { return m_state; }

private:
    CallReplayer::State& m_state;
    const CallRecording& m_recording;
    const RecordedCall&  m_call;
};

} // namespace detail
} // namespace host
