// The shared object exports exactly its interface: the holder classes and the plain TBMHolder
// functions, unmangled; internal helpers stay hidden.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace
{

/// Demangled names of the defined dynamic symbols of the library.
std::set<std::string> DynamicSymbols(bool demangle)
{
    // A set folds duplicates, so count() answers 0 or 1. It is returned empty when the pipe can't
    // be opened, and it also stays empty when nm prints nothing, for example because the library
    // is missing.
    std::set<std::string> symbols;
    // -D reads the dynamic symbol table, the one the loader sees, and --defined-only drops the
    // symbols the library merely imports. The quotes keep a path with spaces in one piece, since
    // popen hands the command to a shell.
    std::string           command =
        std::string("nm -D --defined-only ") + (demangle ? "-C " : "") + "'" + TBM_HOLDER_LIBRARY + "'";
    FILE* pPipe = popen(command.c_str(), "r");
    // Null means that the pipe or the child process could not be created. A failing nm does not
    // show up here, because the shell itself still starts; it shows up as a lack of output lines.
    if (pPipe == nullptr)
    {
        return symbols;
    }
    char line[2048];
    while (fgets(line, sizeof(line), pPipe) != nullptr)
    {
        std::string text(line);
        // The expected names carry no line ending, so one left on the text would make every exact
        // comparison fail. The empty() test must come first, because back() on an empty string is
        // undefined.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        {
            text.pop_back();
        }
        // "<address> <type> <name>"
        size_t second = text.find(' ', text.find(' ') + 1);
        // In "0000000000001a20 T TBMHolder_Register" the spaces are at 16 and 18, so the name
        // starts at 19. Only the first two spaces separate columns: a demangled name such as
        // "ChiTBMHolder::Create(unsigned int)" has spaces of its own and must stay whole. A line
        // with fewer than two spaces gives npos and is skipped.
        if (second != std::string::npos)
        {
            symbols.insert(text.substr(second + 1));
        }
    }
    pclose(pPipe);
    return symbols;
}

// Both views of the symbol table are read once and then only looked at by the tests. The demangled
// set shows classes and signatures; the raw set shows the linkage names, which are what dlsym
// would be asked for.
class ExportedSymbolsTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, not before each test, so nm is started just
    // twice. It has no fixture object, which is why the two sets are static.
    static void SetUpTestSuite()
    {
        s_demangled = DynamicSymbols(true);
        s_raw       = DynamicSymbols(false);
    }

    static std::set<std::string> s_demangled;
    static std::set<std::string> s_raw;
};

// Static data members that are not inline need exactly one definition outside the class; without
// these two lines the test would not link.
std::set<std::string> ExportedSymbolsTest::s_demangled;
std::set<std::string> ExportedSymbolsTest::s_raw;

