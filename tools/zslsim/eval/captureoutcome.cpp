// Capture outcomes as length-prefixed binary records.
#include "eval/captureoutcome.h"

#include <cstring>

namespace zslsim
{
namespace
{

/// Longest record a reader accepts: a fault line of a few kilobytes, with room to spare.
constexpr uint32_t kMostBytes = 1u << 20;

// Copies the value's bytes in host order, so Value must be trivially copyable. Writing field by
// field keeps struct padding out of the record.
template <typename Value> void Put(std::string& bytes, const Value& value)
{
    char raw[sizeof(Value)];
    std::memcpy(raw, &value, sizeof(Value));
    bytes.append(raw, sizeof(Value));
}

/// Reads the fields of one record's body in order; false once the body runs short.
class Fields
{
public:
    // Keeps only a pointer, so the bytes must stay put while fields are read.
    Fields(const char* pBytes, size_t count) : m_pBytes(pBytes), m_count(count) {}

    template <typename Value> bool Take(Value& value)
    {
        // `m_at` never passes `m_count`, so this subtraction cannot wrap, whereas adding a large
        // length to `m_at` could.
        if (m_count - m_at < sizeof(Value))
        {
            return false;
        }
        std::memcpy(&value, m_pBytes + m_at, sizeof(Value));
        m_at += sizeof(Value);
        return true;
    }

    bool TakeText(size_t length, std::string& text)
    {
        if (m_count - m_at < length)
        {
            return false;
        }
        text.assign(m_pBytes + m_at, length);
        m_at += length;
        return true;
    }

    bool Done() const { return m_at == m_count; }

private:
    const char* m_pBytes;
    size_t      m_count;
    size_t      m_at = 0;
};

// Must take the fields in the order and types OutcomeRecord puts them. On false, `outcome` may be
// partly filled.
bool ReadBody(Fields& fields, uint64_t& task, CaptureOutcome& outcome)
{
    uint8_t  graded = 0;
    uint32_t length = 0;
    bool     read   = fields.Take(task) && fields.Take(graded) && fields.Take(outcome.grade.capture) &&
                fields.Take(outcome.grade.seed) && fields.Take(outcome.grade.best) &&
                fields.Take(outcome.grade.bestSeq);
    for (size_t rule = 0; read && rule < outcome.grade.pick.size(); ++rule)
    {
        uint8_t has  = 0;
        double  pick = 0.0;
        // The pick's bytes are present even when the flag is 0, so they are always taken; a flag
        // above 1 marks the record unreadable.
        read         = fields.Take(has) && fields.Take(pick) && fields.Take(outcome.grade.pickSeq[rule]) && has <= 1;
        outcome.grade.pick[rule] = has != 0 ? std::optional<double>(pick) : std::nullopt;
    }
    // Leftover bytes fail the record too, so a body longer than its fields is refused.
    read = read && fields.Take(length) && fields.TakeText(length, outcome.fault) && graded <= 1 && fields.Done();
    outcome.graded = graded != 0;
    return read;
}

} // namespace

std::string OutcomeRecord(uint64_t task, const CaptureOutcome& outcome)
{
    std::string body;
    Put(body, task);
    Put(body, static_cast<uint8_t>(outcome.graded ? 1 : 0));
    Put(body, outcome.grade.capture);
    Put(body, outcome.grade.seed);
    Put(body, outcome.grade.best);
    Put(body, outcome.grade.bestSeq);
    for (size_t rule = 0; rule < outcome.grade.pick.size(); ++rule)
    {
        Put(body, static_cast<uint8_t>(outcome.grade.pick[rule].has_value() ? 1 : 0));
        Put(body, outcome.grade.pick[rule].value_or(0.0));
        Put(body, outcome.grade.pickSeq[rule]);
    }
    // Cutting the fault to 524288 bytes leaves the other half of the reader's limit for the
    // remaining fields.
    const std::string fault = outcome.fault.substr(0, kMostBytes / 2);
    Put(body, static_cast<uint32_t>(fault.size()));
    body += fault;
    std::string record;
    // The prefix counts the body alone, not its own four bytes.
    Put(record, static_cast<uint32_t>(body.size()));
    return record + body;
}

void OutcomeReader::Feed(const char* pBytes, size_t count)
{
    // Drop what was read already: a long run streams many records.
    m_bytes.erase(0, m_at);
    m_at = 0;
    m_bytes.append(pBytes, count);
}

bool OutcomeReader::Next(uint64_t& task, CaptureOutcome& outcome)
{
    uint32_t length = 0;
    // Once broken, the reader stays so: without a trusted length there is no way to find where the
    // next record starts.
    if (m_broken || m_bytes.size() - m_at < sizeof(length))
    {
        return false;
    }
    std::memcpy(&length, m_bytes.data() + m_at, sizeof(length));
    // Checked before waiting for the body, or a corrupt length would leave the reader waiting for
    // bytes that may never come.
    if (length > kMostBytes)
    {
        m_broken = true;
        return false;
    }
    // With a length of 100 and 60 bytes buffered, 56 are body, so it waits. `m_at` has not moved,
    // and the next call reads the prefix again.
    if (m_bytes.size() - m_at - sizeof(length) < length)
    {
        return false;
    }
    Fields fields(m_bytes.data() + m_at + sizeof(length), length);
    outcome = CaptureOutcome();
    if (!ReadBody(fields, task, outcome))
    {
        m_broken = true;
        return false;
    }
    m_at += sizeof(length) + length;
    return true;
}

} // namespace zslsim
