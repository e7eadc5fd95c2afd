// The phone maker's CHI extension module: hands out the sensor service's operations table.
#pragma once

#include "ncs/chincs.h"

namespace OvVev
{
namespace ChiFramework
{
class OvExtensionModule
{
public:
    static OvExtensionModule* GetInstance();

    /// Fills `pOps`; an operation the device lacks is left null.
    VOID GetNcsOps(ChiNCSOps* pOps);

private:
    OvExtensionModule() = default;
};
} // namespace ChiFramework
} // namespace OvVev
