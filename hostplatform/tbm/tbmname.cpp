// GetTargetBufferManagerName on the host: the name the test or tool gave the HostTbm.
#include "chi/chitbmname.h"

#include "control/hosttbm.h"

const CHAR* GetTargetBufferManagerName(const CHITargetBufferManager* pTBM)
{
    const host::HostTbm* pHostTbm = dynamic_cast<const host::HostTbm*>(pTBM);
    return (pHostTbm == nullptr) ? "" : pHostTbm->Name().c_str();
}
