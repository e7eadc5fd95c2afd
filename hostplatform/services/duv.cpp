// The DUV service on the host: present, and accepts every publication without keeping it.
#include "duv/duv.h"

namespace DUV
{
INT32 DUVService::PublishData(UINT32 /*key*/, const UINT16* /*pSize*/, const VOID* /*pData*/)
{
    return 0;
}

DUVService* GetDUVInstance()
{
    static DUVService s_service;
    return &s_service;
}
} // namespace DUV
