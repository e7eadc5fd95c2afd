// Where the reference frame-selection library of this build lives.
#include <filesystem>
#include <string>

#include "run/simulator.h"

namespace zslsim
{

namespace
{
bool IsRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && !error;
}
} // namespace

std::string ReferenceScoringLibrary()
{
    // Beside the simulator first, so that a moved build tree still finds its own library.
    std::error_code       error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
    {
        std::filesystem::path beside = self.parent_path() / ".." / "framesel" / "libframeSelectGyroOIS.so";
        if (IsRegularFile(beside))
        {
            return beside.lexically_normal().string();
        }
    }
#ifdef TBM_FRAMESEL_LIBRARY
    if (IsRegularFile(TBM_FRAMESEL_LIBRARY))
    {
        return TBM_FRAMESEL_LIBRARY;
    }
#endif
    return std::string();
}

} // namespace zslsim
