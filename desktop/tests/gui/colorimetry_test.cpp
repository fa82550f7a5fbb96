// The colorimetry tool through its interface, its window and its panels,
// with the colour services of the built library.
#include "gui/colorimetry_object.h"

#include <gtest/gtest.h>

#include <qxapi/qxapi_colorimetry.h>

#include <test_support/scratch_dir.h>
#include <vistaro_test/colorimetry_fields.h>
#include <vistaro_test/protocol_lines.h>
#include <vistaro_test/screenshot.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <vistaro_test/fake_installation.h>
#include <vistaro_test/modal_expectations.h>
#include "core/exceptions.h"
#include "core/qxapi_binding.h"
#include "core/xml_configuration.h"
#include "gui/colorimetry_dialog.h"
#include "gui/colorimetry_owner.h"
#include "gui/colorimetry_panels.h"
#include "vistaro_test/refused_settings.h"

namespace {

using vistaro::g_colorimetry;
using Spectrum = std::vector<float>;

// Every one of the 36 samples at 255, the full scale that Pick and Move pass, so a reflectance of
// 1 in each band.
const Spectrum White(36, 255.0f);
// No light in any band: X + Y + Z is 0, so it has no chromaticity.
const Spectrum Zeros(36, 0.0f);

// A reddish and a bluish reflectance, and a grey ramp.
Spectrum Sloped(bool rising, float low, float high)
{
    // Linear from low to high, or from high to low: Sloped(true, 20, 230) gives s[0] = 20, s[1] =
    // 26 and s[35] = 230, a step of 210 / 35 = 6.
    Spectrum s(36);
    for (int k = 0; k < 36; ++k)
        s[k] = low + (high - low) * (rising ? k : 35 - k) / 35.0f;
    return s;
}
const Spectrum Reddish = Sloped(true, 20, 230);
const Spectrum Bluish = Sloped(false, 15, 200);
// A bump around sample 17, from 20 at the ends up to 220 at its peak.
const Spectrum Greenish = [] {
    Spectrum s(36);
    for (int k = 0; k < 36; ++k)
        s[k] = static_cast<float>(20 + 200 * std::exp(-(k - 17) * (k - 17) / 25.0));
    return s;
}();

// L*, a*, b* as doubles, the layout that QVEX_DeltaE takes.
struct Lab {
    double v[3];
};

std::array<double, 3> XYZOf(const Spectrum& spectrum)
{
    std::array<double, 3> xyz{};
    // The library's own conversion, so the expected values come from the same colour services as
    // the tool's.
    QVEX_SpectrumToXYZ(spectrum.data(), xyz.data());
    return xyz;
}

Lab LabOf(const Spectrum& spectrum)
{
    const auto xyz = XYZOf(spectrum);
    float L, a, b;
    // The conversion yields floats, widened to double in the returned Lab.
    QVEX_XYZTOLab50(xyz[0], xyz[1], xyz[2], &L, &a, &b);
    return {{L, a, b}};
}

// The tool's own formatting, with three decimals, so "100.000" and F3 of a computed value compare
// as texts.
std::string F3(double value)
{
    return vistaro::FormatValue(value);
}

std::string Text(const wxStaticText* field)
{
    // The label as UTF-8, so a dash in a field compares with NoValue.
    return field->GetLabel().utf8_string();
}

// What a value field shows where nothing is measured.
const std::string NoValue = "–";

std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    // A missing file reads as no lines.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class Colorimetry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test uses the installed library; the setup stops where it is not found.
        ASSERT_EQ(vistaro::PreloadInstalledQxapi(), "using existing QxApi installation");
        // g_colorimetry is global, so each test starts from a fresh object; otherwise a reference,
        // a collection or choices of an earlier test would carry over.
        g_colorimetry = vistaro::CColorimetry(); // what earlier tests picked and chose
        // Settings go into the test's own configuration, which the visibility tests read back.
        g_colorimetry.SetConfiguration(&configuration_);
    }
    void TearDown() override
    {
        // Destroy of a top-level window is deferred; ProcessIdle lets wx delete it before the
        // configuration is unhooked.
        if (vistaro::CColorimetryDialog* dialog = g_colorimetry.Dialog())
            dialog->Destroy();
        wxTheApp->ProcessIdle();
        g_colorimetry.SetConfiguration(nullptr);
    }

    vistaro::CColorimetryDialog& Create()
    {
        // Each Create makes a new window, as the second Create's other address shows.
        g_colorimetry.Create(nullptr);
        return *g_colorimetry.Dialog();
    }
    vistaro::CColorimetryDialog& Window() { return *g_colorimetry.Dialog(); }
    // The last argument 1 makes a pick: it sets the reference, writes a protocol line and is
    // collected; 0 only measures.
    void Pick(const Spectrum& s) { g_colorimetry.SetSpectrum(s, 255.0f, 1); }
    void Move(const Spectrum& s) { g_colorimetry.SetSpectrum(s, 255.0f, 0); }

    // What the operator's change of a control sends.
    static void Fire(wxControl* control, wxEventType type)
    {
        // Built with the control's id and object and given to its handler as a real change would
        // be, so the window's bound handlers run.
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(event);
    }
    void Select(wxChoice* choice, const char* entry)
    {
        // SetStringSelection sends no event; Select fires one so that the window replays, where a
        // bare SetStringSelection changes the choice silently.
        choice->SetStringSelection(entry);
        Fire(choice, wxEVT_CHOICE);
    }

    // The value fields in one list; indices 12 to 14 are the reference's L*, a*, b*.
    std::vector<std::string> ResultFields() { return vistaro_test::ColorimetryFields(Window()); }
    std::array<std::string, 3> Reference()
    {
        return {Text(Window().m_referenceL), Text(Window().m_referenceA), Text(Window().m_referenceB)};
    }

    // Members are built in declaration order: the installation before the configuration and the
    // scratch folder.
    vistaro_test::Installation installation_ = vistaro_test::Installation::Of("real");
    vistaro::CXMLConfiguration configuration_;
    test_support::scratch_dir dir_;
};

