// The host's feature request objects: the use-case lookup and its "[F2Req  ]" log lines.
#include <android/log.h>

#include <cstdarg>
#include <cstdio>

#include "chi/chilog.h"
#include "control/hostrequest.h"

namespace
{
// Answers the lookup of a use-case request object and logs its outcome: an error line when there
// is none, an info line with the frame number otherwise. LogF2Req filters by level and group,
// formats the text once and sends it on to the logs.
const CHAR kF2ReqGroupTag[] = "[F2Req  ]";
const CHAR kSourceName[]    = "chifeature2requestobject";

/// One line of the F2Req group at `level`, tested against its mask bit as every CHI statement is.
__attribute__((format(printf, 6, 7))) VOID LogF2Req(UINT32 level, INT priority, const CHAR* pLevelTag,
                                                    const CHAR* pLetter, INT32 line, const CHAR* pFormat, ...)
{
    // The level selects a mask word and the group a bit in it; a clear bit returns before any
    // formatting is done.
    if ((g_enableChxLogs[level] & (1u << ChxLogGroupF2Req)) == 0)
    {
        return;
    }
    CHAR    message[256];
    va_list args;
    va_start(args, pFormat);
    // Cuts the text to 255 characters plus the terminator.
    vsnprintf(message, sizeof(message), pFormat, args);
    va_end(args);
    const CHAR* pFunction = "GetUsecaseRequestObject";
    if (g_enableSystemLog == 1)
    {
        __android_log_print(priority, "ChiX", "%s %s %s:%d %s() %s\n", pLevelTag, kF2ReqGroupTag, kSourceName, line,
                            pFunction, message);
    }
    // Called whether or not the system log was written. Passing the text through "%s" keeps a
    // percent sign in it from being read as a format.
    ChiLog::LogSystem(pLevelTag, pLetter, kF2ReqGroupTag, kSourceName, pFunction, line, "%s", message);
}
} // namespace

namespace host
{
UINT32 HostUsecaseRequest::AppFrameNumber(const HostUsecaseRequest* pRequest)
{
    return pRequest->m_appFrameNumber;
}

ChiFeature2UsecaseRequestObject* HostRequestObject::UsecaseLookup(const HostRequestObject* pRequest)
{
    // Counted before the null check, so failed lookups are included.
    pRequest->m_lookups.fetch_add(1);
    ChiFeature2UsecaseRequestObject* pUsecase = pRequest->m_pUsecaseRequestObj;
    if (pUsecase == nullptr)
    {
        LogF2Req(ChxLogLevelError, ANDROID_LOG_ERROR, "[ERROR]", "E", __LINE__, "m_pUsecaseRequestObj is nullptr!");
        return nullptr;
    }
    LogF2Req(ChxLogLevelInfo, ANDROID_LOG_INFO, "[ INFO]", "I", __LINE__,
             "m_pUsecaseRequestObj is not nullptr, frameNum=%u!", pUsecase->GetAppFrameNumber());
    return pUsecase;
}
} // namespace host
