// Region measurement with a label image and CGATS files as tables: a tool
// that no command reaches.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "core/cgats_file.h"

class IImageManager;
class wxChoice;
class wxGrid;

namespace vistaro {

class IMeasurement {
public:
    virtual void MeasureRegions() = 0;
    virtual void Reserved() = 0;
    virtual void OpenCGATSFile() = 0;

protected:
    ~IMeasurement() = default;
};

class CMeasurement final : public IMeasurement {
public:
    // "No images are loaded." without images; else the dialog over the main
    // window and, on OK, the table window "measurement result".
    void MeasureRegions() override;
    void Reserved() override {}
    // A file chooser, then the file's data table in a window titled with
    // its path.
    void OpenCGATSFile() override;
};

// The program's one measurement object.
IMeasurement& GetMeasurement();

// The generated layout of the region dialog.
class MeasureRegionsDialog : public wxDialog {
public:
    MeasureRegionsDialog(wxWindow* parent, const wxString& title, const wxPoint& position = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);

protected:
    virtual void OnChoice(wxCommandEvent& event) { event.Skip(); }

    wxChoice* m_multichannelChoice = nullptr;
    wxChoice* m_labelChoice = nullptr;
};

class MyMeasureRegionsDialog final : public MeasureRegionsDialog {
public:
    // Both choices list the store's images (handles as client data), the
    // first selected.
    MyMeasureRegionsDialog(wxWindow* parent, const wxString& title, IImageManager& store);

    // True for an 8-bit RGB label image and a multichannel image of the
    // same size; otherwise a message box and false.
    bool Validate() override;

    unsigned LabelImage() const { return m_labelImage; }
    unsigned DataImage() const { return m_dataImage; }
    wxChoice* MultichannelChoice() const { return m_multichannelChoice; }
    wxChoice* LabelChoice() const { return m_labelChoice; }

private:
    IImageManager& m_store;
    unsigned m_labelImage = 0;
    unsigned m_dataImage = 0;
};

// Sizes the grid to the table and fills labels and cells; every column in
// the float format of width 6 and precision 4.
void FillGrid(wxGrid& grid, const TextTable& table);
// The same for a CGATS table, which the grid then holds and reads its
// labels and cells from: nothing is copied.
void FillGrid(wxGrid& grid, CGATSTable table);

// The region measurement of the chosen pair as its result table.
TextTable MeasureRegionPair(unsigned labelImage, unsigned dataImage);

} // namespace vistaro