TEST_F(Colorimetry, BeforeCreateNothingIsTrackedAndTheWindowsOperationsRefuse)
{
    EXPECT_FALSE(g_colorimetry.IsTrackingEnabled());
    int size[2] = {0, 0};
    // GetPickerSize fills the array and returns it; without a window the size is 20 by 20.
    EXPECT_EQ(g_colorimetry.GetPickerSize(size), size);
    EXPECT_EQ(size[0], 20);
    EXPECT_EQ(size[1], 20);
    EXPECT_EQ(g_colorimetry.Reserved6(), 0);
    // Without a window SetLab, Redo and ClearHistory do nothing and throw nothing.
    g_colorimetry.SetLab({50, 10, 10}, 1);
    g_colorimetry.Redo();
    g_colorimetry.ClearHistory();
    double L = 1, a = 1, b = 1;
    g_colorimetry.GetReference(&L, &a, &b);
    // All three were 1 and come back 0.
    EXPECT_EQ(L + a + b, 0) << "SetLab without a window takes no reference";
    // Runs a call and returns the message of the VistaroException it throws, which must not be
    // fatal.
    const auto refused = [](auto call) {
        try {
            call();
        } catch (const vistaro::VistaroException& error) {
            EXPECT_FALSE(error.fatal);
            return std::string(error.what());
        }
        return std::string("(nothing thrown)");
    };
    // Show, SetSpectrum and AddSpectra need the window and refuse without it.
    EXPECT_EQ(refused([] { g_colorimetry.Show(); }), "colorimetry not initialized");
    EXPECT_EQ(refused([] { g_colorimetry.SetSpectrum(White, 255, 1); }), "colorimetry not initialized");
    EXPECT_EQ(refused([] { g_colorimetry.AddSpectra({White}); }), "colorimetry not initialized");
    EXPECT_TRUE(g_colorimetry.History().empty());
}

TEST_F(Colorimetry, CreateShowsUnlessClosedBeforeShowStoresOneAndKeepsOnTop)
{
    vistaro::CColorimetryDialog& first = Create();
    // With nothing stored under colorimetry:visible the window is shown.
    EXPECT_TRUE(first.IsShown()) << "no key: shown";
    EXPECT_EQ(first.GetTitle(), "Colorimetry");
    EXPECT_TRUE(g_colorimetry.IsTrackingEnabled());
    int size[2];
    // The size control's value is read through GetPickerSize, without an event.
    first.m_size->SetValue(37);
    EXPECT_EQ(g_colorimetry.GetPickerSize(size)[1], 37);

    // Closing hides the window and stores "0" as its visibility.
    first.Close();
    EXPECT_FALSE(first.IsShown());
    EXPECT_EQ(g_colorimetry.Dialog(), &first) << "closing hides, never destroys";
    EXPECT_EQ(configuration_.Get("colorimetry:visible", ""), "0");

    vistaro::CColorimetryDialog& second = Create();
    EXPECT_NE(&second, &first);
    // The next Create reads "0" and starts hidden; Show stores "1".
    EXPECT_FALSE(second.IsShown()) << "closed before: hidden at the next start";
    g_colorimetry.Show();
    EXPECT_TRUE(second.IsShown());
    EXPECT_TRUE(second.HasFlag(wxSTAY_ON_TOP));
    EXPECT_TRUE(second.HasFlag(wxRESIZE_BORDER));
    EXPECT_EQ(configuration_.Get("colorimetry:visible", ""), "1");

    // Tracking follows the checkbox's value itself, without an event.
    second.m_trackSpectrum->SetValue(false);
    EXPECT_FALSE(g_colorimetry.IsTrackingEnabled());
}

// A stored visibility that is not 0 or 1 is refused: shown, as by default.
TEST_F(Colorimetry, AStoredVisibilityThatDoesNotConvertIsRefusedAndTheWindowShows)
{
    configuration_.Set("colorimetry:visible", "hidden");
    // Records each setting the configuration refuses while it lives.
    vistaro_test::RefusedSettings refused;
    EXPECT_TRUE(Create().IsShown());
    ASSERT_EQ(refused.list.size(), 1u);
    EXPECT_EQ(refused.list[0].key, "colorimetry:visible");
    EXPECT_EQ(refused.list[0].value, "hidden");
    EXPECT_EQ(refused.list[0].expected, "0 or 1");
}

TEST_F(Colorimetry, APickOfWhiteGivesY100AndAMoveOverItDeltaE0WithEveryMetric)
{
    Create();
    Pick(White);
    // White at full scale gives Y = 100; the xyY row shows that Y too.
    EXPECT_EQ(Text(Window().m_Y), "100.000");
    EXPECT_EQ(Text(Window().m_xyY), "100.000");
    const Lab white = LabOf(White);
    EXPECT_NEAR(white.v[0], 100, 0.01);
    // A pick sets the reference to its own L*a*b*.
    EXPECT_EQ(Reference(), (std::array<std::string, 3>{F3(white.v[0]), F3(white.v[1]), F3(white.v[2])}));
    EXPECT_EQ(Text(Window().m_deltaE), "0.000") << "the picked colour against itself, at once";
    double L, a, b;
    g_colorimetry.GetReference(&L, &a, &b);
    EXPECT_FLOAT_EQ(static_cast<float>(L), static_cast<float>(white.v[0]));
    // Each metric is set without an event, and "x" spoils the label, so 0.000 can come only from
    // the move itself.
    for (const char* metric : {"dE 1976", "dE 1994", "dE 2000"}) {
        Window().m_metric->SetStringSelection(metric);
        Window().m_deltaE->SetLabel("x");
        Move(White);
        EXPECT_EQ(Text(Window().m_deltaE), "0.000") << metric;
    }
    const auto xyz = XYZOf(White);
    // Chromaticity x = X / (X + Y + Z).
    EXPECT_EQ(Text(Window().m_x), F3(xyz[0] / (xyz[0] + xyz[1] + xyz[2])));
    EXPECT_EQ(Text(Window().m_X), F3(xyz[0]));
    EXPECT_EQ(Text(Window().m_Z), F3(xyz[2]));
}

