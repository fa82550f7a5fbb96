/*
 * Holds the process's single colorimetry object pointer, which SetColorimetry installs and
 * GetColorimetry returns.
 */
#include "core/colorimetry.h"

namespace vistaro {

namespace {
IColorimetry* g_installed = nullptr;
} // namespace

IColorimetry* GetColorimetry()
{
    return g_installed;
}

void SetColorimetry(IColorimetry* colorimetry)
{
    g_installed = colorimetry;
}

} // namespace vistaro
