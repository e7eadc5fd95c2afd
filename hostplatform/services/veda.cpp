// The VEDA debug-data service on the host: keeps every record, formatted, for tests to read.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "control/hostveda.h"
#include "internal/formattext.h"
#include "replay/formatargs.h"
#include "replay/recordhooks.h"
#include "veda/vedaplatform.h"

namespace
{
std::mutex                    g_vedaMutex;
std::vector<host::VedaRecord> g_records; // guarded by g_vedaMutex

std::string TextOrEmpty(const char* pText)
{
    return (pText != nullptr) ? std::string(pText) : std::string();
}

/// Records one record. The replay formats the text again from the captured format and arguments when
/// they could be captured (formatting is this service's own work), otherwise it sends the recorded text
/// with "%s". It makes no inner calls, so it is recorded before it is kept.
__attribute__((noinline)) void RecordDataInfo(const void* pService, const host::VedaRecord& record, const char* pFormat,
                                              va_list args)
{
    using namespace host::detail;
    RecordScope scope;
    if (!scope.Records())
    {
        return;
    }
    ArgIn      service = Obj(pService);
    ArgIn      tag     = Str(record.tag.c_str());
    ArgIn      file    = Str(record.sourceFile.c_str());
    ArgIn      where   = Str(record.function.c_str());
    ArgIn      line    = Val(static_cast<uint64_t>(static_cast<int64_t>(record.line)));
    ArgIn      text    = Str(record.text.c_str());
    FormatArgs captured;
    if (CaptureFormatArgs(pFormat, args, captured))
    {
        RecordCall(CallKind::VedaAddDataInfo,
                   {service, tag, file, where, line, text, Str(pFormat), Bytes(&captured, sizeof(captured))},
                   AnswerIn());
        return;
    }
    RecordCall(CallKind::VedaAddDataInfo, {service, tag, file, where, line, text}, AnswerIn());
}
} // namespace

namespace Vev
{
namespace Adapter
{
namespace VEDA
{
void VEDAPlatformImpl::AddDataInfo(const char* pTag, const char* pSourceFile, const char* pFunction, int line,
                                   const char* pFormat, ...)
{
    host::VedaRecord record;
    record.tag        = TextOrEmpty(pTag);
    record.sourceFile = TextOrEmpty(pSourceFile);
    record.function   = TextOrEmpty(pFunction);
    record.line       = line;
    va_list args;
    va_start(args, pFormat);
    record.text = host::detail::FormatWhole(pFormat, args); // a record is evidence: never cut
    va_end(args);
    if (host::detail::RecordingThisCall())
    {
        va_list captured; // FormatWhole consumed `args`
        va_start(captured, pFormat);
        RecordDataInfo(this, record, pFormat, captured);
        va_end(captured);
    }
    std::lock_guard<std::mutex> lock(g_vedaMutex);
    g_records.push_back(std::move(record));
}
} // namespace VEDA
} // namespace Adapter
} // namespace Vev

namespace host
{
std::vector<VedaRecord> VedaRecords()
{
    std::lock_guard<std::mutex> lock(g_vedaMutex);
    return g_records;
}

std::vector<VedaRecord> VedaRecordsContaining(const std::string& text)
{
    std::vector<VedaRecord>     found;
    std::lock_guard<std::mutex> lock(g_vedaMutex);
    for (const VedaRecord& record : g_records)
    {
        if (record.text.find(text) != std::string::npos)
        {
            found.push_back(record);
        }
    }
    return found;
}

void ClearVedaRecords()
{
    std::lock_guard<std::mutex> lock(g_vedaMutex);
    g_records.clear();
}

namespace detail
{
void ResetVeda()
{
    ClearVedaRecords();
}
} // namespace detail
} // namespace host
