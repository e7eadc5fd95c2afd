// Reading a capture description (the client's ChiVEVCaptureDataInfo and its request's window).
#include "scenario/scenarioparts.h"

namespace zslsim
{
namespace scenariojson
{
namespace
{
/// The capture record's per-frame arrays and select flags have fixed room.
constexpr size_t kMaxCaptureFrames = 20;
constexpr size_t kMaxSelectFlags   = 16;
/// The mode name is a NUL-terminated 64-byte field.
constexpr size_t kMaxModeNameBytes = 63;

// The entries are gathered in a local list and handed to `out` only once the whole array has been
// read, so a bad entry part-way leaves `out` as it was. The limits of T are the accepted range,
// which is why the cast to T below cannot change a value.
template <typename T>
bool ReadSignedList(const ObjectReader& reader, const char* key, size_t maxSize, std::vector<T>& out)
{
    std::vector<T> values;
    bool           ok = reader.Array(key, maxSize,
                                     [&](const Json& entry, const std::string& place)
                                     {
                               int64_t value = 0;
                               if (!ReadSigned(entry, place, std::numeric_limits<T>::min(),
                                                         std::numeric_limits<T>::max(), value, reader.Context()))
                               {
                                   return false;
                               }
                               values.push_back(static_cast<T>(value));
                               return true;
                           });
    // An absent key keeps the list the capture already held. A key that is given replaces the
    // whole list and never appends to it.
    if (ok && reader.Has(key))
    {
        out = values;
    }
    return ok;
}

// The unsigned counterpart of ReadSignedList, with the same all-or-nothing store. Only an upper
// limit is passed, since zero is the floor of the type.
template <typename T>
bool ReadUnsignedList(const ObjectReader& reader, const char* key, size_t maxSize, std::vector<T>& out)
{
    std::vector<T> values;
    bool           ok = reader.Array(key, maxSize,
                                     [&](const Json& entry, const std::string& place)
                                     {
                               uint64_t value = 0;
                               if (!ReadUnsigned(entry, place, std::numeric_limits<T>::max(), value, reader.Context()))
                               {
                                   return false;
                               }
                               values.push_back(static_cast<T>(value));
                               return true;
                           });
    if (ok && reader.Has(key))
    {
        out = values;
    }
    return ok;
}

bool ReadModeName(const ObjectReader& reader, Capture& capture)
{
    // Starts from the current name, so a read that leaves `name` untouched stores the same name
    // again.
    std::string name = capture.modeName;
    if (!reader.String("modeName", name))
    {
        return false;
    }
    // The count is in bytes, not characters: 63 bytes still leave room for the terminator in the
    // 64-byte field, 64 do not, and a multi-byte UTF-8 character uses up several. An embedded NUL
    // is refused because the name would end there when read as a C string.
    if (name.size() > kMaxModeNameBytes || name.find('\0') != std::string::npos)
    {
        return reader.Context().Fail(reader.Place("modeName"), "must be at most 63 bytes without a NUL, not " +
                                                                   std::to_string(name.size()) + " bytes");
    }
    capture.modeName = name;
    return true;
}
} // namespace

bool ParseCapture(const Json& value, const std::string& place, Capture& capture, ParseContext& context)
{
    ObjectReader reader(value, place, context);
    if (!reader.Check(ObjectKind::Capture))
    {
        return false;
    }
    // The chain stops at the first field that fails, so its order decides which error is met
    // first. Fields read before the failure keep their new values: after a false return, `capture`
    // may be partly filled. Both frame counts share the limit of the per-frame lists, but the
    // lengths of those lists are not compared with the counts here.
    return ReadModeName(reader, capture) && reader.Unsigned("exposureType", capture.exposureType) &&
           reader.Unsigned("dependencyCount", capture.dependencyCount, kMaxCaptureFrames) &&
           ReadSignedList(reader, "exposure", kMaxCaptureFrames, capture.exposure) &&
           ReadSignedList(reader, "expo", kMaxCaptureFrames, capture.expo) &&
           ReadSignedList(reader, "iso", kMaxCaptureFrames, capture.iso) &&
           reader.Signed("forceZslReqByAlgo", capture.forceZslReqByAlgo) &&
           reader.Unsigned("apkcaptime", capture.apkcaptime) && reader.Unsigned("startTime", capture.startTime) &&
           reader.Unsigned("endTime", capture.endTime) &&
           reader.Signed("hdrFrameCount", capture.hdrFrameCount, 0, kMaxCaptureFrames) &&
           ReadUnsignedList(reader, "hdrZslFlags", kMaxCaptureFrames, capture.hdrZslFlags) &&
           reader.Unsigned("hdrModeWord0", capture.hdrModeWord0) &&
           reader.Unsigned("hdrModeWord1", capture.hdrModeWord1) &&
           ReadUnsignedList(reader, "selectFlags", kMaxSelectFlags, capture.selectFlags) &&
           reader.Bool("valid", capture.valid);
}

} // namespace scenariojson
} // namespace zslsim
