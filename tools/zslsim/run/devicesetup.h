// The device a run plays on: a temporary device tree (scoring library, sensor-name files) and the
// scenario's properties, capability answers and extension-module settings.
#pragma once

#include <string>

#include "scenario/scenario.h"

namespace zslsim
{

/// Device paths the library reads the motion-sensor vendor names from (relative to the device root).
extern const char GyroNameDevicePath[];
extern const char OisMainNameDevicePath[];
extern const char OisTeleNameDevicePath[];

/// The device directory the library writes its debug dumps into (a phone has it; the tree makes it).
extern const char CameraDataDevicePath[];

/// Empty when `directory` may hold a run's device tree: it does not exist and can be made, or it is an
/// empty directory that can be written; otherwise why not, in the system's words where it gave any.
std::string WhyNotDeviceDirectory(const std::string& directory);

/// Owns the temporary device root for as long as it lives; one at a time (the root is process-wide).
/// Not thread safe.
class DeviceSetup
{
public:
    DeviceSetup() = default;
    ~DeviceSetup(); ///< restores the device root that was set before Make and removes the tree unless kept

    /// Before Make: the tree is made at `directory` (see WhyNotDeviceDirectory) instead of a temporary
    /// one, and left there. Empty: a temporary tree, removed again.
    void KeepAt(const std::string& directory) { m_keepAt = directory; }

    /// True when the tree stays after the run (KeepAt).
    bool Kept() const { return !m_keepAt.empty(); }

    /// Makes the tree under $TMPDIR (or /tmp) or at the KeepAt directory, with the camera data
    /// directory, points the host's device root at it, installs the
    /// scoring library per `scenario.scoring` ("reference", "none" or a path) at the device path of
    /// the frame-selection library, writes the sensor-name files, and sets the properties, capability
    /// answers and settings. False with a one-line `error` when any of it fails.
    bool Make(const Scenario& scenario, std::string& error);

    /// The host directory standing for the device's "/"; empty before Make.
    const std::string& Root() const { return m_root; }

    /// Host path of a device path under Root().
    std::string HostPath(const std::string& devicePath) const;

    DeviceSetup(const DeviceSetup&)            = delete;
    DeviceSetup& operator=(const DeviceSetup&) = delete;

private:
    bool MakeTree(std::string& error);
    bool MakeKeptTree(std::string& error);
    bool InstallScoring(const std::string& scoring, std::string& error) const;
    bool WriteDirectory(const std::string& devicePath, std::string& error) const;
    bool WriteFile(const std::string& devicePath, const std::string& contents, std::string& error) const;

    std::string m_root;         ///< made by Make; removed by the destructor unless kept
    std::string m_keepAt;       ///< where the kept tree goes; empty: a temporary tree
    std::string m_previousRoot; ///< the host's device root before Make
    bool        m_rootSet = false;
};

} // namespace zslsim
