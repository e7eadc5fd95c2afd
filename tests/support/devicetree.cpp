// A temporary device root for one test.
#include "devicetree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hostplatform/control/hostservices.h"

namespace test
{

// Gives one test its own directory under the system's temporary path and makes it the host's
// device root until the object dies. The other methods turn device paths into paths below that
// directory through HostPath, creating parent directories before they write or copy.
DeviceTree::DeviceTree()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tbmholder-test-XXXXXX").string();
    char*       pMade   = mkdtemp(&pattern[0]);
    EXPECT_NE(pMade, nullptr);
    // mkdtemp replaces the six X characters in place, so the real name is in the pattern only
    // after the call.
    m_root = pattern;
    host::SetDeviceRoot(m_root);
}

DeviceTree::~DeviceTree()
{
    host::SetDeviceRoot("");
    // With an error code, remove_all reports a file error instead of throwing out of the
    // destructor, which would end the process.
    std::error_code error;
    std::filesystem::remove_all(m_root, error);
}

std::string DeviceTree::HostPath(const std::string& devicePath) const
{
    // Adds a slash only where one is lacking, so "sys/a" and "/sys/a" give the same host path.
    return m_root + (devicePath.empty() || devicePath[0] != '/' ? "/" : "") + devicePath;
}

void DeviceTree::WriteFile(const std::string& devicePath, const std::string& contents) const
{
    std::filesystem::path path = HostPath(devicePath);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << contents;
    EXPECT_TRUE(file.good()) << path;
}

void DeviceTree::InstallLibrary(const std::string& hostLibrary, const std::string& devicePath) const
{
    std::filesystem::path path = HostPath(devicePath);
    std::filesystem::create_directories(path.parent_path());
    std::error_code error;
    std::filesystem::copy_file(hostLibrary, path, std::filesystem::copy_options::overwrite_existing, error);
    EXPECT_FALSE(error) << hostLibrary << " -> " << path << ": " << error.message();
}

} // namespace test
