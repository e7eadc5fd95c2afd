// The one seam entry the metadata component calls back: a copy's last reference lets it go.
#pragma once

#include "chi/chimetadata.h"

namespace host
{
namespace seam
{
/// The platform's release of a copy made by ChiMetadata::Create (recorded as MetadataRelease).
VOID ReleaseMetadataCopy(ChiMetadata* pMetadata);
} // namespace seam
} // namespace host
