// The sRGB transfer function (IEC 61966-2-1) as Little CMS evaluates it: the
// independent value that tests of RGB results compare with.
#pragma once

#include <memory>

#include <lcms2.h>

namespace srgb_reference {

// Little CMS evaluates the curve in double precision but takes and returns
// single-precision values.
inline constexpr double LcmsEvaluationTolerance = 1e-6;

// The encoded value of a linear one, unclamped on both sides: the inverse of
// the tone curve of Little CMS's built-in sRGB profile.
inline double Encode(double linear)
{
    static const std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)> curve(
        [] {
            cmsHPROFILE profile = cmsCreate_sRGBProfile();
            const auto* decoding = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigRedTRCTag));
            cmsToneCurve* encoding = cmsReverseToneCurve(decoding);
            cmsCloseProfile(profile);
            return encoding;
        }(),
        &cmsFreeToneCurve);
    return cmsEvalToneCurveFloat(curve.get(), static_cast<cmsFloat32Number>(linear));
}

} // namespace srgb_reference
