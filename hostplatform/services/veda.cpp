// The VEDA debug-data service on the host: keeps every record, formatted, for tests to read.
#include <mutex>
#include <string>
#include <vector>

#include "control/hostveda.h"
#include "services/servicecomponents.h"

namespace
{
std::mutex                    g_vedaMutex;
std::vector<host::VedaRecord> g_records; // guarded by g_vedaMutex

std::string TextOrEmpty(const char* pText)
{
    return (pText != nullptr) ? std::string(pText) : std::string();
}

} // namespace

namespace host
{
namespace services
{
void AddDataInfo(Veda*, const char* pTag, const char* pSourceFile, const char* pFunction, int line, const char* pFormat,
                 const FormatArguments& arguments)
{
    VedaRecord record;
    record.tag        = TextOrEmpty(pTag);
    record.sourceFile = TextOrEmpty(pSourceFile);
    record.function   = TextOrEmpty(pFunction);
    record.line       = line;
    record.text       = arguments.Whole(pFormat); // a record is evidence: never cut
    std::lock_guard<std::mutex> lock(g_vedaMutex);
    g_records.push_back(std::move(record));
}
} // namespace services
} // namespace host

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
