// The phone maker's extension module on the host: hands out the host sensor service's operations.
#include "sensor/sensorops.h"
#include "services/servicecomponents.h"

namespace host
{
namespace services
{
VOID NcsOps(OvExtension* /*pModule*/, ChiNCSOps* pOps)
{
    host::detail::FillSensorOps(pOps);
}
} // namespace services
} // namespace host
