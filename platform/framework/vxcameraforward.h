// Forward declarations of the post-processing framework's frame and buffer types.
#pragma once

namespace vx
{
class VxaIppFrame;
} // namespace vx

namespace VxCamera
{
class Frame;
class ICameraBuffer;
struct ChiMetaInfo;
struct VevFrameMetadata;
} // namespace VxCamera
