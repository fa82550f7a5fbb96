// The texts of the colorimetry window's value fields, for tests.
#pragma once

#include <wx/stattext.h>

#include <string>
#include <vector>

#include "gui/colorimetry_dialog.h"

namespace vistaro_test {

// x, y, Y (xyY); X, Y, Z; R, G, B; L*, a*, b*; the reference's L*, a*, b*;
// delta E.
inline std::vector<std::string> ColorimetryFields(const vistaro::CColorimetryDialog& w)
{
    std::vector<std::string> texts;
    for (const wxStaticText* field : {w.m_x, w.m_y, w.m_xyY, w.m_X, w.m_Y, w.m_Z, w.m_R, w.m_G, w.m_B, w.m_L, w.m_a,
                                      w.m_b, w.m_referenceL, w.m_referenceA, w.m_referenceB, w.m_deltaE})
        texts.push_back(field->GetLabel().utf8_string());
    return texts;
}

} // namespace vistaro_test
