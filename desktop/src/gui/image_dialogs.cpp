#include "gui/image_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

namespace vistaro {

namespace {

constexpr int Border = 5;

wxFlexGridSizer* TwoColumnGrid()
{
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    return grid;
}

void AddLabel(wxWindow* parent, wxSizer* sizer, const wxString& text)
{
    sizer->Add(new wxStaticText(parent, wxID_ANY, text), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
}

void AddButtons(wxDialog* dialog, wxSizer* top)
{
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(dialog, wxID_OK));
    buttons->AddButton(new wxButton(dialog, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, Border);
}

} // namespace

ConvertDepthDialog::ConvertDepthDialog(wxWindow* parent, const wxString& title, const wxPoint& position,
                                       const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, position, size, wxDEFAULT_DIALOG_STYLE)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "destination depth");
    wxWindow* inBox = box->GetStaticBox();
    auto* grid = TwoColumnGrid();

    const wxString depths[] = {"8 bit/channel, unsigned", "8 bit/channel, signed", "16 bit/channel, unsigned",
                               "16 bit/channel, signed",  "32 bit/channel, unsigned", "32 bit/channel, signed",
                               "floating point"};
    m_depth = new wxChoice(inBox, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(depths), depths);
    m_depth->SetSelection(0);
    m_depth->SetMinSize(wxSize(200, -1));
    grid->Add(m_depth, 0, wxALL, Border);

    const wxString modes[] = {"replace original", "create copy"};
    m_copyMode = new wxRadioBox(inBox, wxID_ANY, "copy mode", wxDefaultPosition, wxDefaultSize, WXSIZEOF(modes), modes,
                                1, wxRA_SPECIFY_COLS);
    m_copyMode->SetSelection(1);
    grid->Add(m_copyMode, 0, wxALL, Border);

    box->Add(grid, 1, wxEXPAND | wxALL, Border);
    top->Add(box, 1, wxEXPAND | wxALL, Border);
    AddButtons(this, top);
    SetSizer(top);
    top->Fit(this);
    Centre(wxBOTH);

    Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { OnDepthChoice(event); });
}

TransformMCDialog::TransformMCDialog(wxWindow* parent, const wxString& title, const wxPoint& position,
                                     const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, position, size, wxDEFAULT_DIALOG_STYLE)
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* parameters = new wxStaticBoxSizer(wxVERTICAL, this, "parameters");
    wxWindow* inParameters = parameters->GetStaticBox();
    auto* parameterGrid = TwoColumnGrid();
    AddLabel(inParameters, parameterGrid, "measurement condition");
    m_measCondition = new wxTextCtrl(inParameters, wxID_ANY, "M2");
    parameterGrid->Add(m_measCondition, 0, wxALL, Border);
    parameters->Add(parameterGrid, 1, wxEXPAND | wxALL, Border);
    top->Add(parameters, 0, wxEXPAND | wxALL, Border);

    auto* output = new wxStaticBoxSizer(wxVERTICAL, this, "output");
    wxWindow* inOutput = output->GetStaticBox();
    auto* outputGrid = TwoColumnGrid();
    const wxString formats[] = {"no", "8bit/ch", "16bit/ch", "floating point"};
    const auto addRow = [&](const wxString& label, wxStaticText** labelControl) {
        auto* text = new wxStaticText(inOutput, wxID_ANY, label);
        outputGrid->Add(text, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
        auto* choice = new wxChoice(inOutput, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(formats), formats);
        choice->SetSelection(0);
        outputGrid->Add(choice, 0, wxALL, Border);
        if (labelControl)
            *labelControl = text;
        return choice;
    };
    m_spectral = addRow("spectral", nullptr);
    m_sRGB = addRow("sRGB", nullptr);
    m_Lab = addRow("L*a*b*", nullptr);
    m_monitorRGB = addRow("monitor RGB", &m_monitorRGBLabel);
    m_monitorRGBLabel->Hide();
    m_monitorRGB->Hide();
    output->Add(outputGrid, 1, wxEXPAND | wxALL, Border);
    top->Add(output, 1, wxEXPAND | wxALL, Border);

    AddButtons(this, top);
    SetSizer(top);
    top->Fit(this);
    Centre(wxBOTH);
}

