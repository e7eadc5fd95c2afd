// Reading a selection's walks back from its log lines; the AE-gated walk is replayed with the frames' values.
#include "support/walkreasons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace zslsim
{
namespace
{

const char kTaken[]        = "taken";
const char kTakenNotKept[] = "taken, not kept";
const char kManual[]       = "manual exposure";
const char kAeNotSettled[] = "AE not settled";
const char kAlreadyUsed[]  = "already used";
const char kOutside[]      = "outside the window";
const char kCorrupt[]      = "corrupt";
const char kNotIntact[]    = "not intact";
const char kEnough[]       = "enough frames";
const char kNoMetadata[]   = "no metadata";
const char kNoTimestamp[]  = "no timestamp";

/// The third-newest frame: an unsettled AE state there, before any frame was taken, ends a walk.
const int32_t kAeGiveUpOffset = -3;

/// Candidates a walk gathers for one ZSL frame that goes with fresh frames.
const int kCandidatesForOneZslFrame = 3;

/// True when sscanf consumed the whole message (the format ends with %n).
bool Whole(const std::string& message, int matched, int wanted, int consumed)
{
    return matched == wanted && consumed == static_cast<int>(message.size());
}

bool IsSettled(uint64_t aeState)
{
    return aeState == 2 || aeState == 3;
}

/// The values of the consumer walk's per-frame INFO line.
struct ConsumerFrameLine
{
    int           numZslRequests = 0;
    int           sequenceId     = 0;
    int           lastZslFrame   = 0;
    int           status         = 0;
    int           pickable       = 0;
    unsigned long timestamp      = 0;
    int           offset         = 0;
    unsigned long lastShutter    = 0;
    unsigned long startTime      = 0;
    unsigned long endTime        = 0;
};

bool ParseConsumerFrameLine(const std::string& message, ConsumerFrameLine& frame)
{
    int consumed = -1;
    int matched =
        std::sscanf(message.c_str(),
                    "numZSLRequests %d, frameNumber %d, m_lastZSLFrameNumber %d, tbmTargetStatus %d, "
                    "bufferCanBePicked %d, Timestamp %lu, Offset %d, lastShutter %lu, startTime %lu, "
                    "endTime %lu%n",
                    &frame.numZslRequests, &frame.sequenceId, &frame.lastZslFrame, &frame.status, &frame.pickable,
                    &frame.timestamp, &frame.offset, &frame.lastShutter, &frame.startTime, &frame.endTime, &consumed);
    return Whole(message, matched, 10, consumed);
}

/// True when `timestamp` lies in (lastShutter - endTime, lastShutter - startTime], the bounds
/// saturating as the library's window does.
bool InWindow(uint64_t timestamp, uint64_t lastShutter, uint64_t startTime, uint64_t endTime)
{
    if (startTime > lastShutter)
    {
        return false;
    }
    uint64_t after = (endTime >= lastShutter) ? 0 : lastShutter - endTime;
    return timestamp > after && timestamp <= lastShutter - startTime;
}

/// Why the consumer walk found a frame no candidate, in the order the rules are told. `warnedCorrupt`:
/// the walk logged the frame's buffer as corrupt; an unpickable frame without that line was not fetched.
const char* NonCandidateReason(const ConsumerFrameLine& frame, bool warnedCorrupt)
{
    if (frame.numZslRequests == 0)
    {
        return kEnough;
    }
    if (static_cast<uint32_t>(frame.sequenceId) <= static_cast<uint32_t>(frame.lastZslFrame))
    {
        return kAlreadyUsed;
    }
    if (!InWindow(frame.timestamp, frame.lastShutter, frame.startTime, frame.endTime))
    {
        return kOutside;
    }
    if (frame.pickable == 0 && warnedCorrupt)
    {
        return kCorrupt;
    }
    return kNotIntact;
}

/// A message that is exactly `prefix`, a decimal integer and `suffix`.
bool MatchInt(const std::string& message, const char* prefix, const char* suffix, int& value)
{
    size_t length = std::strlen(prefix);
    if (message.compare(0, length, prefix) != 0)
    {
        return false;
    }
    const char* pStart = message.c_str() + length;
    char*       pEnd   = nullptr;
    long        parsed = std::strtol(pStart, &pEnd, 10);
    if (pEnd == pStart || std::strcmp(pEnd, suffix) != 0)
    {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

/// A message that starts with a fixed text followed by an integer (the rest is not compared).
bool MatchLeadingInt(const std::string& message, const char* prefix, int& value)
{
    size_t length = std::strlen(prefix);
    if (message.compare(0, length, prefix) != 0)
    {
        return false;
    }
    return std::sscanf(message.c_str() + length, "%d", &value) == 1;
}

/// The facts of a select step's log that every walk needs.
struct DriverFacts
{
    std::vector<uint32_t> consumerList;
    std::vector<uint32_t> producerList;
    int                   numZslRequests    = 0;
    int                   numNonZslRequests = 0;
    bool                  haveStrategy      = false;
    bool                  aeGated           = false;
    size_t                walkStart         = 0; ///< index of the first line after the strategy line
    bool                  hasLastShutter    = false;
    uint64_t              lastShutter       = 0;
};

void ReadDriverLine(const std::string& message, size_t index, DriverFacts& facts)
{
    int  first    = 0;
    int  second   = 0;
    int  third    = 0;
    int  fourth   = 0;
    long apk      = 0;
    long shutter  = 0;
    int  consumed = -1;
    if (MatchInt(message, "Current Consumer list ", "", first))
    {
        facts.consumerList.push_back(static_cast<uint32_t>(first));
        return;
    }
    if (MatchInt(message, "Current Producer list ", "", first))
    {
        facts.producerList.push_back(static_cast<uint32_t>(first));
        return;
    }
    int matched = std::sscanf(message.c_str(),
                              "numZSLRequests %d, numNonZSLRequests %d, forceZslReqByAlgo %d, "
                              "targrtSelectListType %d%n",
                              &first, &second, &third, &fourth, &consumed);
    if (Whole(message, matched, 4, consumed))
    {
        facts.numZslRequests    = first;
        facts.numNonZslRequests = second;
        return;
    }
    consumed = -1;
    matched =
        std::sscanf(message.c_str(), "consumerlistsize %d, producerListSize %d, apkcaptime %ld, lastshutter %ld%n",
                    &first, &second, &apk, &shutter, &consumed);
    if (Whole(message, matched, 4, consumed))
    {
        facts.hasLastShutter = true;
        facts.lastShutter    = static_cast<uint64_t>(shutter);
        return;
    }
    consumed = -1;
    matched  = std::sscanf(message.c_str(), "in SelectZSLFrames, numNonZSLRequests is %d, forceZslReqByAlgo is %d%n",
                           &first, &second, &consumed);
    if (Whole(message, matched, 2, consumed) && !facts.haveStrategy)
    {
        facts.haveStrategy = true;
        facts.aeGated      = (first != 0 && second == 0);
        facts.walkStart    = index + 1;
    }
}

DriverFacts ReadDriverFacts(const std::vector<host::LogLine>& lines)
{
    DriverFacts facts;
    for (size_t index = 0; index < lines.size() && !facts.haveStrategy; index++)
    {
        ReadDriverLine(lines[index].message, index, facts);
    }
    return facts;
}

/// The consumer walk followed by the producer walk, line by line.
class ConsumerProducerReader
{
public:
    explicit ConsumerProducerReader(std::vector<WalkReason>& reasons) : m_reasons(reasons) {}

    /// True once the consumer walk looked at a frame (and so applied the window).
    bool ConsumerWalked() const { return m_consumerWalked; }

    void Read(const std::string& message)
    {
        int value = 0;
        if (MatchLeadingInt(message, "dropping corrupt ZSL frame ", value))
        {
            m_corruptLine[static_cast<uint32_t>(value)] = message;
        }
        else if (MatchLeadingInt(message, "Unable to get target buffer for frame ", value) ||
                 MatchInt(message, "Unable to get metadata buffer for frame ", "", value))
        {
            Add(static_cast<uint32_t>(value), kNoMetadata, message);
            m_consumerWalked = true;
        }
        else if (MatchInt(message, "Unable to get timestamp for frame ", "", value))
        {
            Add(static_cast<uint32_t>(value), kNoTimestamp, message);
            m_consumerWalked = true;
        }
        else if (ParseConsumerFrameLine(message, m_frame))
        {
            m_consumerWalked = true;
            m_frameLine      = message;
            m_hasAeState     = false;
            m_frameOpen      = true;
        }
        else
        {
            ReadCandidateLine(message);
        }
    }

private:
    void ReadCandidateLine(const std::string& message)
    {
        unsigned int  aeState     = 0;
        int           offset      = 0;
        unsigned long timestamp   = 0;
        unsigned long lastShutter = 0;
        int           consumed    = -1;
        int           value       = 0;
        int matched = std::sscanf(message.c_str(), "Timestamp %luOffset %d lastShutter %lu%n", &timestamp, &offset,
                                  &lastShutter, &consumed);
        if (Whole(message, matched, 3, consumed) && m_frameOpen)
        {
            uint32_t    sequenceId = static_cast<uint32_t>(m_frame.sequenceId);
            auto        corrupt    = m_corruptLine.find(sequenceId);
            const char* reason     = NonCandidateReason(m_frame, corrupt != m_corruptLine.end());
            Add(sequenceId, reason, (reason == kCorrupt) ? corrupt->second : m_frameLine);
            m_frameOpen = false;
            return;
        }
        consumed = -1;
        matched  = std::sscanf(message.c_str(), "AEState pAeData: %u, offset: %d%n", &aeState, &offset, &consumed);
        if (Whole(message, matched, 2, consumed))
        {
            m_hasAeState = true;
            m_aeState    = aeState;
            m_aeLine     = message;
            return;
        }
        if (message.compare(0, std::strlen("Matching offset found "), "Matching offset found ") == 0)
        {
            ReadMatchingLine(message);
            return;
        }
        if (MatchInt(message, " frameNumber ", " is dropped", value))
        {
            Revise(static_cast<uint32_t>(value), kManual, message);
            return;
        }
        ReadProducerLine(message);
    }

    /// A consumer candidate's verdict, or a producer frame taken.
    void ReadMatchingLine(const std::string& message)
    {
        int      offset     = 0;
        int      lastZsl    = 0;
        int      sequenceId = 0;
        unsigned producerId = 0;
        double   focusValue = 0.0;
        int      consumed   = -1;
        int      matched    = std::sscanf(message.c_str(),
                                          "Matching offset found %d lastZSLFrame %d, focusValue %lf, "
                                                  "frameNumber %d%n",
                                          &offset, &lastZsl, &focusValue, &sequenceId, &consumed);
        if (Whole(message, matched, 4, consumed))
        {
            m_frameOpen = false;
            if (m_aeCheckArmed && m_hasAeState && !IsSettled(m_aeState))
            {
                Add(static_cast<uint32_t>(sequenceId), kAeNotSettled, m_aeLine);
                return;
            }
            m_aeCheckArmed = false;
            Add(static_cast<uint32_t>(sequenceId), kTaken, message);
            return;
        }
        consumed = -1;
        matched  = std::sscanf(message.c_str(), "Matching offset found %d frameNumber %u lastZSLFrame %d%n", &offset,
                               &producerId, &lastZsl, &consumed);
        if (Whole(message, matched, 3, consumed))
        {
            Revise(producerId, kTaken, message);
        }
    }

    /// A producer frame looked at: passed over unless a later line takes or drops it (the walk skips
    /// frames already used without a line of their own).
    void ReadProducerLine(const std::string& message)
    {
        int value = 0;
        if (MatchInt(message, "SelectFromProducer frameNumber IN rProducerList ", "", value))
        {
            Add(static_cast<uint32_t>(value), kAlreadyUsed, message);
        }
    }

    void Add(uint32_t sequenceId, const char* reason, const std::string& line)
    {
        m_reasons.push_back(WalkReason{sequenceId, reason, line});
    }

    /// Changes the newest reason of `sequenceId`.
    void Revise(uint32_t sequenceId, const char* reason, const std::string& line)
    {
        for (auto entry = m_reasons.rbegin(); entry != m_reasons.rend(); ++entry)
        {
            if (entry->seq == sequenceId)
            {
                entry->reason  = reason;
                entry->logLine = line;
                return;
            }
        }
    }

    std::vector<WalkReason>&        m_reasons;
    std::map<uint32_t, std::string> m_corruptLine;
    ConsumerFrameLine               m_frame;
    std::string                     m_frameLine;
    bool                            m_frameOpen  = false;
    bool                            m_hasAeState = false;
    unsigned int                    m_aeState    = 0;
    std::string                     m_aeLine;
    bool                            m_aeCheckArmed   = true;
    bool                            m_consumerWalked = false;
};

/// What the AE-gated walk logged, by frame.
struct AeGatedLines
{
    std::map<uint32_t, std::string> alreadyUsed; ///< by sequence id
    std::map<int32_t, uint64_t>     aeState;     ///< by offset
    std::map<int32_t, std::string>  aeLine;      ///< by offset
    std::map<uint32_t, std::string> dropped;     ///< by sequence id
    std::vector<std::string>        noMetadata;  ///< the manual-exposure filter's lines for frames without metadata
};

AeGatedLines ReadAeGatedLines(const std::vector<host::LogLine>& lines, size_t first)
{
    AeGatedLines found;
    for (size_t index = first; index < lines.size(); index++)
    {
        const std::string& message  = lines[index].message;
        int                value    = 0;
        int                second   = 0;
        int                third    = 0;
        unsigned int       state    = 0;
        int                consumed = -1;
        int matched = std::sscanf(message.c_str(), "frameNumber %d not above m_lastZSLFrameNumber %d, offset %d%n",
                                  &value, &second, &third, &consumed);
        if (Whole(message, matched, 3, consumed))
        {
            found.alreadyUsed[static_cast<uint32_t>(value)] = message;
            continue;
        }
        consumed = -1;
        matched  = std::sscanf(message.c_str(), "pAeData: %u, offset: %d%n", &state, &value, &consumed);
        if (Whole(message, matched, 2, consumed))
        {
            found.aeState[value] = state;
            found.aeLine[value]  = message;
            continue;
        }
        if (MatchInt(message, " frameNumber ", " is dropped", value))
        {
            found.dropped[static_cast<uint32_t>(value)] = message;
        }
        else if (message == "pMetadata is NULL")
        {
            found.noMetadata.push_back(message);
        }
    }
    return found;
}

/// The AE-gated walk replayed frame by frame, newest first, until the frames wanted were taken or an
/// unsettled third-newest frame ended it.
class AeGatedReplay
{
public:
    AeGatedReplay(const DriverFacts& facts, const AeGatedLines& found, const Scenario& scenario,
                  std::vector<WalkReason>& reasons)
        : m_found(found), m_scenario(scenario), m_reasons(reasons),
          // One ZSL frame with fresh ones gathers three candidates.
          m_wanted((facts.numZslRequests == 1 && facts.numNonZslRequests != 0) ? kCandidatesForOneZslFrame
                                                                               : facts.numZslRequests)
    {
    }

    bool WantsMore() const { return m_wanted > 0; }

    /// False when the walk ends with this frame.
    bool Visit(int32_t offset, uint32_t sequenceId)
    {
        auto used = m_found.alreadyUsed.find(sequenceId);
        if (used != m_found.alreadyUsed.end())
        {
            return Add(sequenceId, kAlreadyUsed, used->second);
        }
        auto        aeState = m_found.aeState.find(offset);
        bool        hasAe   = aeState != m_found.aeState.end();
        std::string aeLine  = hasAe ? m_found.aeLine.at(offset) : std::string();
        if (!hasAe && FrameValuesOf(sequenceId).fetchFails)
        {
            // The fetch gave no handle: the walk passes over the frame without a line.
            return Add(sequenceId, kNoMetadata, "");
        }
        if (m_armed && hasAe && !IsSettled(aeState->second))
        {
            Add(sequenceId, kAeNotSettled, aeLine);
            return offset != kAeGiveUpOffset;
        }
        m_armed      = false;
        auto dropped = m_found.dropped.find(sequenceId);
        if (dropped != m_found.dropped.end())
        {
            return Add(sequenceId, kManual, dropped->second);
        }
        // A frame whose buffer carries no metadata is taken: nothing refuses it, the filter says so.
        if (!hasAe && FrameValuesOf(sequenceId).IsMissing(FrameTag::Metadata) &&
            m_nextNoMetadata < m_found.noMetadata.size())
        {
            aeLine = m_found.noMetadata[m_nextNoMetadata++];
        }
        m_wanted--;
        return Add(sequenceId, kTaken, aeLine);
    }

private:
    bool Add(uint32_t sequenceId, const char* reason, const std::string& line)
    {
        m_reasons.push_back(WalkReason{sequenceId, reason, line});
        return true;
    }

    /// The frame's own values: the scenario's frame, or the stream template for one streamed later.
    const FrameSpec& FrameValuesOf(uint32_t sequenceId) const
    {
        const FrameSpec* pFrame = m_scenario.FrameOf(sequenceId);
        return (pFrame != nullptr) ? *pFrame : m_scenario.streamTemplate;
    }

    const AeGatedLines&      m_found;
    const Scenario&          m_scenario;
    std::vector<WalkReason>& m_reasons;
    int                      m_wanted;
    bool                     m_armed          = true;
    size_t                   m_nextNoMetadata = 0;
};

/// Replays the AE-gated walk over the logged consumer list. Like the library it counts the list in 8 bits
/// and takes offset o's frame at index count + o: a list of 300 is walked from its 44th entry down.
void ReplayAeGatedWalk(const DriverFacts& facts, const AeGatedLines& found, const Scenario& scenario,
                       std::vector<WalkReason>& reasons)
{
    AeGatedReplay replay(facts, found, scenario, reasons);
    auto          count = static_cast<int32_t>(static_cast<uint8_t>(facts.consumerList.size()));
    for (int32_t offset = -1; offset >= -count && replay.WantsMore(); offset--)
    {
        if (!replay.Visit(offset, facts.consumerList[static_cast<size_t>(count + offset)]))
        {
            return;
        }
    }
}

void MarkNotKept(std::vector<WalkReason>& reasons, const std::vector<uint32_t>& zslFinalList)
{
    std::set<uint32_t> kept(zslFinalList.begin(), zslFinalList.end());
    for (WalkReason& reason : reasons)
    {
        if (reason.reason == kTaken && kept.count(reason.seq) == 0)
        {
            reason.reason = kTakenNotKept;
        }
    }
}

} // namespace

SelectionLog ReadSelectionLog(const std::vector<host::LogLine>& lines, const Scenario& scenario,
                              const std::vector<uint32_t>& zslFinalList)
{
    SelectionLog log;
    DriverFacts  facts = ReadDriverFacts(lines);
    log.hasLastShutter = facts.hasLastShutter;
    log.lastShutter    = facts.lastShutter;
    if (!facts.haveStrategy)
    {
        return log;
    }
    if (facts.aeGated)
    {
        ReplayAeGatedWalk(facts, ReadAeGatedLines(lines, facts.walkStart), scenario, log.reasons);
    }
    else
    {
        ConsumerProducerReader reader(log.reasons);
        for (size_t index = facts.walkStart; index < lines.size(); index++)
        {
            reader.Read(lines[index].message);
        }
        log.windowApplies = facts.hasLastShutter && reader.ConsumerWalked();
    }
    MarkNotKept(log.reasons, zslFinalList);
    return log;
}

} // namespace zslsim
