// The reference library's weights and limits, with the tiny reader of its XML configuration.
#pragma once

namespace framesel
{

/// Weights of a candidate's cost (lower is better), the camera's optics and the limits of the motion
/// estimate. A cost adds motionWeight per milliradian of blur, up to focusWeight for focus below the
/// selection's best and up to eyeWeight for eyes less open than the selection's best. The optics turn
/// what the sensors report into image motion (see EstimateMotion): oisFocalLength, the lens's focal
/// length in the unit of the OIS samples' lens shift, turns a shift into the angle it takes back;
/// diagonalFovDeg, in degrees, says how far from the centre roll moves the image.
struct Config
{
    double motionWeight      = 1.0;     ///< <motionWeight>, per mrad of blur
    double focusWeight       = 0.3;     ///< <focusWeight>, for a focus value of 0 against the best
    double eyeWeight         = 1.0;     ///< <eyeWeight>, for closed eyes against the best
    double oisFocalLength    = 4000.0;  ///< <oisFocalLength>, in the OIS shift's unit (4 mm in µm)
    double diagonalFovDeg    = 80.0;    ///< <diagonalFovDeg>, the camera's diagonal field of view
    double missingMotionMrad = 3.0;     ///< <missingMotionMrad>, blur assumed without gyro samples
    double maxSampleGapUs    = 20000.0; ///< <maxSampleGapUs>, farthest sample that still counts
    double defaultExposureUs = 10000.0; ///< <defaultExposureUs>, exposure assumed when none is given
};

/// Reads the configuration: the file named by the environment variable FRAMESEL_CONFIG when it is
/// set, else `pXmlPath` as given. Elements that are missing, unreadable or out of range keep their
/// defaults, and so does everything when neither file opens. Never trusts the file: at most
/// MaxConfigBytes are read and only the elements above are looked at.
Config LoadConfig(const char* pXmlPath);

/// Parses `length` bytes of XML text (need not be NUL-terminated) over the defaults.
Config ParseConfig(const char* pText, unsigned long length);

static const unsigned long MaxConfigBytes = 64 * 1024;

} // namespace framesel
