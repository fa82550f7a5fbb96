// The colour-calibration dialog: the operator names the measurement
// condition and the source of the chart's reference data; a worker thread
// runs the calibration while the dialog shows its status.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "core/colour_calibration.h"

class wxButton;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

namespace vistaro {

// Opens the dialog for a multichannel image, with the main window as
// parent; any other image gets the box "Please run this function on a
// multi-channel image.".
void CreateColorCalibrationFromImage(unsigned imageHandle);

// The controls and their value members (bound by validators).
class CColorCalibrationGUI : public wxDialog {
public:
    CColorCalibrationGUI(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size,
                         const wxString& downloadHost);
    ~CColorCalibrationGUI() override;

    // The controls the behaviour and the tests reach.
    wxTextCtrl* m_conditionIdText = nullptr;
    wxTextCtrl* m_localFolderText = nullptr;
    wxTextCtrl* m_referenceFileText = nullptr;
    wxButton* m_browseFolderButton = nullptr;
    wxButton* m_browseFileButton = nullptr;
    wxButton* m_runButton = nullptr;
    wxButton* m_closeButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    wxGauge* m_progressGauge = nullptr;
    wxStaticText* m_statusLabel = nullptr;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnBrowseFolder(wxCommandEvent& event) { event.Skip(); }
    virtual void OnBrowseFile(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRun(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCloseButton(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }

    wxString m_conditionId;
    bool m_overwrite = false;
    bool m_automatic = false;
    bool m_manual = false;
    bool m_download = false;
    bool m_useLocalFolder = false;
    wxString m_localFolder;
    wxString m_referenceFile;
    wxString m_remarks;
};

class CCGUI final : public CColorCalibrationGUI {
public:
    // `services` empty: the library's own.
    CCGUI(unsigned imageHandle, wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size,
          const DownloadSettings& settings = {}, CalibrationServices services = {});
    // Waits for a running worker.
    ~CCGUI() override;

    // Callable from any thread.
    void SetStatus(const std::string& text);
    // One run, on the worker thread.
    void Worker();
    bool IsBusy() const { return m_busy.load(std::memory_order_acquire); }

private:
    void OnClose(wxCloseEvent& event) override;
    void OnBrowseFolder(wxCommandEvent& event) override;
    void OnBrowseFile(wxCommandEvent& event) override;
    void OnRun(wxCommandEvent& event) override;
    void OnCloseButton(wxCommandEvent& event) override;
    // Stops the run: aborts a download and skips the later steps.
    void OnCancel(wxCommandEvent& event) override;
    void OnTimer(wxTimerEvent& event);
    // Shows a status in the label, wrapped to the width of its panel (paths
    // too), the dialog growing within the screen until it shows it whole.
    void ShowStatus(const wxString& text);
    void OnStatusPanelSize(wxSizeEvent& event);

    std::string m_errorText;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_cancel{false};
    // The download's percent, -1 while the run's progress is unknown.
    std::atomic<int> m_progress{-1};
    std::mutex m_statusMutex;
    std::thread m_worker;
    std::string m_statusText;
    // The status the label shows, before wrapping, and the width it is
    // wrapped to.
    wxString m_shownStatus;
    int m_wrapWidth = 0;
    // The dialog's least size whatever the status.
    wxSize m_minimumSize;
    wxTimer m_timer;
    unsigned m_imageHandle;
    CalibrationServices m_services;
    // The values of the run, taken on the GUI thread when it starts.
    CalibrationRequest m_request;
};

} // namespace vistaro