TEST_F(Colorimetry, DeltaEFollowsTheMetricAndIntentAndAPickComparesWithItself)
{
    Create();
    Pick(Reddish);
    const Lab reference = LabOf(Reddish);
    const Lab moved = LabOf(Bluish);
    struct Case {
        const char* metric;
        const char* intent;
        int type;
        int parameter;
    };
    // Type and parameter as QVEX_DeltaE takes them: type 0, 1, 2 for 1976, 1994, 2000; parameter 1
    // only for dE 1994 with textiles, so the intent changes only dE 1994.
    const Case cases[] = {{"dE 1976", "graphic arts", 0, 0}, {"dE 1994", "graphic arts", 1, 0},
                          {"dE 1994", "textiles", 1, 1},     {"dE 2000", "textiles", 2, 0},
                          {"dE 2000", "graphic arts", 2, 0}, {"dE 1976", "textiles", 0, 0}};
    std::vector<std::string> shown;
    for (const Case& c : cases) {
        Window().m_metric->SetStringSelection(c.metric);
        Window().m_intent->SetStringSelection(c.intent);
        Move(Bluish);
        // The expected value from the library itself, for the picked reddish reference against the
        // moved bluish colour.
        const double expected = QVEX_DeltaE(c.type, &c.parameter, reference.v, moved.v, nullptr);
        EXPECT_GT(expected, 1);
        EXPECT_EQ(Text(Window().m_deltaE), F3(expected)) << c.metric << " " << c.intent;
        shown.push_back(Text(Window().m_deltaE));
    }
    // dE 1994 graphic arts against textiles.
    EXPECT_NE(shown[1], shown[2]) << "the intents differ";
    EXPECT_NE(shown[0], shown[3]);
    // With no metric chosen delta E shows 0.000, not a dash, once a reference exists.
    Window().m_metric->SetSelection(wxNOT_FOUND);
    Move(Bluish);
    EXPECT_EQ(Text(Window().m_deltaE), "0.000") << "no metric selected";

    Window().m_metric->SetStringSelection("dE 1976");
    Move(Bluish);
    EXPECT_NE(Text(Window().m_deltaE), "0.000");
    // A pick compares with itself, 0.000, not the move's difference from the old reference.
    Pick(White);
    EXPECT_EQ(Text(Window().m_deltaE), "0.000") << "not the last move's difference to the reference before";
    EXPECT_EQ(Text(Window().m_referenceL), F3(LabOf(White).v[0]));
    EXPECT_EQ(Text(Window().m_L), F3(LabOf(White).v[0]));
}

// Delta E compares with a picked reference: before the first pick there is
// none, whatever the metric; a picked black is one.
TEST_F(Colorimetry, DeltaEShowsNoValueUntilAPickSetsTheReference)
{
    Create();
    // Before any pick there is no reference: a dash for every metric, also for an L*a*b* image.
    for (const char* metric : {"dE 1976", "dE 1994", "dE 2000"}) {
        Select(Window().m_metric, metric);
        Move(Reddish);
        EXPECT_EQ(Text(Window().m_deltaE), NoValue) << metric;
        EXPECT_EQ(Text(Window().m_L), F3(LabOf(Reddish).v[0])) << metric;
        g_colorimetry.SetLab({50.0f, 10.0f, -20.0f}, 0);
        EXPECT_EQ(Text(Window().m_deltaE), NoValue) << metric << ", an L*a*b* image";
    }
    // Select replays the last measurement, which still has no reference.
    Select(Window().m_intent, "textiles");
    EXPECT_EQ(Text(Window().m_deltaE), NoValue) << "shown again";

    // A picked black L*a*b* is a reference, so delta E is 0.000.
    g_colorimetry.SetLab({0.0f, 0.0f, 0.0f}, 1);
    EXPECT_EQ(Reference(), (std::array<std::string, 3>{"0.000", "0.000", "0.000"}));
    EXPECT_EQ(Text(Window().m_deltaE), "0.000") << "the pick that sets the reference";
    Select(Window().m_metric, "dE 1976");
    Move(Reddish);
    const Lab red = LabOf(Reddish);
    // dE 1976 is the Euclidean distance, so from a black reference it is the length of the Lab
    // vector.
    EXPECT_EQ(Text(Window().m_deltaE), F3(std::sqrt(red.v[0] * red.v[0] + red.v[1] * red.v[1] + red.v[2] * red.v[2])))
        << "the distance from a picked black";
}

TEST_F(Colorimetry, RGBInTheChosenWorkingSpace)
{
    Create();
    // Published PAL/SECAM matrix, power 1/2.2.
    const double m[9] = {2.9603944, -1.4678519, -0.4685105, -0.9787684, 1.9161415,
                         0.0334540, 0.0844874, -0.2545973, 1.4216174};
    Select(Window().m_workingSpace, "PAL/SECAM RGB");
    for (const Spectrum& s : {Reddish, Bluish, White}) {
        Move(s);
        const auto xyz = XYZOf(s);
        const wxStaticText* fields[] = {Window().m_R, Window().m_G, Window().m_B};
        for (int i = 0; i < 3; ++i) {
            // XYZ runs 0 to 100, hence the factor 0.01; a value of 1 or more clips to 1, one
            // between 0 and 1 gets the power 1/2.2, one at or below 0 passes unchanged. A linear
            // 0.5 becomes about 0.730, shown as F3 of about 186.1.
            double v = (m[3 * i] * xyz[0] + m[3 * i + 1] * xyz[1] + m[3 * i + 2] * xyz[2]) * 0.01;
            if (v >= 1)
                v = 1;
            else if (v > 0)
                v = std::pow(v, 1 / 2.2);
            EXPECT_EQ(Text(fields[i]), F3(v * 255)) << i;
        }
    }
}

