// The files of a device directory as the run sees them between steps: what the library wrote there
// (its debug dumps) is what changed from one look to the next.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "report/runresult.h"

namespace zslsim
{

/// A regular file's size and the time it was last written.
struct FileStamp
{
    uint64_t bytes     = 0;
    int64_t  writtenNs = 0;

    bool operator==(const FileStamp& other) const { return bytes == other.bytes && writtenNs == other.writtenNs; }
};

/// Every regular file under `devicePath` (and its subdirectories) of the device tree at host directory
/// `root`, by device path ("/data/vendor/camera/..."); none when the directory is missing or unreadable.
std::map<std::string, FileStamp> ListDeviceFiles(const std::string& root, const std::string& devicePath);

/// The files of `after` that `before` lacks or that were written again since, by device path.
std::vector<DumpFile> FilesWritten(const std::map<std::string, FileStamp>& before,
                                   const std::map<std::string, FileStamp>& after);

} // namespace zslsim