TEST_F(ExportedSymbolsTest, HolderClassesAreExported)
{
    // Stops at the real cause. With an empty set the loop below would instead report every
    // expected name as missing.
    ASSERT_FALSE(s_demangled.empty()) << "nm could not read " << TBM_HOLDER_LIBRARY;
    // Each entry must equal the demangler's text character by character: typedefs resolved,
    // default template arguments written out, a space between closing angle brackets, no return
    // type, and a trailing const where the method has one. Static data members appear without
    // parentheses. Neighbouring literals without a comma between them form one name, so a comma
    // lost between two entries would merge them.
    const char* const kExpected[] = {
        "ChiTBMHolderManager::GetInstance()",
        "ChiTBMHolderManager::Register(int)",
        "ChiTBMHolderManager::Unregister(ChiTBMHolder*)",
        "ChiTBMHolderManager::OnTargetBufferManagerCreated(CHITargetBufferManager*, unsigned int, "
        "ChiFeature2Base::ChiFeaturePortData*, int, unsigned char, unsigned char)",
        "ChiTBMHolderManager::OnTargetBufferManagerCreatedForHDR(CHITargetBufferManager*, unsigned int, "
        "ChiFeature2Base::ChiFeaturePortData*)",
        "ChiTBMHolderManager::OnTargetBufferManagerDestroy(CHITargetBufferManager*, unsigned int, "
        "ChiFeature2Base::ChiFeaturePortData*, int)",
        "ChiTBMHolderManager::UpdateMemoryStat(unsigned int, unsigned int, int)",
        "ChiTBMHolderManager::QueryMemoryStat(ChiTBMHolderManager::MemoryStat&)",
        "ChiTBMHolderManager::sTBMHodlerManager",
        "ChiTBMHolderManager::sLock",
        "ChiTBMHolder::Create(unsigned int)",
        "ChiTBMHolder::Destroy(int)",
        "ChiTBMHolder::SetDestroyFlag(CHITargetBufferManager*)",
        "ChiTBMHolder::~ChiTBMHolder()",
        "ChiTBMHolder::GetVxCameraBuffer(void*)",
        "ChiTBMHolder::ReleaseVxCameraBuffer(std::shared_ptr<VxCamera::ICameraBuffer> const&)",
        "ChiTBMHolder::GetVevFrameMetadata(unsigned int, unsigned int, int&, int&, "
        "std::shared_ptr<VxCamera::VevFrameMetadata>&)",
        "ChiTBMHolder::BestShot(FrameSelectRequestInfo&, FrameSelectFrameParameter&, ChiVEVCaptureDataInfo const*, "
        "unsigned long)",
        "ChiTBMHolder::GetAFStatus()",
        "ChiTBMHolder::CalAFStatusFrameNum(int, unsigned char&)",
        "ChiTBMHolder::CalcZSLOffSets(void*)",
        "ChiTBMHolder::GetFrameJitterData(int, int, unsigned long, std::multimap<float, FrameJitterData, "
        "std::less<float>, std::allocator<std::pair<float const, FrameJitterData> > >&)",
        "ChiTBMHolder::CalcJitterData(unsigned long, FrameJitterData&, void*, void*, int, unsigned int)",
        "ChiTBMHolder::GetImageInfo(void*, void*, ZSLImageInfo&, unsigned long, int, unsigned int)",
        "ChiTBMHolder::GetGyroInfo(ChiMetadata*, ZSLGyroInfo&)",
        "ChiTBMHolder::GetOisInfo(ChiMetadata*, ZSLOisInfo&)",
        "ZSLSelectDebug::GetInstance()",
        "ZSLSelectDebug::SetSelectedOffsets(unsigned int, std::vector<int, std::allocator<int> >)",
        "ZSLSelectDebug::GetSelectedOffsets(unsigned int)",
        "ZSLSelectDebug::RegisterIgnoredOffset(unsigned int, ZSLSelectDebug::IgnoredOffset&)",
        "ZSLSelectDebug::CollectData(ChiMetadata*, ZSLSelectDebug::DataSet&, unsigned char)",
        "ZSLSelectDebug::Process(ChiFeature2RequestObject*, ChiMetadata*, unsigned int, unsigned char)",
        "ZSLSelectDebug::PublicDebugMetadata(ChiMetadata*, ZSLSelectDebug::DataSet&)",
        "ZSLSelectDebug::~ZSLSelectDebug()",
        "ChiTBMHolder::GetAllSequenceId(SearchOption)",
        "ChiTBMHolder::GetTBMQueueSize()",
        "ChiTBMHolder::GetTargetBuffers(unsigned int, unsigned int, void**, int, CHITargetBufferManager*, void*, int)",
        "ChiTBMHolder::GetMetadataTargetBuffers(unsigned int, unsigned int, void**, int, void*, int)",
        "ChiTBMHolder::GetTargetBuffersFromTBM(void**, std::vector<unsigned int, std::allocator<unsigned int> >, int&, "
        "unsigned int, TargetBufferRequestInfo*)",
        "ChiTBMHolder::ReleaseTargetBuffer(void*)",
        "ChiTBMHolder::ReleaseMetadataTargetBuffer(void*)",
        "ChiTBMHolder::GetStreamBuffer(void*, unsigned long, ChiStreamBuffer*) const",
        "ChiTBMHolder::GetVxStreamBuffer(void*, ChiStream*, ChiStreamBuffer*)",
        "ChiTBMHolder::GetChiMetadata(unsigned int, ChiMetadata**)",
        "ChiTBMHolder::ReleaseChiMetadata(unsigned int)",
        "ChiTBMHolder::SetTagValue(std::shared_ptr<ChiMetadata>, unsigned int, void const*, unsigned int, "
        "unsigned int)",
        "ChiTBMHolder::FindChiBufferHandle(void*, unsigned int&, void*&)",
        "ChiTBMHolder::FindChiBufferFromImageTBM(CHITargetBufferManager*, ChiStream*, void*, unsigned int, void*&)",
        "ChiTBMHolder::FindBySensorTimestamp(unsigned long, unsigned int, void**, unsigned int*, unsigned int, "
        "TargetBufferRequestInfo*)",
    };
    for (const char* pName : kExpected)
    {
        // The destructor can appear in the table under several linkage names that demangle to the
        // same text; the set folds them, so 1 is right for it too. EXPECT lets the loop go on and
        // report all the missing names in one run.
        EXPECT_EQ(s_demangled.count(pName), 1u) << pName;
    }
}

