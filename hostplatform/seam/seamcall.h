// The one template every platform symbol of the seam goes through: record, inject the fault, call the
// component. A symbol is one line: `return host::seam::Call<CallKind::X, &Component>(args...);`. The
// line also gives the replay of a ReplayTyped call: its argument types say how to read it back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "chi/chistream.h"
#include "chi/chitypes.h"
#include "control/hostinjection.h"
#include "internal/faultpoint.h"
#include "replay/recordhooks.h"
#include "seam/calltable.h"
#include "seam/replaybytype.h"

namespace host
{
namespace seam
{

using detail::CallKind;
using detail::FaultForm;

/// A call's row of the table, as constants the template reads at compile time.
template <CallKind K> struct Row;

#define HOST_CALL_ROW(kind, fault_, site_, group, compare)                                                             \
    template <> struct Row<CallKind::kind>                                                                             \
    {                                                                                                                  \
        static constexpr FaultForm fault = FaultForm::fault_;                                                          \
        static constexpr CallSite  site  = CallSite::site_;                                                            \
        static constexpr bool      typed = detail::ReplayGroup::group == detail::ReplayGroup::ReplayTyped;             \
    };
HOST_CALLS(HOST_CALL_ROW)
#undef HOST_CALL_ROW

/// How an argument is recorded when its type says enough: text is copied, other pointers are
/// followed as the objects recorded calls handed out, numbers are kept as they are.
inline detail::ArgIn Encode(const char* pText)
{
    return detail::Str(pText);
}
/// A buffer info by value: the library may pass a copy on its stack.
inline detail::ArgIn Encode(const ChiBufferInfo* pBufferInfo)
{
    return detail::Bytes(pBufferInfo, sizeof(ChiBufferInfo));
}
/// A stream buffer by value, as above.
inline detail::ArgIn Encode(const ChiStreamBuffer& rStreamBuffer)
{
    return detail::Bytes(&rStreamBuffer, sizeof(ChiStreamBuffer));
}
inline detail::ArgIn Encode(const std::string& text)
{
    return detail::Str(text.c_str());
}
template <typename T> detail::ArgIn Encode(T* pObject)
{
    return detail::Obj(pObject);
}
template <typename T, typename = std::enable_if_t<std::is_integral<T>::value || std::is_enum<T>::value>>
detail::ArgIn Encode(T value)
{
    return detail::Val(static_cast<uint64_t>(value));
}

/// How an answer is recorded when its type says enough.
template <typename T> detail::AnswerIn Answer(T* pObject)
{
    return detail::Out(pObject);
}
template <typename T> detail::AnswerIn Answer(const std::shared_ptr<T>& pObject)
{
    return detail::Out(pObject.get());
}
inline detail::AnswerIn Answer(bool value)
{
    return detail::Code(value ? 1 : 0);
}
template <typename T, typename = std::enable_if_t<std::is_integral<T>::value || std::is_enum<T>::value>>
detail::AnswerIn Answer(T value)
{
    return detail::Code(static_cast<int64_t>(value));
}

/// Records one call. The primary form encodes by type; a call whose arguments or answer need more
/// (a released pointer, a copied payload, a handed-out size) has its own in seam/recorders.h.
template <CallKind K> struct Recorder
{
    static constexpr bool                            primary = true; ///< a typed replay reads what this form wrote
    template <typename R, typename... A> static void Answered(const R& result, const A&... args)
    {
        detail::RecordCall(K, {Encode(args)...}, Answer(result));
    }
    template <typename... A> static void Done(const A&... args) { detail::RecordCall(K, {Encode(args)...}, {}); }
};

/// The answer of a call the fault switch failed without running it; a code the test chose
/// (FailNextCallsAnswering) in place of the form's own.
template <typename R, FaultForm F> R FaultAnswer()
{
    if constexpr (F == FaultForm::Failed)
    {
        return static_cast<R>(detail::InjectedAnswer(CDKResultEFailed));
    }
    else if constexpr (F == FaultForm::MinusOne)
    {
        return static_cast<R>(detail::InjectedAnswer(-1));
    }
    else
    {
        return R{};
    }
}

/// The fault switch, then the component (handed its fault point for FaultForm::Asked).
template <CallKind K, typename Component, typename... Args> auto Run(Component component, Args&&... args)
{
    constexpr FaultForm fault = Row<K>::fault;
    if constexpr (fault == FaultForm::Never)
    {
        return component(args...);
    }
    else if constexpr (fault == FaultForm::Asked)
    {
        return component(FaultPoint{Row<K>::site}, args...);
    }
    else
    {
        using R = decltype(component(args...));
        if (detail::InjectFault(Row<K>::site))
        {
            return FaultAnswer<R, fault>();
        }
        return component(args...);
    }
}

/// Run inside a record scope: the outermost call on the recording thread is recorded, the host calls
/// its component makes are its own cost and are not.
template <CallKind K, typename Component, typename... Args>
__attribute__((noinline)) auto Recorded(Component component, Args&&... args)
{
    detail::RecordScope scope;
    using R = decltype(Run<K>(component, args...));
    if constexpr (std::is_void<R>::value)
    {
        Run<K>(component, args...);
        if (scope.Records())
        {
            Recorder<K>::Done(args...);
        }
    }
    else
    {
        R result = Run<K>(component, args...);
        if (scope.Records())
        {
            Recorder<K>::Answered(result, args...);
        }
        return result;
    }
}

/// The seam with the component as a value, while recording is off one relaxed load and a branch,
/// then the fault switch and the component.
template <CallKind K, typename Component, typename... Args> inline auto CallWith(Component component, Args&&... args)
{
    if (detail::RecordingThisCall())
    {
        return Recorded<K>(component, args...);
    }
    return Run<K>(component, args...);
}

/// The replay's call of kind K: its own function, as the symbol is on the road, so that the replay
/// pays what the road pays for the call and no more of the replay's reading is counted with it.
template <CallKind K, typename Component, typename... A> __attribute__((noinline)) auto Reissue(A... args)
{
    return CallWith<K>(Component::function, args...);
}

/// Kind K's replay from its seam line: the arguments read back by the line's types, the call issued
/// through the seam again, the answer kept by its type. Registered while the library loads.
template <CallKind K, typename Component, typename... A> struct TypedReplay
{
    static VOID Issue(const detail::ReplayArgs& args, detail::ReplayAnswer& answer)
    {
        IssueWith(args, answer, std::index_sequence_for<A...>{});
    }

    template <size_t... I>
    static VOID IssueWith(const detail::ReplayArgs& args, detail::ReplayAnswer& answer, std::index_sequence<I...>)
    {
        (void)args;
        using R = decltype(Reissue<K, Component, A...>(Decode<A>(args, I)...));
        if constexpr (std::is_void<R>::value)
        {
            (void)answer;
            Reissue<K, Component, A...>(Decode<A>(args, I)...);
        }
        else
        {
            KeepAnswer(args, answer, Reissue<K, Component, A...>(Decode<A>(args, I)...));
        }
    }

    static const bool registered;
};

template <CallKind K, typename Component, typename... A>
const bool TypedReplay<K, Component, A...>::registered =
    detail::RegisterTypedReplay(K, &TypedReplay<K, Component, A...>::Issue);

/// A component named by its address.
template <auto Function> struct ComponentAt
{
    static constexpr auto function = Function;
};

/// A component that only the symbol's own scope can name (a local type's `Run`, where the class keeps
/// its constructor private): a local type may be a template argument where its function may not.
template <typename Local> struct LocalComponent
{
    static constexpr auto function = &Local::Run;
};

template <typename R, typename = void> struct IsPrimaryRecorder : std::false_type
{
};
template <typename R> struct IsPrimaryRecorder<R, std::void_t<decltype(R::primary)>> : std::true_type
{
};

template <CallKind K, typename Component, typename... Args> inline auto Enter(Args&&... args)
{
    if constexpr (Row<K>::typed)
    {
        static_assert(IsPrimaryRecorder<Recorder<K>>::value,
                      "a call with its own recorder has its own replay: its row names a hand-written group");
        // Naming the registration instantiates it; it costs the call nothing.
        (void)&TypedReplay<K, Component, std::decay_t<Args>...>::registered;
    }
    return CallWith<K>(Component::function, args...);
}

/// The seam: `return Call<CallKind::X, &Component>(args...);`.
template <CallKind K, auto Component, typename... Args> inline auto Call(Args&&... args)
{
    return Enter<K, ComponentAt<Component>>(args...);
}

/// The seam for a component local to its symbol: `return CallLocal<CallKind::X, Component>(args...);`.
template <CallKind K, typename Local, typename... Args> inline auto CallLocal(Args&&... args)
{
    return Enter<K, LocalComponent<Local>>(args...);
}

} // namespace seam
} // namespace host