TEST_F(Colorimetry, APickAppendsOneLineOf39FieldsAndCountsTheRowIdUp)
{
    Create();
    const auto file = dir_.path() / "picks.txt";
    Window().m_protocolFile->SetValue(file.string());
    // A numeric row ID of 7 is counted up to 8 by the pick.
    Window().m_rowId->SetValue("7");
    Pick(Reddish);
    EXPECT_EQ(Window().m_rowId->GetValue(), "8");
    auto lines = ReadLines(file);
    ASSERT_EQ(lines.size(), 1u);
    // 38 tabs, 39 fields: the 36 samples, then L*, a*, b*.
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '\t'), 38);
    // The samples come first as whole numbers: Reddish starts 20, 26, 32, 38.
    EXPECT_EQ(lines[0].substr(0, 12), "20\t26\t32\t38\t");
    const Lab lab = LabOf(Reddish);
    // The last sample, 230, is followed by L*, a*, b*.
    const std::string tail = lines[0].substr(lines[0].rfind("230\t") + 4);
    float L, a, b;
    ASSERT_EQ(std::sscanf(tail.c_str(), "%f\t%f\t%f", &L, &a, &b), 3) << tail;
    EXPECT_NEAR(L, lab.v[0], 1e-3);
    EXPECT_NEAR(a, lab.v[1], 1e-3);
    EXPECT_NEAR(b, lab.v[2], 1e-3);

    // An empty or non-numeric row ID stays as it is, and the line is written anyway.
    for (const char* id : {"", "x7"}) {
        Window().m_rowId->SetValue(id);
        Pick(White);
        EXPECT_EQ(Window().m_rowId->GetValue(), id);
    }
    lines = ReadLines(file);
    ASSERT_EQ(lines.size(), 3u) << "the line is written whatever the row ID";
    // White's samples print as 255.
    EXPECT_EQ(lines[2].substr(0, 8), "255\t255\t");

    // A written pick puts nothing in the protocol.
    EXPECT_EQ(vistaro_test::TakeProtocol(), "");
}

// A typed protocol file that cannot be written: every lost pick is logged,
// a box comes once per path (until a pick reaches it again), after the
// event. No file typed: silence. The picks still set the reference and are
// collected; the row ID stays.
TEST_F(Colorimetry, APickThatCannotBeWrittenIsLoggedEachTimeAndBoxedOncePerPath)
{
    Create();
    const std::filesystem::path folder = dir_.path() / "missing";
    const std::string missing = (folder / "picks.txt").string();
    const std::string directory = dir_.path().string();
    // The protocol text of a lost pick: its path and the system's message for the error number.
    const auto notWritten = [](const std::string& path, int error) {
        return "colorimetry picks not written to " + path + ": " + std::generic_category().message(error);
    };
    const auto box = [](const std::string& text) {
        return vistaro_test::ExpectBox("Error", text, wxOK | wxICON_ERROR, wxID_OK, false);
    };
    const auto pickInto = [this](const std::string& path) {
        Window().m_protocolFile->SetValue(path);
        Pick(Bluish);
    };
    Window().m_rowId->SetValue("5");

    // No path typed: nothing is tried, nothing logged.
    pickInto("");
    EXPECT_EQ(vistaro_test::TakeProtocol(), "");
    pickInto(missing);
    pickInto(missing);
    pickInto(directory);
    pickInto(missing);
    // Each of the four failed picks is logged at once, in order.
    EXPECT_EQ(vistaro_test::TakeProtocol(), notWritten(missing, ENOENT) + "\n" + notWritten(missing, ENOENT) + "\n" +
                                                notWritten(directory, EISDIR) + "\n" + notWritten(missing, ENOENT) +
                                                "\n");
    // Two boxes: a third would fail as unexpected.
    wxTEST_DIALOG(wxTheApp->ProcessPendingEvents(), box(notWritten(missing, ENOENT)),
                  box(notWritten(directory, EISDIR)));
    // No line was written, so the row ID is not counted.
    EXPECT_EQ(Window().m_rowId->GetValue(), "5");
    // All five picks are collected, the one without a path too.
    EXPECT_EQ(g_colorimetry.History().size(), 5u);
    EXPECT_EQ(Text(Window().m_referenceL), F3(LabOf(Bluish).v[0]));

    // Written again, then lost again: a new box.
    std::filesystem::create_directory(folder);
    // A written pick counts the row ID from 5 to 6 and lets the next failure at that path show a
    // box again.
    pickInto(missing);
    EXPECT_EQ(ReadLines(missing).size(), 1u);
    EXPECT_EQ(Window().m_rowId->GetValue(), "6");
    std::filesystem::remove_all(folder);
    pickInto(missing);
    wxTEST_DIALOG(wxTheApp->ProcessPendingEvents(), box(notWritten(missing, ENOENT)));
    EXPECT_EQ(vistaro_test::TakeProtocol(), notWritten(missing, ENOENT) + "\n");
}

