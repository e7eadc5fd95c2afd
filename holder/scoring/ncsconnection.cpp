// ChiTBMHolder's connection to the sensor service: one registration per frame and sensor.
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "tbmholder/chitbmholder.h"
#include "vev/ovextensionmodule.h"

INT ChiTBMHolder::NcsInit(ChiNCSOps& ops, ChiDataSourceHandle& source) const
{
    OvVev::ChiFramework::OvExtensionModule::GetInstance()->GetNcsOps(&ops);
    if (ops.pfnRegister == nullptr)
    {
        CHX_LOG_ERROR("get ncs ops failed");
        return 1;
    }
    INT result = ops.pfnRegister(&source, m_phyCameraId);
    if (result != 0)
    {
        CHX_LOG_CONFIG("ncs service register failed");
        return result;
    }
    CHX_LOG_CONFIG("[NCS: Initialz success]");
    return 0;
}

INT ChiTBMHolder::NcsUnInit(ChiNCSOps& ops, ChiDataSourceHandle& source) const
{
    // A table without an unregister operation cannot close the connection; calling it would crash.
    if (ops.pfnRegister == nullptr || ops.pfnUnregister == nullptr || source.pConnection == nullptr)
    {
        CHX_LOG_CONFIG("ncs has not been inited");
        return 1;
    }
    INT result = ops.pfnUnregister(source.pConnection);
    if (result != 0)
    {
        CHX_LOG_CONFIG("ncs service unregister failed");
        return result;
    }
    CHX_LOG_CONFIG("[NCS: unregister success]");
    return 0;
}
