// The program's progress box (the "Please wait" box of a job, the scan's
// progress box) as the tests find it on the screen.
#pragma once

#include <wx/progdlg.h>
#include <wx/toplevel.h>

namespace vistaro_test {

// The progress box shown, or null.
inline wxGenericProgressDialog* ShownProgressBox()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* box = dynamic_cast<wxGenericProgressDialog*>(window);
            box && box->IsShown() && !box->IsBeingDeleted())
            return box;
    return nullptr;
}

} // namespace vistaro_test
