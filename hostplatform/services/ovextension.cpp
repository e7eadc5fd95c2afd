// The phone maker's extension module on the host: hands out the host sensor service's operations.
#include "replay/recordhooks.h"
#include "sensor/sensorops.h"
#include "vev/ovextensionmodule.h"

namespace OvVev
{
namespace ChiFramework
{
OvExtensionModule* OvExtensionModule::GetInstance()
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        return RunRecorded([=] { return OvExtensionModule::GetInstance(); }, [=](OvExtensionModule* pModule)
                           { RecordCall(CallKind::OvExtensionInstance, {}, Out(pModule)); });
    }
    static OvExtensionModule s_module;
    return &s_module;
}

VOID OvExtensionModule::GetNcsOps(ChiNCSOps* pOps)
{
    if (host::detail::RecordingThisCall())
    {
        using namespace host::detail;
        RunRecorded([=] { OvExtensionModule::GetNcsOps(pOps); },
                    [=]() {
                        RecordCall(CallKind::OvExtensionNcsOps, {Obj(this), Val(pOps != nullptr ? 1 : 0)}, AnswerIn());
                    });
        return;
    }
    host::detail::FillSensorOps(pOps);
}
} // namespace ChiFramework
} // namespace OvVev