// Before anything is measured every value shows "–", also after a changed
// setting: no values of a black spectrum, no line in the protocol file.
TEST_F(Colorimetry, BeforeAnythingIsMeasuredNoValueIsShownAlsoAfterAChangedSetting)
{
    Create();
    const auto file = dir_.path() / "picks.txt";
    Window().m_protocolFile->SetValue(file.string());
    Window().m_rowId->SetValue("1");
    const auto expectNothing = [this](const std::string& when) {
        const std::vector<std::string> shown = ResultFields();
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], i >= 12 && i <= 14 ? "" : NoValue) << when << ", field " << i;
        EXPECT_TRUE(Window().m_spectrum->Spectrum().empty()) << when;
        EXPECT_FALSE(Window().m_chromaticity->HasPoint()) << when;
    };
    expectNothing("at start");
    Select(Window().m_metric, "dE 2000");
    expectNothing("after a metric");
    Select(Window().m_workingSpace, "sRGB");
    expectNothing("after a working space");
    Window().m_trackSpectrum->SetValue(false);
    // Unchecking with its event replays nothing where nothing was measured.
    Fire(Window().m_trackSpectrum, wxEVT_CHECKBOX);
    expectNothing("after track spectrum");
    // Not even an empty protocol file is made.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(Window().m_rowId->GetValue(), "1");
    EXPECT_TRUE(g_colorimetry.History().empty());

    // A window made again starts afresh.
    Move(Reddish);
    Create();
    expectNothing("in a new window");
}

TEST_F(Colorimetry, AnOptionChangeReplaysTheLastSpectrumAsAMove)
{
    Create();
    const auto file = dir_.path() / "picks.txt";
    Window().m_protocolFile->SetValue(file.string());
    Window().m_rowId->SetValue("1");
    Pick(Reddish);
    const auto reference = Reference();
    Select(Window().m_metric, "dE 1976");
    // The option change replays the picked spectrum as a move, which against itself gives 0.000.
    EXPECT_EQ(Text(Window().m_deltaE), "0.000") << "the picked colour, replayed as a move";
    Move(Bluish);
    Select(Window().m_intent, "textiles");
    Select(Window().m_workingSpace, "sRGB");
    Window().m_trackSpectrum->SetValue(false);
    Fire(Window().m_trackSpectrum, wxEVT_CHECKBOX);
    // Replays write no line, count no row ID, collect nothing and keep the reference.
    EXPECT_EQ(ReadLines(file).size(), 1u);
    EXPECT_EQ(Window().m_rowId->GetValue(), "2");
    EXPECT_EQ(g_colorimetry.History().size(), 1u);
    EXPECT_EQ(Reference(), reference);
    // L* shows the bluish colour: the replay takes the last spectrum, the move, not the pick.
    EXPECT_EQ(Text(Window().m_L), F3(LabOf(Bluish).v[0]));

    // The size control changes nothing at once.
    const auto before = ResultFields();
    // SetValue sends no event, so the spin event is sent by hand.
    Window().m_size->SetValue(5);
    wxSpinEvent spin(wxEVT_SPINCTRL, Window().m_size->GetId());
    spin.SetEventObject(Window().m_size);
    Window().m_size->GetEventHandler()->ProcessEvent(spin);
    EXPECT_EQ(ResultFields(), before);
}

// A working space without a matrix (none selected) gives no R, G, B: the
// last colour's stay nowhere.
TEST_F(Colorimetry, WithoutAWorkingSpaceRGBShowsNothing)
{
    Create();
    Move(Reddish);
    ASSERT_NE(Text(Window().m_R), NoValue);
    // SetSelection sends no event; the next move finds no working space.
    Window().m_workingSpace->SetSelection(wxNOT_FOUND);
    Move(Bluish);
    for (const wxStaticText* field : {Window().m_R, Window().m_G, Window().m_B})
        EXPECT_EQ(Text(field), NoValue);
    EXPECT_EQ(Text(Window().m_X), F3(XYZOf(Bluish)[0])) << "the other rows are shown";
    EXPECT_EQ(Text(Window().m_L), F3(LabOf(Bluish).v[0]));

    Select(Window().m_workingSpace, "sRGB");
    // Select replays the bluish move, and R shows the first value WorkingSpaceRGB gives for sRGB.
    EXPECT_EQ(Text(Window().m_R), F3((*vistaro::WorkingSpaceRGB("sRGB", XYZOf(Bluish).data()))[0]));
}

