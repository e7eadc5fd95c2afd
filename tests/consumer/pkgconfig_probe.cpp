// Built with nothing but `pkg-config --cflags --libs tbmholder`: the flags find the headers and the library.
#include <cstdio>

#include "tbmholder/tbmholderintf.h"

int main()
{
    UINT64 total = 1;
    if (TBMHolder_QueryMemoryInfo(&total) != CDKResultSuccess || TBMHolder_Register(15) != nullptr)
    {
        std::fprintf(stderr, "FAILED: the library answers a process with no camera\n");
        return 1;
    }
    std::printf("pkg-config probe: library reached, memory total %llu\n", static_cast<unsigned long long>(total));
    return 0;
}
