// Test access to the records the VEDA debug-data service received, in the order they were sent.
#pragma once

#include <string>
#include <vector>

namespace host
{

/// One record as AddDataInfo received it, its text formatted.
struct VedaRecord
{
    std::string tag;
    std::string sourceFile;
    std::string function;
    int         line = 0;
    std::string text;
};

/// Every record since the last reset, oldest first. Thread safe.
std::vector<VedaRecord> VedaRecords();

/// Records whose text contains `text`, oldest first.
std::vector<VedaRecord> VedaRecordsContaining(const std::string& text);

/// Forgets the records.
void ClearVedaRecords();

namespace detail
{
/// The service back to its start state: no records.
void ResetVeda();
} // namespace detail

} // namespace host