TEST_F(Colorimetry, AColourWithoutChromaticityHasNoXYAndNoCrossInTheDiagram)
{
    Create();
    Move(Reddish);
    ASSERT_TRUE(Window().m_chromaticity->HasPoint());
    const auto file = dir_.path() / "picks.txt";
    Window().m_protocolFile->SetValue(file.string());
    // The zero spectrum as a pick: X + Y + Z is 0, so x and y show a dash, Y shows 0.000 and the
    // cross goes.
    Pick(Zeros);
    EXPECT_EQ(Text(Window().m_x), NoValue);
    EXPECT_EQ(Text(Window().m_y), NoValue);
    EXPECT_EQ(Text(Window().m_Y), "0.000");
    EXPECT_FALSE(Window().m_chromaticity->HasPoint()) << "no cross at the reddish colour's place";
    EXPECT_TRUE(g_colorimetry.History().empty());
    // The pick is written and set as the reference, L* 0, though not collected.
    EXPECT_EQ(ReadLines(file).size(), 1u) << "the pick itself is still written";
    EXPECT_EQ(Text(Window().m_referenceL), "0.000");

    // AddSpectra drops the spectra without chromaticity: of the three only Reddish is collected,
    // and every hull point is finite.
    g_colorimetry.AddSpectra({Zeros, Reddish, Zeros});
    ASSERT_EQ(g_colorimetry.History().size(), 1u);
    for (const vistaro::XYPoint& p : Window().m_chromaticity->Hull())
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(Colorimetry, ASpectrumOfFewerThan36ValuesIsNotUsed)
{
    Create();
    Pick(Reddish);
    const auto before = ResultFields();
    const Spectrum shorter(35, 100.0f);
    // A short or empty spectrum is ignored by pick and move alike: fields, strip and collection
    // stay.
    g_colorimetry.SetSpectrum(shorter, 255, 1);
    g_colorimetry.SetSpectrum({}, 255, 0);
    EXPECT_EQ(ResultFields(), before);
    EXPECT_EQ(Window().m_spectrum->Spectrum(), Reddish);
    EXPECT_EQ(g_colorimetry.History().size(), 1u);
    // In AddSpectra only the short spectrum is dropped; the strip shows the last one taken,
    // Bluish.
    g_colorimetry.AddSpectra({Reddish, shorter, Bluish});
    EXPECT_EQ(g_colorimetry.History().size(), 2u);
    EXPECT_EQ(Window().m_spectrum->Spectrum(), Bluish);
    // Redo replays the last spectrum SetSpectrum used, Reddish, not the last one that AddSpectra
    // added.
    g_colorimetry.Redo();
    EXPECT_EQ(Text(Window().m_L), F3(LabOf(Reddish).v[0])) << "the last spectrum used stays the last";
}

TEST_F(Colorimetry, TheCollectionHoldsTheLast1000PicksAndItsHull)
{
    Create();
    std::vector<vistaro::XYPoint> expected;
    for (int i = 0; i < 1001; ++i) {
        // Slopes and ends vary with i % 2, i % 97 and i % 89, so the picks differ.
        Spectrum s = Sloped(i % 2 == 0, 10.0f + i % 97, 240.0f - i % 89);
        Pick(s);
        const auto xyz = XYZOf(s);
        const double sum = xyz[0] + xyz[1] + xyz[2];
        expected.push_back({xyz[0] / sum, xyz[1] / sum});
    }
    const auto& history = g_colorimetry.History();
    // The collection keeps 1000: the oldest, pick 0, is dropped, so the front is pick 1 and the
    // back pick 1000.
    ASSERT_EQ(history.size(), 1000u);
    EXPECT_DOUBLE_EQ(history.front().x, expected[1].x);
    EXPECT_DOUBLE_EQ(history.front().y, expected[1].y);
    EXPECT_DOUBLE_EQ(history.back().x, expected[1000].x);
    const auto& hull = Window().m_chromaticity->Hull();
    ASSERT_GT(hull.size(), 3u);
    // The hull is closed: its first point comes again at its end.
    EXPECT_EQ(hull.front().x, hull.back().x);

    // Both buttons clear the collection and the hull and leave the reference and the fields.
    for (wxButton* button : {Window().m_clearReference, Window().m_clearHull}) {
        Pick(Reddish);
        Pick(Bluish);
        Pick(White);
        ASSERT_FALSE(Window().m_chromaticity->Hull().empty());
        const auto shown = ResultFields();
        Fire(button, wxEVT_BUTTON);
        EXPECT_TRUE(g_colorimetry.History().empty()) << button->GetLabel();
        EXPECT_TRUE(Window().m_chromaticity->Hull().empty());
        EXPECT_EQ(ResultFields(), shown) << "the reference and the fields stay";
    }

    // A mixture of three colours lies inside the triangle of their
    // chromaticities (XYZ is linear in the spectrum).
    Spectrum mixture(36);
    for (int k = 0; k < 36; ++k)
        mixture[k] = (Reddish[k] + Greenish[k] + Bluish[k]) / 3;
    g_colorimetry.AddSpectra({Reddish, mixture, Greenish, Bluish});
    EXPECT_EQ(g_colorimetry.History().size(), 4u);
    const auto& triangle = Window().m_chromaticity->Hull();
    // Three corners and the closing point make four; the mixture lies inside, so it is no corner.
    ASSERT_EQ(triangle.size(), 4u);
    for (const Spectrum* corner : {&Reddish, &Greenish, &Bluish}) {
        const auto xyz = XYZOf(*corner);
        const double x = xyz[0] / (xyz[0] + xyz[1] + xyz[2]);
        // Compared with ==, as each corner's x is to be the very value computed from the same
        // spectrum.
        EXPECT_TRUE(std::any_of(triangle.begin(), triangle.end(), [x](const vistaro::XYPoint& p) { return p.x == x; }));
    }
    // AddSpectra shows its last spectrum in the strip.
    EXPECT_EQ(Window().m_spectrum->Spectrum(), Bluish);
    // An empty list empties the collection and the hull.
    g_colorimetry.AddSpectra({});
    EXPECT_TRUE(g_colorimetry.History().empty());
    EXPECT_TRUE(Window().m_chromaticity->Hull().empty());
}

// Over an L*a*b* image the window shows L*a*b* and delta E; what needs a
// spectrum shows nothing, so no value of another image stays beside them.
TEST_F(Colorimetry, LabOfALabImageShowsNothingThatNeedsASpectrum)
{
    Create();
    const auto file = dir_.path() / "picks.txt";
    Window().m_protocolFile->SetValue(file.string());
    Pick(White);
    Move(Reddish);
    const auto before = ResultFields();
    // An L*a*b* measurement as a move, after a white pick and a reddish move.
    g_colorimetry.SetLab({50.0f, 10.0f, -20.0f}, 0);
    const Lab white = LabOf(White);
    const double lab[3] = {50, 10, -20};
    EXPECT_EQ(Text(Window().m_L), "50.000");
    EXPECT_EQ(Text(Window().m_a), "10.000");
    EXPECT_EQ(Text(Window().m_b), "-20.000");
    // Delta E with type 0, dE 1976, from the white reference to the given L*a*b*.
    EXPECT_EQ(Text(Window().m_deltaE), F3(QVEX_DeltaE(0, nullptr, white.v, lab, nullptr)));
    for (const wxStaticText* field : {Window().m_x, Window().m_y, Window().m_xyY, Window().m_X, Window().m_Y,
                                      Window().m_Z, Window().m_R, Window().m_G, Window().m_B})
        EXPECT_EQ(Text(field), NoValue);
    const auto after = ResultFields();
    for (int i : {12, 13, 14})
        EXPECT_EQ(after[i], before[i]) << "the reference stays";
    EXPECT_TRUE(Window().m_spectrum->Spectrum().empty()) << "the strip is blank";
    EXPECT_FALSE(Window().m_chromaticity->HasPoint()) << "no cross";
    // SetLab with 0 collects nothing.
    EXPECT_EQ(g_colorimetry.History().size(), 1u);

    // A changed setting shows the L*a*b* again, not the last spectrum.
    Select(Window().m_metric, "dE 2000");
    EXPECT_EQ(Text(Window().m_L), "50.000");
    EXPECT_EQ(Text(Window().m_deltaE), F3(QVEX_DeltaE(2, nullptr, white.v, lab, nullptr)));
    EXPECT_EQ(Text(Window().m_X), NoValue);
    Select(Window().m_workingSpace, "sRGB");
    EXPECT_EQ(Text(Window().m_R), NoValue);

    // SetLab with 1 sets the reference yet writes no protocol line and collects nothing.
    g_colorimetry.SetLab({40.0f, -5.0f, 5.0f}, 1);
    EXPECT_EQ(Reference(), (std::array<std::string, 3>{"40.000", "-5.000", "5.000"}));
    EXPECT_EQ(ReadLines(file).size(), 1u);
    EXPECT_EQ(g_colorimetry.History().size(), 1u);
    g_colorimetry.SetLab({40.0f, -5.0f, 5.0f}, 0);
    EXPECT_EQ(Text(Window().m_deltaE), "0.000");

    // A spectrum fills every row again.
    Move(Bluish);
    EXPECT_EQ(Text(Window().m_X), F3(XYZOf(Bluish)[0]));
    EXPECT_EQ(Window().m_spectrum->Spectrum(), Bluish);
    EXPECT_TRUE(Window().m_chromaticity->HasPoint());
}

// Where the pointer measures nothing (beside the image) every value shows
// "–"; the reference, the collection and the protocol file stay.
TEST_F(Colorimetry, WhereNothingIsMeasuredNoValueIsShown)
{
    Create();
    const auto file = dir_.path() / "picks.txt";
    Window().m_protocolFile->SetValue(file.string());
    Window().m_rowId->SetValue("3");
    Pick(Reddish);
    Move(Bluish);
    const auto reference = Reference();
    // Nothing measured, as beside the image.
    g_colorimetry.ClearValues();
    const auto shown = ResultFields();
    for (const wxStaticText* field :
         {Window().m_x, Window().m_y, Window().m_xyY, Window().m_X, Window().m_Y, Window().m_Z, Window().m_R,
          Window().m_G, Window().m_B, Window().m_L, Window().m_a, Window().m_b, Window().m_deltaE})
        EXPECT_EQ(Text(field), NoValue);
    EXPECT_EQ(Reference(), reference);
    EXPECT_TRUE(Window().m_spectrum->Spectrum().empty());
    EXPECT_FALSE(Window().m_chromaticity->HasPoint());
    EXPECT_EQ(g_colorimetry.History().size(), 1u);
    // One collected point gives an empty hull.
    EXPECT_EQ(Window().m_chromaticity->Hull().size(), 0u) << "one point has no hull";
    EXPECT_EQ(ReadLines(file).size(), 1u);
    // The one pick counted the row ID from 3 to 4.
    EXPECT_EQ(Window().m_rowId->GetValue(), "4");

    // A changed setting has nothing to show again.
    Select(Window().m_metric, "dE 1994");
    Select(Window().m_workingSpace, "Apple RGB");
    EXPECT_EQ(ResultFields(), shown);
    EXPECT_EQ(ReadLines(file).size(), 1u);

    Move(Reddish);
    EXPECT_EQ(Text(Window().m_L), F3(LabOf(Reddish).v[0]));
    // 0.000 because the reference is Reddish, picked above.
    EXPECT_EQ(Text(Window().m_deltaE), "0.000");
    EXPECT_TRUE(Window().m_chromaticity->HasPoint());
}

// Draws into a 24-bit bitmap of the panel's size on white; the inner scope ends the DC before the
// bitmap is converted.
wxImage Drawn(wxWindow& panel, const std::function<void(wxDC&)>& draw)
{
    const wxSize size = panel.GetSize();
    wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        draw(dc);
    }
    return bitmap.ConvertToImage();
}

