// The scanner manager's dialogs: the module list and the transformation
// settings.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

#include "core/scanner_transformation_settings.h"

class wxListBox;
class wxTextCtrl;

namespace vistaro {

// The generated layout of "manage scanner modules".
class ManageScannersDialog : public wxDialog {
public:
    ManageScannersDialog(wxWindow* parent, const wxString& title, const wxPoint& position, const wxSize& size);

protected:
    wxListBox* m_list = nullptr;
};

// Every button activates the selected module through the callback; the
// dialog stays open until its close box. Given no parent, it belongs to the
// main window (when there is one) and is centred on it.
class CMyManageScannersDialog final : public ManageScannersDialog {
public:
    CMyManageScannersDialog(wxWindow* parent, const wxString& title, const wxPoint& position, const wxSize& size);
    void SetCallback(std::function<void(const std::string&)> activate) { m_activate = std::move(activate); }
    wxListBox* List() const { return m_list; }
    void OnActivate(wxCommandEvent& event);

private:
    std::function<void(const std::string&)> m_activate;
};

// The generated layout of "transformation settings"; text fields are
// edited through the wxString members. The settings that nothing uses (the
// WR cache image, the crop margins, monitor RGB, the setup ID, auto save
// with its path and format, scan count and reset) are greyed with a
// tooltip; they still show and keep their values.
class TransformationSettingsDialog : public wxDialog {
public:
    TransformationSettingsDialog(wxWindow* parent, const wxString& title);

protected:
    TransformationSettings m_scratch; // what the validators edit
    wxString m_wrcacheimage, m_meascond, m_setupid, m_autosavepath, m_autosaveformat;
};

// Bound to one record, which changes only when the whole dialog validates.
class CMyTransSettingsDialog final : public TransformationSettingsDialog {
public:
    CMyTransSettingsDialog(TransformationSettings& record, wxWindow* parent, const wxString& title);
    bool Validate() override;

private:
    TransformationSettings& m_record;
};

} // namespace vistaro
