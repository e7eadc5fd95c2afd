// The files of a device directory between steps, and which of them a step wrote.
#include "run/devicefiles.h"

#include <sys/stat.h>

#include <filesystem>

namespace zslsim
{
namespace
{
/// The stamp of a regular file; false for anything else.
bool StampOf(const std::filesystem::path& path, FileStamp& stamp)
{
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        return false;
    }
    stamp.bytes     = static_cast<uint64_t>(info.st_size);
    stamp.writtenNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}
} // namespace

std::map<std::string, FileStamp> ListDeviceFiles(const std::string& root, const std::string& devicePath)
{
    std::map<std::string, FileStamp> files;
    const std::string           device = (devicePath.empty() || devicePath[0] != '/') ? "/" + devicePath : devicePath;
    const std::filesystem::path top    = root + device;
    std::error_code             error;
    std::filesystem::recursive_directory_iterator entries(top, error);
    for (; !error && entries != std::filesystem::recursive_directory_iterator(); entries.increment(error))
    {
        FileStamp stamp;
        if (StampOf(entries->path(), stamp))
        {
            files[device + "/" + entries->path().lexically_relative(top).string()] = stamp;
        }
    }
    return files;
}

std::vector<DumpFile> FilesWritten(const std::map<std::string, FileStamp>& before,
                                   const std::map<std::string, FileStamp>& after)
{
    std::vector<DumpFile> written;
    for (const auto& [path, stamp] : after)
    {
        auto earlier = before.find(path);
        if (earlier == before.end() || !(earlier->second == stamp))
        {
            written.push_back(DumpFile{path, stamp.bytes});
        }
    }
    return written;
}

} // namespace zslsim