std::array<int, 3> Pixel(const wxImage& image, int x, int y)
{
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

TEST_F(Colorimetry, TheSpectrumStripIsTheAreaUnderTheCurveInWavelengthColours)
{
    Create();
    vistaro::CSpectrumPanel& panel = *Window().m_spectrum;
    panel.SetSize(350, 60);
    const wxImage zeros = Drawn(panel, [&](wxDC& dc) { panel.Draw(dc); });
    // The white rectangle with its black outline, nothing else.
    for (int x = 1; x < 349; ++x)
        for (int y = 1; y < 60; ++y)
            ASSERT_EQ(Pixel(zeros, x, y), (std::array<int, 3>{y == 59 ? 0 : 255, y == 59 ? 0 : 255, y == 59 ? 0 : 255}))
                << x << "," << y;

    panel.SetSpectrum(White);
    const wxImage full = Drawn(panel, [&](wxDC& dc) { panel.Draw(dc); });
    // Column i shows 380 + i nm on a strip 350 wide.
    struct Column {
        int x;
        std::array<int, 3> rgb;
    };
    for (const Column& c : {Column{0, {255, 0, 255}}, Column{30, {127, 0, 255}}, Column{100, {0, 204, 255}},
                            Column{150, {72, 255, 0}}, Column{200, {255, 255, 0}}, Column{300, {255, 0, 0}},
                            Column{349, {255, 0, 0}}})
        for (int y : {0, 1, 30, 58}) {
            // The top row is the line's end over the rectangle's outline.
            const auto shown = Pixel(full, c.x, y);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(shown[i], c.rgb[i], y == 0 ? 40 : 0) << c.x << "," << y;
        }

    // Nothing measured: the blank strip of the 36 zeros.
    panel.SetSpectrum({});
    const wxImage blank = Drawn(panel, [&](wxDC& dc) { panel.Draw(dc); });
    // An empty spectrum draws byte for byte what the start drew, over 350 * 60 * 3 bytes.
    EXPECT_TRUE(std::equal(zeros.GetData(), zeros.GetData() + 350 * 60 * 3, blank.GetData()));

    // Half height in the middle: 127.5 of 255 reaches row int(0.5 * 59).
    panel.SetSpectrum(Spectrum(36, 127.5f));
    const wxImage half = Drawn(panel, [&](wxDC& dc) { panel.Draw(dc); });
    // Row 27 lies above the fill and stays white; row 31 is filled with column 300's red.
    EXPECT_EQ(Pixel(half, 300, 27), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(Pixel(half, 300, 31), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(Colorimetry, TheDiagramDrawsTheCrossAndTheHullAsAClosedLine)
{
    Create();
    vistaro::CXYPanel& panel = *Window().m_chromaticity;
    // The diagram's fixed size, on which the pixel positions below depend.
    ASSERT_EQ(panel.GetSize(), wxSize(200, 225));
    const auto draw = [&] { return Drawn(panel, [&](wxDC& dc) { panel.Draw(dc); }); };
    panel.SetPoint(0.3333, 0.3333);
    // The cross without a hull, the base the later images are compared with.
    const wxImage empty = draw();
    // The cross at (83, 142) for (0.3333, 0.3333).
    for (const auto& [x, y] : {std::pair{83, 142}, std::pair{79, 142}, std::pair{86, 142}, std::pair{83, 138},
                               std::pair{83, 145}})
        EXPECT_EQ(Pixel(empty, x, y), (std::array<int, 3>{0, 0, 0})) << x << "," << y;

    panel.SetHull({{0.5, 0.5}});
    const wxImage single = draw();
    EXPECT_TRUE(std::equal(empty.GetData(), empty.GetData() + 200 * 225 * 3, single.GetData()))
        << "a hull of one point draws nothing";

    // (0.2, 0.6) -> (50, 75), (0.6, 0.6) -> (150, 75): the segment between.
    panel.SetHull({{0.2, 0.6}, {0.6, 0.6}});
    const wxImage segment = draw();
    // The segment in grey 50, 50, 50 at its midpoint; five pixels below it nothing changed.
    EXPECT_EQ(Pixel(segment, 100, 75), (std::array<int, 3>{50, 50, 50}));
    EXPECT_EQ(Pixel(segment, 100, 80), Pixel(empty, 100, 80));

    // Nothing measured: no cross, the diagram's own colours there.
    panel.ClearPoint();
    const wxImage noCross = draw();
    for (const auto& [x, y] : {std::pair{83, 142}, std::pair{79, 142}, std::pair{86, 142}, std::pair{83, 138},
                               std::pair{83, 145}})
        EXPECT_NE(Pixel(noCross, x, y), (std::array<int, 3>{0, 0, 0})) << x << "," << y;
    // ClearPoint removes the cross only.
    EXPECT_EQ(Pixel(noCross, 100, 75), (std::array<int, 3>{50, 50, 50})) << "the hull stays";
}

// The window reaches the object that fills it through its owner only: a
// setting redoes, a button clears, and its end is told.
TEST_F(Colorimetry, TheWindowCallsItsOwner)
{
    // Records the window's calls in order and the address its destructor reports.
    struct Owner final : vistaro::ColorimetryOwner {
        void Redo() override { calls.push_back("redo"); }
        void ClearHistory() override { calls.push_back("clear"); }
        void DialogDestroyed(vistaro::CColorimetryDialog* dialog) override { ended = dialog; }
        std::vector<std::string> calls;
        const vistaro::CColorimetryDialog* ended = nullptr;
    } owner;
    // Made with new so that delete runs the destructor that reports to the owner.
    auto* window = new vistaro::CColorimetryDialog(nullptr, owner, nullptr);
    Select(window->m_metric, "dE 2000");
    Fire(window->m_trackSpectrum, wxEVT_CHECKBOX);
    Fire(window->m_clearHull, wxEVT_BUTTON);
    // The metric's Select and the track checkbox each ask for a redo; the clear button asks to
    // clear.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"redo", "redo", "clear"}));
    const vistaro::CColorimetryDialog* address = window;
    delete window;
    // The destructor told the owner the window's own address.
    EXPECT_EQ(owner.ended, address);
}

TEST_F(Colorimetry, ScreenshotAfterPicks)
{
    Create();
    g_colorimetry.Show();
    Window().m_protocolFile->SetValue((dir_.path() / "picks.txt").string());
    Window().m_rowId->SetValue("1");
    Pick(Reddish);
    Pick(Bluish);
    Pick(Greenish);
    Pick(White);
    // A move after four picks: the fields show the move, the diagram four collected points and
    // their hull.
    Move(Sloped(true, 60, 180));
    // Lets the window lay itself out and paint before the screenshot.
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(vistaro_test::WriteScreenshot("colorimetry").empty());
}

} // namespace
