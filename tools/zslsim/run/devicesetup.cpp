// The device a run plays on: temporary device tree, properties, capability answers and settings.
#include "run/devicesetup.h"

#include <stdlib.h>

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

DeviceSetup::~DeviceSetup()
{
    if (m_rootSet)
    {
        host::SetDeviceRoot(m_previousRoot);
    }
    if (!m_root.empty())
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
    if (!MakeTree(error) || !InstallScoring(scenario.scoring, error) ||
        !WriteFile(GyroNameDevicePath, GyroVendorName, error) ||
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