TEST_F(ExportedSymbolsTest, PlainFunctionsAreUnmangled)
{
    // These are compared with the raw names. Without C linkage TBMHolder_Register would be listed
    // as _Z18TBMHolder_Register followed by its parameter codes, and the plain name would not be
    // found.
    const char* const kExpected[] = {
        // Extended as the exported functions arrive.
        "TBMHolder_Register",
        "TBMHolder_Unregister",
        "TBMHolder_GetAllSequenceId",
        "TBMHolder_GetTargetBuffers",
        "TBMHolder_FindAndGetTargetBuffers",
        "TBMHolder_ReleaseTargetBuffer",
        "TBMHolder_QueryMemoryInfo",
        "TBMHolder_GetTBMQueueSize",
        "TBMHolderGetVxCameraFrameEx1",
        "TBMHolderGetVxCameraFrameDual",
        "TBMHolderGetVxCameraFrameDo",
        "TBMHolderReleaseVxCameraFrame",
        "TBMHolder_GetAFStatus",
        "TBMHolder_SelectBuffer",
        "TBMHolder_ReleaseSelectedZslFrame",
    };
    for (const char* pName : kExpected)
    {
        EXPECT_EQ(s_raw.count(pName), 1u) << pName << " must be exported under its plain name";
    }
    for (const std::string& name : s_raw)
    {
        // rfind with position 0 can match only at the start, so this is a prefix test that doesn't
        // scan the rest of the name. The same idiom is used in the tests below.
        if (name.rfind("TBMHolder", 0) == 0)
        {
            EXPECT_EQ(name.find("_Z"), std::string::npos) << name;
        }
    }
}

TEST_F(ExportedSymbolsTest, InternalsStayHidden)
{
    // Members, vtables and type information of internal classes; a standard-library template that
    // merely names one of them in its arguments is the standard library's own symbol.
    const char* const kInternal[] = {"vx::LibWrapper", "CdkResultName", "ScopedMutex", "VxCamera::FrameImpl",
                                     "TimestampSearch"};
    // These are the prefixes the demangler puts before a class's vtable and type information; the
    // empty one stands for the members and functions themselves. Four forms times five internal
    // names gives 20 prefixes tried per symbol.
    const char* const kForms[]    = {"", "vtable for ", "typeinfo for ", "typeinfo name for "};
    for (const std::string& name : s_demangled)
    {
        for (const char* pInternal : kInternal)
        {
            for (const char* pForm : kForms)
            {
                // Compares from the start of the name only. "vtable for vx::LibWrapper" fails the
                // test, while a symbol that begins with "std::" and has vx::LibWrapper among its
                // template arguments passes.
                EXPECT_NE(name.rfind(std::string(pForm) + pInternal, 0), 0u) << name;
            }
        }
    }
}

TEST_F(ExportedSymbolsTest, NothingButTheInterfaceIsExported)
{
    // The export list holds the table to the interface: a standard-library instantiation the compiler
    // happened to emit (std::vector<...>::_M_realloc_insert, a shared pointer's control block) would
    // otherwise be exported too, and differ from one compiler or build to the next.
    ASSERT_FALSE(s_demangled.empty()) << "nm could not read " << TBM_HOLDER_LIBRARY;
    // A class that joins the interface has to be added here as well as to the expected names
    // above, otherwise its members are reported as strays.
    const char* const kClasses[] = {"ChiTBMHolder", "ChiTBMHolderManager", "ZSLSelectDebug"};
    const char* const kForms[]   = {"vtable for ", "typeinfo for ", "typeinfo name for "};
    for (const std::string& name : s_demangled)
    {
        // A symbol belongs to the interface if it starts with TBMHolder, is a member of one of the
        // classes, or is the vtable or type information of one of them. One hit is enough, so the
        // loops only ever turn the flag from false to true.
        bool interface = name.rfind("TBMHolder", 0) == 0;
        for (const char* pClass : kClasses)
        {
            // The "::" ends the class name. Without it the prefix "ChiTBMHolder" would also accept
            // any other class whose name merely begins that way; with it, ChiTBMHolderManager
            // needs its own entry.
            interface = interface || name.rfind(std::string(pClass) + "::", 0) == 0;
            for (const char* pForm : kForms)
            {
                // Equality instead of a prefix, as nothing follows the class name in these
                // symbols. Type information of a nested type, such as "typeinfo for
                // ChiTBMHolder::" plus a name, is therefore not accepted.
                interface = interface || name == std::string(pForm) + pClass;
            }
        }
        EXPECT_TRUE(interface) << name << " is exported but is not part of the interface";
    }
}

} // namespace
