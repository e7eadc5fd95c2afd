// The library's selection log lines, formatted as its walks format them, for reading them back in tests.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "hostplatform/control/logcapture.h"

namespace zslsim::test
{

using Lines = std::vector<host::LogLine>;

/// The newest consumer frame's QTimer time in the walks below; frame `seq` has the sensor timestamp seq * 1000 ns.
constexpr uint64_t kLastShutter = 16000;
/// m_lastZSLFrameNumber of the walks below, unless a frame says otherwise.
constexpr uint32_t kLastZsl = 10;

__attribute__((format(printf, 1, 2))) inline std::string Format(const char* pFormat, ...)
{
    char    text[512];
    va_list arguments;
    va_start(arguments, pFormat);
    std::vsnprintf(text, sizeof(text), pFormat, arguments);
    va_end(arguments);
    return text;
}

/// One line of the selection code's file at `levelTag` ("[ERROR]", "[ WARN]", "[CORE_CFG]", "[ INFO]", "[ FULL]").
inline host::LogLine Logged(const std::string& levelTag, const std::string& message)
{
    host::LogLine line;
    line.levelTag = levelTag;
    line.letter   = (levelTag == "[ERROR]") ? "E" : (levelTag == "[ WARN]") ? "W" : (levelTag == "[ FULL]") ? "F" : "I";
    line.group    = "[TBM    ]";
    line.file     = "chiselectzslframes";
    line.function = "SelectZSLFrames";
    line.line     = 1;
    line.message  = message;
    return line;
}

inline Lines Join(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

/// What the driver logs before its walks: the parsed counts, both lists, the last shutter and the strategy.
inline Lines DriverLines(int numZsl, int numNonZsl, int forceZsl, const std::vector<uint32_t>& consumerList,
                         const std::vector<uint32_t>& producerList, uint64_t lastShutter = kLastShutter)
{
    Lines lines;
    lines.push_back(Logged("[CORE_CFG]", Format("numZSLRequests %d, numNonZSLRequests %d, forceZslReqByAlgo %d, "
                                                "targrtSelectListType %d",
                                                numZsl, numNonZsl, forceZsl, 0)));
    for (uint32_t sequenceId : consumerList)
    {
        lines.push_back(Logged("[ INFO]", Format("Current Consumer list %d", static_cast<int>(sequenceId))));
    }
    for (uint32_t sequenceId : producerList)
    {
        lines.push_back(Logged("[ INFO]", Format("Current Producer list %d", static_cast<int>(sequenceId))));
    }
    lines.push_back(Logged("[ INFO]", Format(" QTimer timestamp = %lu", static_cast<unsigned long>(lastShutter))));
    lines.push_back(
        Logged("[CORE_CFG]", Format("consumerlistsize %d, producerListSize %d, apkcaptime %ld, lastshutter %ld",
                                    static_cast<int>(consumerList.size() % 256),
                                    static_cast<int>(producerList.size() % 256), 0L, static_cast<long>(lastShutter))));
    lines.push_back(Logged("[ INFO]", Format("in SelectZSLFrames, numNonZSLRequests is %d, forceZslReqByAlgo is %d",
                                             numNonZsl, forceZsl)));
    return lines;
}

/// A consumer frame as the walk reaches it. The consumer list is 11 ... 16, so offset -1 is frame 16.
struct Shot
{
    Shot(int32_t frameOffset, int requestsLeft)
        : offset(frameOffset), numZsl(requestsLeft), seq(static_cast<uint32_t>(17 + frameOffset)), ts(seq * 1000ull)
    {
    }

    int32_t  offset;
    int      numZsl; ///< numZSLRequests when the walk reached the frame
    uint32_t seq;
    uint64_t ts;
    uint32_t status    = 1;
    bool     pickable  = true;
    uint32_t lastZsl   = kLastZsl;
    uint64_t startTime = 0;
    uint64_t endTime   = kLastShutter;
};

/// The consumer walk's line for a frame whose metadata and timestamp it read.
inline std::string FrameLineOf(const Shot& shot)
{
    return Format("numZSLRequests %d, frameNumber %d, m_lastZSLFrameNumber %d, tbmTargetStatus %d, "
                  "bufferCanBePicked %d, Timestamp %lu, Offset %d, lastShutter %lu, startTime %lu, endTime %lu",
                  shot.numZsl, static_cast<int>(shot.seq), static_cast<int>(shot.lastZsl),
                  static_cast<int>(shot.status), shot.pickable ? 1 : 0, static_cast<unsigned long>(shot.ts),
                  shot.offset, static_cast<unsigned long>(kLastShutter), static_cast<unsigned long>(shot.startTime),
                  static_cast<unsigned long>(shot.endTime));
}

inline std::string CorruptLineOf(const Shot& shot)
{
    return Format("dropping corrupt ZSL frame %d TBM %s", static_cast<int>(shot.seq), "ImageTBM0");
}

/// A frame that is no candidate: the frame line and the FULL line (after the corrupt WARN when `corrupt`).
inline Lines PassedOver(const Shot& shot, bool corrupt = false)
{
    Lines lines;
    if (corrupt)
    {
        lines.push_back(Logged("[ WARN]", CorruptLineOf(shot)));
    }
    lines.push_back(Logged("[ INFO]", FrameLineOf(shot)));
    lines.push_back(
        Logged("[ FULL]", Format("Timestamp %luOffset %d lastShutter %lu", static_cast<unsigned long>(shot.ts),
                                 shot.offset, static_cast<unsigned long>(kLastShutter))));
    return lines;
}

inline std::string AeLineOf(const Shot& shot, unsigned aeState)
{
    return Format("AEState pAeData: %u, offset: %d", aeState, shot.offset);
}

inline std::string MatchingLineOf(const Shot& shot)
{
    return Format("Matching offset found %d lastZSLFrame %d, focusValue %f, frameNumber %d", shot.offset,
                  static_cast<int>(shot.lastZsl), 100.0, static_cast<int>(shot.seq));
}

/// A candidate: the frame line, its AE state when it has one (`aeState` < 0: the tag is absent) and the
/// matching line. What the walk decides follows from the AE check, or from DroppedLines.
inline Lines Candidate(const Shot& shot, int aeState)
{
    Lines lines{Logged("[ INFO]", FrameLineOf(shot))};
    if (aeState >= 0)
    {
        lines.push_back(Logged("[CORE_CFG]", AeLineOf(shot, static_cast<unsigned>(aeState))));
    }
    lines.push_back(Logged("[CORE_CFG]", MatchingLineOf(shot)));
    return lines;
}

inline std::string DroppedLineOf(uint32_t sequenceId)
{
    return Format(" frameNumber %d is dropped", static_cast<int>(sequenceId));
}

/// The manual-exposure filter refusing frame `sequenceId` of frame type `frameType` (2 or 3).
inline Lines DroppedLines(uint32_t sequenceId, int frameType)
{
    return Lines{Logged("[CORE_CFG]", Format("need drop manual AE frame. frametype %d", frameType)),
                 Logged("[CORE_CFG]", DroppedLineOf(sequenceId))};
}

inline std::string NoHandleLineOf(uint32_t sequenceId)
{
    return Format("Unable to get target buffer for frame %d, result=%s, hBuffer=%p", static_cast<int>(sequenceId),
                  "CDKResultETimeout", static_cast<void*>(nullptr));
}

inline std::string NoMetadataLineOf(uint32_t sequenceId)
{
    return Format("Unable to get metadata buffer for frame %d", static_cast<int>(sequenceId));
}

inline std::string NoTimestampLineOf(uint32_t sequenceId)
{
    return Format("Unable to get timestamp for frame %d", static_cast<int>(sequenceId));
}

inline std::string ProducerLookLineOf(uint32_t sequenceId)
{
    return Format("SelectFromProducer frameNumber IN rProducerList %d", static_cast<int>(sequenceId));
}

inline std::string ProducerMatchingLineOf(int index, uint32_t sequenceId, uint32_t lastZsl)
{
    return Format("Matching offset found %d frameNumber %u lastZSLFrame %d", index, sequenceId,
                  static_cast<int>(lastZsl));
}

inline std::string ProducerRefusedLineOf(int consumerCount, int producerCount, int numZsl)
{
    return Format("Cannot select frame from Producer, consumerListSize: %u, producerListSize: %u, numZSLRequests: %u",
                  static_cast<unsigned>(consumerCount), static_cast<unsigned>(producerCount),
                  static_cast<unsigned>(numZsl));
}

/// The AE-gated walk's lines: a frame at or below m_lastZSLFrameNumber, and a frame's AE state for ZSL.
inline std::string AeGatedUsedLineOf(uint32_t sequenceId, uint32_t lastZsl, int32_t offset)
{
    return Format("frameNumber %d not above m_lastZSLFrameNumber %d, offset %d", static_cast<int>(sequenceId),
                  static_cast<int>(lastZsl), offset);
}

inline std::string AeGatedAeLineOf(unsigned aeState, int32_t offset)
{
    return Format("pAeData: %u, offset: %d", aeState, offset);
}

/// What the driver logs after a selection of `ids` (the first at consumer offset `firstOffset`).
inline Lines PublishLines(const std::vector<uint32_t>& ids, int firstOffset)
{
    Lines       lines;
    std::string text;
    for (uint32_t sequenceId : ids)
    {
        lines.push_back(Logged("[CORE_CFG]", Format("Pushing element to ZSL Queue %d", static_cast<int>(sequenceId))));
        text += std::to_string(sequenceId) + ",";
    }
    text += std::to_string(ids.front());
    lines.push_back(Logged("[ INFO]", Format("m_zslFinalList frame %d ( offset[0] = %d, sensorTimestamp %lu), "
                                             "m_lastZSLFrameNumber %d",
                                             static_cast<int>(ids.front()), firstOffset, ids.front() * 1000ul,
                                             static_cast<int>(kLastZsl))));
    lines.push_back(Logged("[CORE_CFG]", Format("selectZSLFrameList : %s", text.c_str())));
    return lines;
}

} // namespace zslsim::test
