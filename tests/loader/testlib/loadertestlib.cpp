// Entry points the loader and holder tests resolve by name.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
void* g_lastDeinitHandle = nullptr;
int   g_deinitCalls      = 0;
} // namespace

TEST_EXPORT int LoaderTestAnswer()
{
    return 42;
}

/// Succeeds unless the instance is the value 0xBAD, so tests can drive the failure path.
TEST_EXPORT int FindsharpframeDeinit(void** ppHandle)
{
    g_deinitCalls++;
    g_lastDeinitHandle = (ppHandle != nullptr) ? *ppHandle : nullptr;
    return (g_lastDeinitHandle == reinterpret_cast<void*>(0xBAD)) ? 0 : 1;
}

TEST_EXPORT void* LoaderTestLastDeinitHandle()
{
    return g_lastDeinitHandle;
}

TEST_EXPORT int LoaderTestDeinitCalls()
{
    return g_deinitCalls;
}