PatchGridMeasurement::PatchGridMeasurement(wxWindow* parent, const wxString& title, const wxPoint& position,
                                           const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, position, size, wxDEFAULT_DIALOG_STYLE)
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* grid = new wxStaticBoxSizer(wxVERTICAL, this, "output");
    wxWindow* inGrid = grid->GetStaticBox();
    auto* dimensions = TwoColumnGrid();
    AddLabel(inGrid, dimensions, "columns");
    dimensions->Add(new wxTextCtrl(inGrid, wxID_ANY, "10", wxDefaultPosition, wxDefaultSize, 0,
                                   wxGenericValidator(&m_columns)),
                    0, wxALL, Border);
    AddLabel(inGrid, dimensions, "rows");
    dimensions->Add(
        new wxTextCtrl(inGrid, wxID_ANY, "10", wxDefaultPosition, wxDefaultSize, 0, wxGenericValidator(&m_rows)), 0,
        wxALL, Border);
    grid->Add(dimensions, 0, wxEXPAND | wxALL, Border);
    grid->Add(new wxCheckBox(inGrid, wxID_ANY, "override by estimated grid dimension if frame is auto-detected",
                             wxDefaultPosition, wxDefaultSize, 0, wxGenericValidator(&m_override)),
              0, wxALL, Border);
    auto* limit = new wxBoxSizer(wxHORIZONTAL);
    AddLabel(inGrid, limit, "limit number of output patches to\n(-1: no limit)");
    limit->Add(new wxTextCtrl(inGrid, wxID_ANY, "-1", wxDefaultPosition, wxDefaultSize, 0,
                              wxGenericValidator(&m_patchlimit)),
               0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    grid->Add(limit, 0, wxEXPAND | wxALL, Border);
    top->Add(grid, 0, wxEXPAND | wxALL, Border);

    auto* direction = new wxStaticBoxSizer(wxVERTICAL, this, "scan direction");
    wxWindow* inDirection = direction->GetStaticBox();
    auto* directionGrid = TwoColumnGrid();
    AddLabel(inDirection, directionGrid, "row/column");
    auto* rowMajor = new wxRadioButton(inDirection, wxID_ANY, "row major", wxDefaultPosition, wxDefaultSize,
                                       wxRB_GROUP, wxGenericValidator(&m_rowmajor));
    rowMajor->SetValue(true);
    directionGrid->Add(rowMajor, 0, wxALL, Border);
    AddLabel(inDirection, directionGrid, "");
    m_columnMajorButton = new wxRadioButton(inDirection, wxID_ANY, "column major");
    directionGrid->Add(m_columnMajorButton, 0, wxALL, Border);
    direction->Add(directionGrid, 0, wxEXPAND | wxALL, Border);
    top->Add(direction, 0, wxEXPAND | wxALL, Border);

    auto* output = new wxStaticBoxSizer(wxVERTICAL, this, "output");
    wxWindow* inOutput = output->GetStaticBox();
    auto* outputGrid = TwoColumnGrid();
    outputGrid->AddGrowableCol(1);
    AddLabel(inOutput, outputGrid, "output file");
    outputGrid->Add(new wxTextCtrl(inOutput, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                   wxTextValidator(wxFILTER_NONE, &m_outputfile)),
                    1, wxALL | wxEXPAND, Border);
    AddLabel(inOutput, outputGrid, "");
    outputGrid->Add(new wxCheckBox(inOutput, wxID_ANY, "append lines to file", wxDefaultPosition, wxDefaultSize, 0,
                                   wxGenericValidator(&m_append)),
                    0, wxALL, Border);
    AddLabel(inOutput, outputGrid, "");
    outputGrid->Add(new wxCheckBox(inOutput, wxID_ANY, "display gamut hull (spectral images only)", wxDefaultPosition,
                                   wxDefaultSize, 0, wxGenericValidator(&m_hull)),
                    0, wxALL, Border);
    output->Add(outputGrid, 0, wxEXPAND | wxALL, Border);
    top->Add(output, 0, wxEXPAND | wxALL, Border);

    AddButtons(this, top);
    SetSizer(top);
    Layout();
    Centre(wxBOTH);
}

bool PatchGridMeasurement::TransferDataToWindow()
{
    const bool transferred = wxDialog::TransferDataToWindow();
    if (!m_rowmajor)
        m_columnMajorButton->SetValue(true);
    return transferred;
}

} // namespace vistaro
