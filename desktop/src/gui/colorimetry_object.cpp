#include "gui/colorimetry_object.h"

#include <qxapi/IConfiguration.h>
#include <qxapi/qxapi_colorimetry.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <exception>

#include "core/exceptions.h"
#include "core/protocol.h"
#include "core/stored_values.h"
#include "gui/colorimetry_dialog.h"
#include "gui/colorimetry_panels.h"
#include "gui/dialogs_in_front.h"
#include "gui/error_policy_box.h"

namespace vistaro {

CColorimetry g_colorimetry;

namespace {

constexpr std::size_t HistoryLimit = 1000;
const char* const VisibleKey = "colorimetry:visible";

// What a value field shows where nothing is measured.
const wxString NoValue = wxString::FromUTF8("\u2013");

void Write(wxStaticText* field, double value)
{
    field->SetLabel(FormatValue(value));
}

void WriteNoValue(std::initializer_list<wxStaticText*> fields)
{
    for (wxStaticText* field : fields)
        field->SetLabel(NoValue);
}

} // namespace

CColorimetryDialog& CColorimetry::RequireDialog()
{
    if (!m_dialog)
        throw VistaroException("colorimetry not initialized", false);
    return *m_dialog;
}

void CColorimetry::Create(wxWindow* parent)
{
    if (m_dialog)
        m_dialog->Destroy();
    m_dialog = new CColorimetryDialog(parent, *this, m_configuration);
    // Nothing is measured yet.
    ClearValues();
    KeepOnTopBesideDialogs(*m_dialog);
    // Shown beside the main window, which keeps the keys (its shortcuts
    // work from the start).
    if (!m_configuration || StoredValue(*m_configuration, VisibleKey, true))
        m_dialog->ShowBelowMenus(false);
    BuildWorkingSpaceTable();
}

void CColorimetry::DialogDestroyed(CColorimetryDialog* dialog)
{
    if (m_dialog == dialog)
        m_dialog = nullptr;
}

void CColorimetry::Show()
{
    CColorimetryDialog& dialog = RequireDialog();
    if (m_configuration)
        m_configuration->SetValue(VisibleKey, true);
    // Resizable from now on; kept on top as when it was made.
    dialog.SetWindowStyle(wxDEFAULT_FRAME_STYLE | (dialog.GetWindowStyle() & wxSTAY_ON_TOP));
    KeepOnTopBesideDialogs(dialog);
    dialog.ShowBelowMenus(true);
}

void CColorimetry::SetSpectrum(const std::vector<float>& spectrum, float scale, int mode)
{
    CColorimetryDialog& dialog = RequireDialog();
    // The conversion reads 36 bands; a shorter spectrum is not used.
    if (spectrum.size() < SpectrumBands)
        return;
    const std::vector<float> copy = spectrum;
    dialog.m_spectrum->SetSpectrum(copy);
    dialog.m_spectrum->Refresh(false);

    double xyz[3] = {0, 0, 0};
    QVEX_SpectrumToXYZ(copy.data(), xyz);
    // A colour without a chromaticity (X + Y + Z of 0) has no x, y and no
    // cross in the diagram.
    const std::optional<XYPoint> xy = Chromaticity(xyz);
    if (xy) {
        Write(dialog.m_x, xy->x);
        Write(dialog.m_y, xy->y);
    } else
        WriteNoValue({dialog.m_x, dialog.m_y});
    Write(dialog.m_xyY, xyz[1]);
    Write(dialog.m_X, xyz[0]);
    Write(dialog.m_Y, xyz[1]);
    Write(dialog.m_Z, xyz[2]);

    float L = 0, a = 0, b = 0;
    QVEX_XYZTOLab50(xyz[0], xyz[1], xyz[2], &L, &a, &b);
    ShowLab(L, a, b, mode);

    // A working space without a matrix gives no R, G, B.
    if (const auto rgb = WorkingSpaceRGB(dialog.m_workingSpace->GetStringSelection().ToStdString(), xyz)) {
        Write(dialog.m_R, (*rgb)[0]);
        Write(dialog.m_G, (*rgb)[1]);
        Write(dialog.m_B, (*rgb)[2]);
    } else
        WriteNoValue({dialog.m_R, dialog.m_G, dialog.m_B});

    if (xy)
        dialog.m_chromaticity->SetPoint(xy->x, xy->y);
    else
        dialog.m_chromaticity->ClearPoint();

    if (mode == 1) {
        WriteProtocolLine(FormatProtocolLine({copy.begin(), copy.begin() + SpectrumBands}, L, a, b));
        if (xy)
            Collect(*xy);
        ShowHull();
    }
    dialog.m_chromaticity->Refresh(false);

    m_lastSpectrum = copy;
    m_lastScale = scale;
    m_lastMode = mode;
    m_shown = Shown::Spectrum;
}

void CColorimetry::WriteProtocolLine(const std::string& line)
{
    // An empty field asks for no file.
    const wxString typed = m_dialog->m_protocolFile->GetValue();
    if (typed.empty())
        return;
    const std::string failure = AppendToProtocolFile(std::string(typed.mb_str()), line);
    const std::string path = typed.utf8_string();
    if (failure.empty()) {
        m_unwrittenFiles.erase(path);
        if (const std::optional<long long> rowId = ParseRowId(m_dialog->m_rowId->GetValue().ToStdString()))
            m_dialog->m_rowId->ChangeValue(std::to_string(*rowId + 1));
        return;
    }
    // Every lost pick is logged; the box comes once per path until a pick
    // reaches it again, after the event (a click holds the mouse).
    const std::string message = "colorimetry picks not written to " + path + ": " + failure;
    g_protocol.Append(message + "\n");
    if (m_unwrittenFiles.insert(path).second)
        m_dialog->CallAfter(
            [message] { ShowErrorPolicyBox(std::make_exception_ptr(VistaroException(message, false))); });
}

void CColorimetry::ShowLab(double L, double a, double b, int mode)
{
    CColorimetryDialog& dialog = RequireDialog();
    if (mode == 1) {
        m_referenceL = L;
        m_referenceA = a;
        m_referenceB = b;
        m_hasReference = true;
        Write(dialog.m_referenceL, L);
        Write(dialog.m_referenceA, a);
        Write(dialog.m_referenceB, b);
    }
    // Delta E compares the colour shown with the reference in force: the
    // picked colour with itself at a pick, nothing until the first pick.
    if (!m_hasReference) {
        WriteNoValue({dialog.m_deltaE});
    } else {
        const double reference[3] = {m_referenceL, m_referenceA, m_referenceB};
        const double lab[3] = {L, a, b};
        const DeltaEMetric metric = DeltaEMetricNamed(dialog.m_metric->GetStringSelection().ToStdString());
        const bool textiles = dialog.m_intent->GetStringSelection() == "textiles";
        Write(dialog.m_deltaE, ColourDifference(metric, textiles, reference, lab));
    }
    Write(dialog.m_L, L);
    Write(dialog.m_a, a);
    Write(dialog.m_b, b);
}

void CColorimetry::SetLab(const std::vector<float>& lab, int mode)
{
    if (!m_dialog || lab.size() < 3)
        return;
    ShowLab(lab[0], lab[1], lab[2], mode);
    // An L*a*b* image has no spectrum: nothing of another image's stays.
    ClearSpectralValues();
    m_lastLab[0] = lab[0];
    m_lastLab[1] = lab[1];
    m_lastLab[2] = lab[2];
    m_shown = Shown::Lab;
}

void CColorimetry::ClearValues()
{
    if (!m_dialog)
        return;
    ClearSpectralValues();
    WriteNoValue({m_dialog->m_L, m_dialog->m_a, m_dialog->m_b, m_dialog->m_deltaE});
    m_shown = Shown::Nothing;
}

void CColorimetry::ClearSpectralValues()
{
    CColorimetryDialog& dialog = *m_dialog;
    WriteNoValue({dialog.m_x, dialog.m_y, dialog.m_xyY, dialog.m_X, dialog.m_Y, dialog.m_Z, dialog.m_R, dialog.m_G,
                  dialog.m_B});
    dialog.m_spectrum->SetSpectrum({});
    dialog.m_spectrum->Refresh(false);
    dialog.m_chromaticity->ClearPoint();
    dialog.m_chromaticity->Refresh(false);
}

int* CColorimetry::GetPickerSize(int size[2])
{
    const int value = m_dialog ? m_dialog->m_size->GetValue() : 20;
    size[0] = value;
    size[1] = value;
    return size;
}

void CColorimetry::GetReference(double* L, double* a, double* b)
{
    *L = m_referenceL;
    *a = m_referenceA;
    *b = m_referenceB;
}

void CColorimetry::Redo()
{
    // Shows what is shown again, as a move: a repeated pick would write the
    // protocol line and collect the point again.
    if (!m_dialog)
        return;
    switch (m_shown) {
    case Shown::Spectrum:
        SetSpectrum(std::vector<float>(m_lastSpectrum), m_lastScale, 0);
        break;
    case Shown::Lab:
        ShowLab(m_lastLab[0], m_lastLab[1], m_lastLab[2], 0);
        break;
    case Shown::Nothing:
        break;
    }
}

void CColorimetry::ClearHistory()
{
    m_history.clear();
    if (m_dialog)
        ShowHull();
}

bool CColorimetry::IsTrackingEnabled()
{
    return m_dialog && m_dialog->m_trackSpectrum->GetValue();
}

void CColorimetry::AddSpectra(const std::vector<std::vector<float>>& spectra)
{
    m_history.clear();
    CColorimetryDialog& dialog = RequireDialog();
    for (const std::vector<float>& spectrum : spectra) {
        if (spectrum.size() < SpectrumBands)
            continue;
        dialog.m_spectrum->SetSpectrum(spectrum);
        dialog.m_spectrum->Refresh(false);
        double xyz[3] = {0, 0, 0};
        QVEX_SpectrumToXYZ(spectrum.data(), xyz);
        if (const std::optional<XYPoint> xy = Chromaticity(xyz))
            Collect(*xy);
    }
    ShowHull();
}

void CColorimetry::Collect(const XYPoint& point)
{
    m_history.push_back(point);
    while (m_history.size() > HistoryLimit)
        m_history.pop_front();
}

void CColorimetry::ShowHull()
{
    m_dialog->m_chromaticity->SetHull(ComputeXYHull(m_history));
    m_dialog->m_chromaticity->Refresh(false);
}

} // namespace vistaro
