// The CHI stack of the null port: no buffer, no metadata, no lock, no log; every call fails.
#include "chi/cdkutils.h"
#include "chi/chibuffermanager.h"
#include "chi/chilog.h"
#include "chi/chimetadata.h"
#include "chi/chimutex.h"
#include "chi/chitargetbuffermanager.h"
#include "chi/chitbmname.h"
#include "chi/extensionmodule.h"

// Gives the CHI entry points bodies that work without a camera stack: creators and getters of
// locks, buffers and metadata answer null, the tag setters answer CDKResultEFailed, and logging
// does nothing. No call leaves state behind for another, so their order does not matter. The
// extension module and its camera table are the exceptions: they are real static objects that a
// caller can use without a null test.
UINT32 g_enableChxLogs[ChxLogLevelCount] = {};
UINT32 g_enableSystemLog                 = 0;

VOID ChiLog::LogSystem(const CHAR*, const CHAR*, const CHAR*, const CHAR*, const CHAR*, INT32, const CHAR*, ...) {}

// Writes only the terminator, so a caller that ignores the -1 reads an empty string instead of
// uninitialised bytes. A null or zero-sized destination is left alone.
INT CdkUtils::SNPrintF(CHAR* pDst, SIZE_T sizeDst, const CHAR*, ...)
{
    if (pDst != nullptr && sizeDst > 0)
    {
        pDst[0] = '\0';
    }
    return -1;
}

// Lock, Unlock and Destroy can stay empty because no mutex object ever comes out of here.
Mutex* Mutex::Create(const CHAR*)
{
    return nullptr;
}

VOID Mutex::Lock() {}

VOID Mutex::Unlock() {}

VOID Mutex::Destroy() {}

VOID* CHIBufferManager::GetCPUAddress(const ChiBufferInfo*, SIZE_T)
{
    return nullptr;
}

VOID CHIBufferManager::PutCPUAddress(const ChiBufferInfo*, SIZE_T, VOID*) {}

buffer_handle_t* CHIBufferManager::GetGrallocHandle(const ChiBufferInfo*)
{
    return nullptr;
}

INT CHIBufferManager::GetFileDescriptor(const ChiBufferInfo*)
{
    return -1;
}

CHITargetBufferManager* CHITargetBufferManager::GetTargetBufferManager(CHITARGETBUFFERINFOHANDLE)
{
    return nullptr;
}

UINT32 CHITargetBufferManager::GetSequenceId(CHITARGETBUFFERINFOHANDLE)
{
    return 0xFFFFFFFFu;
}

// An empty string instead of null, so the result can go straight into a %s format.
const CHAR* GetTargetBufferManagerName(const CHITargetBufferManager*)
{
    return "";
}

// No method here gives the object storage, so the defaulted destructor has nothing to free and
// both GetTag forms find nothing.
ChiMetadata::ChiMetadata() : m_pStorage(nullptr) {}

ChiMetadata::~ChiMetadata() = default;

VOID* ChiMetadata::GetTag(UINT32, UINT32) const
{
    return nullptr;
}

VOID* ChiMetadata::GetTag(const CHAR*, const CHAR*, UINT32) const
{
    return nullptr;
}

CDKResult ChiMetadata::SetTag(UINT32, const VOID*, UINT32, UINT32)
{
    return CDKResultEFailed;
}

CDKResult ChiMetadata::SetTag(const CHAR*, const CHAR*, const VOID*, UINT32, UINT32)
{
    return CDKResultEFailed;
}

std::shared_ptr<ChiMetadata> ChiMetadata::Create(const ChiMetadata&, bool, UINT32, bool, ChiMetadataReleaseFn)
{
    return nullptr;
}

BOOL ChxUtils::IsVendorTagPresent(const ChiMetadata*, UINT32)
{
    return 0;
}

// Clears the caller's pointer, so that code which reads it without asking IsVendorTagPresent first
// sees null and not an old value.
VOID ChxUtils::GetVendorTagValue(const ChiMetadata*, UINT32, VOID** ppValue)
{
    if (ppValue != nullptr)
    {
        *ppValue = nullptr;
    }
}

UINT32 CamX::VendorTagManager::GetVendorTag(UINT32)
{
    return 0;
}

ExtensionModule* ExtensionModule::GetInstance()
{
    static ExtensionModule module;
    return &module;
}

INT32 ExtensionModule::EnableMFNRAnchorSelectionAlgorithmType() const
{
    return 1;
}

const ExtensionCameraInfo* ExtensionModule::GetCameraInfoTable() const
{
    // Every camera without the HDR feature mode: the table's readers index it without a test.
    static const ExtensionCameraInfo table[ExtensionMaxCameras] = {};
    // Static storage keeps the table valid after the return; indexes run from 0 to
    // ExtensionMaxCameras - 1.
    return table;
}
