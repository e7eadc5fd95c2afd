// One enabled CHI log statement: its message formatted once, then handed to both sinks as text.
#define CHX_LOG_FILE "chxlog"

#include <cstdio>
#include <new>

#include "common/chxlog.h"

ChxLogText::ChxLogText(const CHAR* pFormat, va_list args) : m_pWhole(nullptr)
{
    m_inline[0] = '\0'; // what stays when the format cannot be applied
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(m_inline, sizeof(m_inline), pFormat, args);
    if (length >= static_cast<int>(sizeof(m_inline)))
    {
        // Rare: a text too long for the inline buffer is formatted a second time, whole.
        size_t size = static_cast<size_t>(length) + 1;
        m_pWhole    = new (std::nothrow) CHAR[size];
        if (m_pWhole != nullptr)
        {
            vsnprintf(m_pWhole, size, pFormat, again);
        }
    }
    va_end(again);
}

ChxLogText::~ChxLogText()
{
    delete[] m_pWhole;
}

void ChxLogEmitLine(INT32 priority, const CHAR* pLevelTag, const CHAR* pLetter, const CHAR* pGroupTag,
                    const CHAR* pFileName, const CHAR* pFunction, INT32 line, const CHAR* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    ChxLogText text(pFormat, args);
    va_end(args);

    // The same line a single format of "<level tag> %s %s:%d %s() <message>\n" makes; liblog cuts it at
    // its own buffer's end exactly as it would cut that one.
    if (g_enableSystemLog == 1)
    {
        __android_log_print(priority, CHX_LOG_TAG, "%s %s %s:%d %s() %s\n", pLevelTag, pGroupTag, pFileName, line,
                            pFunction, text.Get());
    }
    ChiLog::LogSystem(pLevelTag, pLetter, pGroupTag, pFileName, pFunction, line, "%s", text.Get());
}
