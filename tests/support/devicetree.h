// A temporary device root for one test: device paths resolve under it while it lives.
#pragma once

#include <string>

namespace test
{

class DeviceTree
{
public:
    DeviceTree();  ///< makes the directory and points the host's device root at it
    ~DeviceTree(); ///< removes it and restores the default root

    const std::string& Root() const { return m_root; }

    /// The host path of a device path.
    std::string HostPath(const std::string& devicePath) const;

    /// Writes a file at a device path, making its directories.
    void WriteFile(const std::string& devicePath, const std::string& contents) const;

    /// Copies a built library to a device path.
    void InstallLibrary(const std::string& hostLibrary, const std::string& devicePath) const;

    DeviceTree(const DeviceTree&)            = delete;
    DeviceTree& operator=(const DeviceTree&) = delete;

private:
    std::string m_root;
};

} // namespace test
