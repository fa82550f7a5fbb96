// Finding a dialog's field as an operator does: by the label beside it.
#pragma once

#include <wx/stattext.h>
#include <wx/window.h>

#include <iterator>

namespace vistaro_test {

// The control made right after the label `label` (its grid cell), searched
// below `root`; null when there is none.
inline wxWindow* ControlAfterLabel(wxWindow* root, const wxString& label)
{
    const wxWindowList& children = root->GetChildren();
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (auto* text = dynamic_cast<wxStaticText*>(*it);
            text && text->GetLabel() == label && std::next(it) != children.end())
            return *std::next(it);
        if (wxWindow* found = ControlAfterLabel(*it, label))
            return found;
    }
    return nullptr;
}

} // namespace vistaro_test
