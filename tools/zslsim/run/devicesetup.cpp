// The device a run plays on: temporary device tree, properties, capability answers and settings.
#include "run/devicesetup.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>

#include "algo/zslframeselect.h"
#include "hostplatform/control/hostproperties.h"
#include "hostplatform/control/hostservices.h"
#include "run/simulator.h"

namespace zslsim
{

const char GyroNameDevicePath[]    = "sys/devices/platform/orvek_sensor/acc_info";
const char OisMainNameDevicePath[] = "sys/devices/platform/soc/ois-main/ois/ois_vendor";
const char OisTeleNameDevicePath[] = "sys/devices/platform/soc/ois-tele/ois/ois_vendor";
const char CameraDataDevicePath[]  = "/data/vendor/camera";

namespace
{
/// Vendor names as the sensor drivers print them: one line each.
const char GyroVendorName[]    = "zslsim-gyro\n";
const char OisMainVendorName[] = "zslsim-ois-main\n";
const char OisTeleVendorName[] = "zslsim-ois-tele\n";

/// The scenario's answer for a camera listed in "hdrFeatureMode".
const UINT32 HdrFeatureModeOn = 1;

std::string TempDirectory()
{
    std::error_code       error;
    std::filesystem::path path = std::filesystem::temp_directory_path(error);
    return (error || path.empty()) ? std::string("/tmp") : path.string();
}

/// True when `directory` holds no entry; false with the system's reason when it cannot be read.
bool IsEmptyDirectory(const std::string& directory, std::string& why)
{
    std::error_code                     error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error)
    {
        why = error.message();
        return false;
    }
    if (entries != std::filesystem::directory_iterator())
    {
        why = "not empty: the device tree needs a directory of its own";
        return false;
    }
    return true;
}

void ApplyServices(const Scenario& scenario)
{
    for (const auto& property : scenario.properties)
    {
        host::SetProperty(property.first, property.second);
    }
    host::SetSceneMode(scenario.sceneMode);
    host::SetLogicalCameraId(scenario.logicalCameraId);
    host::SetDeviceType(scenario.logicalCameraId, scenario.deviceType);
    host::SetFrontCamera(scenario.front);
    host::SetAnchorSelectionAlgorithmType(scenario.anchorSelectionAlgorithmType);
    for (uint32_t cameraId : scenario.hdrFeatureModeCameras)
    {
        host::SetCameraHdrFeatureMode(cameraId, HdrFeatureModeOn);
    }
}
} // namespace

std::string WhyNotDeviceDirectory(const std::string& directory)
{
    struct stat info = {};
    if (directory.empty())
    {
        return "no directory named";
    }
    if (stat(directory.c_str(), &info) != 0)
    {
        if (errno != ENOENT)
        {
            return std::strerror(errno);
        }
        // Made and taken away again: the system says whether it can be made at all.
        if (mkdir(directory.c_str(), 0777) != 0)
        {
            return std::strerror(errno);
        }
        rmdir(directory.c_str());
        return "";
    }
    if (!S_ISDIR(info.st_mode))
    {
        return "not a directory";
    }
    std::string why;
    if (!IsEmptyDirectory(directory, why))
    {
        return why;
    }
    return access(directory.c_str(), W_OK | X_OK) == 0 ? "" : std::strerror(errno);
}

DeviceSetup::~DeviceSetup()
{
    if (m_rootSet)
    {
        host::SetDeviceRoot(m_previousRoot);
    }
    if (!m_root.empty() && !Kept())
    {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
}

std::string DeviceSetup::HostPath(const std::string& devicePath) const
{
    return m_root + ((devicePath.empty() || devicePath[0] != '/') ? "/" : "") + devicePath;
}

bool DeviceSetup::Make(const Scenario& scenario, std::string& error)
{
    if (!m_root.empty())
    {
        error = "the device tree is already made";
        return false;
    }
    if (!(Kept() ? MakeKeptTree(error) : MakeTree(error)) || !WriteDirectory(CameraDataDevicePath, error) ||
        !InstallScoring(scenario.scoring, error) || !WriteFile(GyroNameDevicePath, GyroVendorName, error) ||
        !WriteFile(OisMainNameDevicePath, OisMainVendorName, error) ||
        !WriteFile(OisTeleNameDevicePath, OisTeleVendorName, error))
    {
        return false;
    }
    ApplyServices(scenario);
    return true;
}

bool DeviceSetup::MakeTree(std::string& error)
{
    std::string pattern = TempDirectory() + "/zslsim-device-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
    {
        error = "cannot make a temporary device tree under " + TempDirectory();
        return false;
    }
    m_root         = pattern;
    m_previousRoot = host::DeviceRoot();
    m_rootSet      = true;
    host::SetDeviceRoot(m_root);
    return true;
}

bool DeviceSetup::MakeKeptTree(std::string& error)
{
    std::string     why = WhyNotDeviceDirectory(m_keepAt);
    std::error_code ec;
    if (why.empty() && !std::filesystem::is_directory(m_keepAt, ec))
    {
        why = (mkdir(m_keepAt.c_str(), 0777) == 0) ? "" : std::strerror(errno);
    }
    if (!why.empty())
    {
        error = "the device tree cannot be made at " + m_keepAt + ": " + why;
        return false;
    }
    // The library resolves device paths against the root from wherever the process runs.
    std::filesystem::path absolute = std::filesystem::absolute(m_keepAt, ec);
    m_root                         = ec ? m_keepAt : absolute.lexically_normal().string();
    while (m_root.size() > 1 && m_root.back() == '/')
    {
        m_root.pop_back();
    }
    m_previousRoot = host::DeviceRoot();
    m_rootSet      = true;
    host::SetDeviceRoot(m_root);
    return true;
}

bool DeviceSetup::WriteDirectory(const std::string& devicePath, std::string& error) const
{
    std::error_code ec;
    std::filesystem::create_directories(HostPath(devicePath), ec);
    if (ec)
    {
        error = "cannot make the device directory " + devicePath + ": " + ec.message();
        return false;
    }
    return true;
}

bool DeviceSetup::InstallScoring(const std::string& scoring, std::string& error) const
{
    if (scoring == "none")
    {
        return true;
    }
    std::string library = scoring;
    if (scoring == "reference")
    {
        library = ReferenceScoringLibrary();
        if (library.empty())
        {
            error = "scoring \"reference\": the reference scoring library libframeSelectGyroOIS.so was not found "
                    "(build the frameselect target)";
            return false;
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(library, ec) || ec)
    {
        error = "scoring \"" + scoring + "\": not a regular file";
        return false;
    }
    std::filesystem::path target = HostPath(ZSLFrameSelectLibraryPath);
    std::filesystem::create_directories(target.parent_path(), ec);
    if (!ec)
    {
        std::filesystem::copy_file(library, target, std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (ec)
    {
        error = "scoring \"" + scoring + "\": cannot install it in the device tree: " + ec.message();
        return false;
    }
    return true;
}

bool DeviceSetup::WriteFile(const std::string& devicePath, const std::string& contents, std::string& error) const
{
    std::filesystem::path path = HostPath(devicePath);
    std::error_code       ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream file(path, std::ios::binary);
    file << contents;
    file.close();
    if (ec || !file)
    {
        error = "cannot write the device file " + devicePath;
        return false;
    }
    return true;
}

} // namespace zslsim
