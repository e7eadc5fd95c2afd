// The phone's VEDA debug-data service: receives formatted debug records of a selection.
#pragma once

namespace Vev
{
namespace Adapter
{
namespace VEDA
{
/// The service object. Thread safe; nothing it keeps is read back by the library, so a record is
/// sent and forgotten.
class VEDAPlatformImpl
{
public:
    /// The service; never null.
    static VEDAPlatformImpl* GetInstance();

    /// Sends one record: `pTag` names the kind of data ("VEDA_DATA"), `pSourceFile`, `pFunction` and
    /// `line` say where it was made, and the text is `pFormat` filled with the arguments as printf
    /// fills it. Null texts are accepted (a null format sends an empty text).
    void AddDataInfo(const char* pTag, const char* pSourceFile, const char* pFunction, int line, const char* pFormat,
                     ...) __attribute__((format(printf, 6, 7)));

private:
    VEDAPlatformImpl()                                   = default;
    VEDAPlatformImpl(const VEDAPlatformImpl&)            = delete;
    VEDAPlatformImpl& operator=(const VEDAPlatformImpl&) = delete;
};
} // namespace VEDA
} // namespace Adapter
} // namespace Vev
