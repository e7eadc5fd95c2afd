// The phone maker's extension module on the host: hands out the host sensor service's operations.
#include "sensor/sensorops.h"
#include "vev/ovextensionmodule.h"

namespace OvVev
{
namespace ChiFramework
{
OvExtensionModule* OvExtensionModule::GetInstance()
{
    static OvExtensionModule s_module;
    return &s_module;
}

VOID OvExtensionModule::GetNcsOps(ChiNCSOps* pOps)
{
    host::detail::FillSensorOps(pOps);
}
} // namespace ChiFramework
} // namespace OvVev
