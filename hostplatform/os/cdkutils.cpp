// CdkUtils formatting over the C library.
#include "os/hostos.h"

namespace host
{
namespace os
{
int PrintFormatted(char* pDst, size_t sizeDst, const char* pFormat, const FormatArguments& arguments)
{
    return arguments.Print(pDst, sizeDst, pFormat);
}
} // namespace os
} // namespace host
