// road_benchmarks: the client roads through libtbmholder.so beside their replay floors, or with
// --instructions the default capture's selections for callgrind to count.
#include <benchmark/benchmark.h>

#include <cstring>

#include "roads/instructions.h"

int main(int argc, char** argv)
{
    for (int index = 1; index < argc; index++)
    {
        if (std::strcmp(argv[index], "--instructions") == 0)
        {
            return roads::CountInstructions(argc, argv);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
