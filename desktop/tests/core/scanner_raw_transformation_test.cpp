// The raw-image transformation and the transformation settings record,
// against recording stand-ins of the imaging exports and the view manager.
#include "core/scanner_manager.h"

#include <gtest/gtest.h>

#include <qxapi/IConfiguration.h>

#include <test_support/scratch_dir.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/xml_configuration.h"
#include "vistaro_test/protocol_lines.h"
#include "vistaro_test/refused_settings.h"
#include "vistaro_test/scanner_fakes.h"

namespace {

using vistaro::TransformationSettings;
using vistaro_test::TakeProtocol;
using Strings = std::vector<std::string>;

// A configuration that records every write in order.
class RecordingConfiguration final : public IConfiguration {
public:
    // values keeps the latest value per key for Get, while writes keeps every Set in order,
    // repeated keys included. Tests can check both what the manager stores and in which order.
    std::map<std::string, std::string> values;
    Strings writes; // "key=value"
    void SetDirectory(const std::filesystem::path&) override {}
    std::filesystem::path GetDirectory() const override { return "/nonexistent"; }
    void Set(const std::string& key, const std::string& value) override
    {
        values[key] = value;
        writes.push_back(key + "=" + value);
    }
    std::string Get(const std::string& key, const std::string& fallback) const override
    {
        const auto found = values.find(key);
        // A key never set gives the caller's fallback, so an empty record behaves like a
        // configuration with nothing stored.
        return found == values.end() ? fallback : found->second;
    }
};

class RawTransformation : public ::testing::Test {
protected:
    // Drains lines left in the protocol so each test compares only its own.
    RawTransformation() { TakeProtocol(); }

    vistaro::CScannerManager& Manager()
    {
        // Built on first use, so a test can put values into configuration_ before the manager
        // reads them.
        if (!manager_)
            manager_ = std::make_unique<vistaro::CScannerManager>(
                configuration_, ui_, imaging_, [this]() -> vistaro::IViewManager& { return views_; });
        return *manager_;
    }

    // An 8-bit RGB raw image of 4 x 2 pixels with distinct samples.
    unsigned RawImage(int bits = 8, std::uint32_t org = org_rgb, int channels = 3,
                      std::int32_t encoding = encoding_unsigned)
    {
        raster_descriptor_t d(libutil::vector2t_t<int>{4, 2}, channels);
        d.bits_per_sample = bits;
        d.sample_encoding = encoding;
        d.channel_org = org;
        d.data = nullptr;
        // The store supplies the pixels because data is null. The samples are then written through
        // the stored descriptor as i × 7 + 1 truncated to a byte: 0 gives 1, 1 gives 8. For the 24
        // bytes of the default image this stays below 256, so the samples are distinct.
        const unsigned handle = imaging_.images.AddImage(d);
        const raster_descriptor_t& stored = imaging_.images.GetDescriptor(handle);
        for (int i = 0; i < stored.data_size; ++i)
            stored.data[i] = static_cast<unsigned char>(i * 7 + 1);
        // Forgets the store calls this setup made, so a test sees only the manager's.
        imaging_.images.calls.clear();
        return handle;
    }

    RecordingConfiguration configuration_;
    vistaro_test::RecordingScannerUi ui_;
    vistaro_test::RecordingImaging imaging_;
    vistaro_test::RecordingViews views_;
    std::unique_ptr<vistaro::CScannerManager> manager_;
};

TEST_F(RawTransformation, PushesTheSettingsInTheirOrderAndSkipsUnknownChoices)
{
    Manager().SetTransformationHandle(55);
    TransformationSettings& s = Manager().Settings();
    s.m_output_mc = 1;
    s.m_dynamicrange = 1;
    s.m_verticalreduction = 1;
    s.m_dynamicwr = 2;
    s.m_wrmode = 1;
    s.m_autocrop = true;
    s.m_crosstalk = true;
    s.m_meascond = "D50";
    s.m_vflip = true;
    s.m_gammavalue = 2.2;
    s.m_invGammaCorr = true;
    // The thirteen settings come first among the recorded calls, each as a typed call with its
    // key, in a fixed order that does not depend on the order the fields were set in.
    Manager().TransformRawImage(RawImage());
    // 2.2 is not exact as a float; the nearest float, 2.2000000476..., printed to nine significant
    // digits is 2.20000005, so the gamma reaches the library as a float. gamma_correction is 1
    // with this gamma and 0 with 1.0 below.
    const Strings pushed = {"string camoutputmode=16bit/ch (avg)", "string vertswbinning=average",
                            "string dynamicshading=after geo. transform", "string WR_mode=normal",
                            "int autocrop=1", "int darkcorrection=0", "int ctfilter=1", "string meascondition=D50",
                            "int horizontalflip=0", "int verticalflip=1", "int gamma_correction=1",
                            "float gamma_value=2.20000005", "int inverse_gamma_corr=1"};
    EXPECT_EQ(Strings(imaging_.calls.begin(), imaging_.calls.begin() + 13), pushed);

    imaging_.calls.clear();
    s.m_dynamicrange = 4; // auto: the library keeps its value
    // These choices push nothing, so only WR_mode, now cached for wrmode 0, and the condition
    // remain among the string settings.
    s.m_verticalreduction = 2;
    s.m_dynamicwr = -1;
    s.m_wrmode = 0;
    s.m_gammavalue = 1.0;
    Manager().TransformRawImage(RawImage());
    EXPECT_EQ(imaging_.With("string"), (Strings{"string WR_mode=cached", "string meascondition=D50"}));
    EXPECT_EQ(imaging_.With("int gamma"), Strings{"int gamma_correction=0"});
    EXPECT_EQ(imaging_.With("float"), Strings{"float gamma_value=1"});
}

// The four output selections, followed by the request calls and view calls they should cause, in
// that order.
struct RequestCase {
    const char* name;
    int mc, spectral, srgb, lab;
    Strings requests;
    Strings views;
};

void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << c.name;
}

class Requests : public RawTransformation, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Requests, AreAddedAndShownInTableOrder)
{
    const RequestCase& c = GetParam();
    Manager().SetTransformationHandle(55);
    TransformationSettings& s = Manager().Settings();
    s.m_output_mc = c.mc;
    s.m_output_spectral = c.spectral;
    s.m_output_sRGB = c.srgb;
    s.m_output_lab = c.lab;
    const unsigned raw = RawImage();
    Manager().TransformRawImage(raw);
    EXPECT_EQ(imaging_.With("request"), c.requests);
    // One transformation of the raw image, with the transformation handle set above.
    EXPECT_EQ(imaging_.With("transform"), Strings{"transform " + std::to_string(raw) + " 55 900"});
    // Results open in the fixed order multichannel, spectral, sRGB, L*a*b, whatever values select
    // them.
    EXPECT_EQ(views_.calls, c.views);
    EXPECT_TRUE(imaging_.With("delete").empty()) << "the job keeps its results";
    EXPECT_TRUE(ui_.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Requests,
    ::testing::Values(
        RequestCase{"multichannel_and_float_sRGB", 1, 0, 2, 0, {"request 2 -1", "request 1 6"},
                    {"open image - multichannel", "show 100 in image - multichannel#1", "open image - sRGB",
                     "show 101 in image - sRGB#3"}},
        RequestCase{"all_four", 1, 1, 1, 2, {"request 2 -1", "request 5 -1", "request 1 0", "request 4 6"},
                    {"open image - multichannel", "show 100 in image - multichannel#1", "open image - spectral",
                     "show 101 in image - spectral#3", "open image - sRGB", "show 102 in image - sRGB#5",
                     "open image - L*a*b", "show 103 in image - L*a*b#7"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The transformation handle, the multichannel selection and whether the raw image's conversion
// throws, then the expected box message and view calls.
struct FallbackCase {
    const char* name;
    unsigned transformation;
    int mc;
    bool conversionThrows;
    std::string message;
    Strings views;
};

void PrintTo(const FallbackCase& c, std::ostream* out)
{
    *out << c.name;
}

class Fallback : public RawTransformation, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallback, ShowsTheCorrectedRawImageAndDeletesTheJob)
{
    const FallbackCase& c = GetParam();
    Manager().SetTransformationHandle(c.transformation);
    Manager().Settings().m_output_mc = c.mc;
    imaging_.images.conversionThrows = c.conversionThrows;
    Manager().TransformRawImage(RawImage());
    // Exactly one box per run: the fallback's warning.
    EXPECT_EQ(ui_.messages, Strings{c.message});
    EXPECT_EQ(views_.calls, c.views);
    // No transformation runs in the fallback, yet the job is deleted as the last call.
    EXPECT_TRUE(imaging_.With("transform").empty());
    EXPECT_EQ(imaging_.calls.back(), "delete 900");
    // The one float setting shows the settings were pushed before the fallback was chosen.
    EXPECT_EQ(imaging_.With("float").size(), 1u) << "the library was configured";
}

const std::string NoOutput = "warning: No output specified; showing raw image.";
const std::string NoGeometry = "warning: No geometry handle available; showing raw image.\nCheck installation!";

// With no output, the raw image opens as handle 2. A zero geometry handle adds a hint to check the
// installation. When the conversion throws, the warning is still shown but no view opens.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fallback,
    ::testing::Values(FallbackCase{"no_output", 55, 0, false, NoOutput, {"open raw image", "show 2 in raw image#1"}},
                      FallbackCase{"no_geometry", 0, 1, false, NoGeometry, {"open raw image", "show 2 in raw image#1"}},
                      FallbackCase{"failed_conversion", 55, 0, true, NoOutput, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawTransformation, OverrideShowsACopyOfTheRawPixelsAndPushesNothing)
{
    // With override, nothing at all goes to the library, not even settings, and the raw pixels are
    // copied to handle 2 in the raw scanner image window.
    Manager().Settings().m_override = true;
    Manager().Settings().m_output_mc = 1;
    Manager().SetTransformationHandle(55);
    const unsigned raw = RawImage();
    Manager().TransformRawImage(raw);
    EXPECT_TRUE(imaging_.calls.empty()) << "no setting, no job";
    ASSERT_EQ(views_.calls, (Strings{"open raw scanner image", "show 2 in raw scanner image#1"}));
    const raster_descriptor_t& source = imaging_.images.GetDescriptor(raw);
    const raster_descriptor_t& copy = imaging_.images.GetDescriptor(2);
    EXPECT_NE(copy.data, source.data) << "the store owns the copy";
    ASSERT_EQ(copy.data_size, source.data_size);
    // Byte-for-byte equal to the source, though held in separate memory.
    EXPECT_EQ(std::memcmp(copy.data, source.data, static_cast<std::size_t>(source.data_size)), 0);
}

// A raw scan holds 8-bit codes, also in the 16-bit camera modes: 16-bit and
// floating-point RGB images are refused before the library sees them.
TEST_F(RawTransformation, AcceptsEightBitImagesOnly)
{
    // With override, an accepted image goes straight to the raw window, so two view calls mark
    // acceptance.
    Manager().Settings().m_override = true;
    struct Case {
        int bits;
        std::uint32_t org;
        int channels;
        bool accepted;
        std::int32_t encoding = encoding_unsigned;
    };
    // Only 8-bit unsigned images pass, RGB or multichannel. Each 16- or 32-bit image listed is
    // refused, whatever its organisation or encoding.
    for (const Case c : {Case{8, org_rgb, 3, true}, Case{8, org_multichannel, 12, true}, Case{16, org_rgb, 3, false},
                         Case{16, 4, 3, false}, Case{32, org_rgb, 3, false, encoding_float},
                         Case{16, org_grey, 1, false}, Case{32, org_spectral, 36, false}}) {
        views_.calls.clear();
        ui_.messages.clear();
        // TransformRaw reports the refusal in a message box instead of letting it escape.
        Manager().TransformRaw(RawImage(c.bits, c.org, c.channels, c.encoding));
        EXPECT_EQ(views_.calls.size(), c.accepted ? 2u : 0u) << c.bits << " bits, organisation " << c.org;
        EXPECT_EQ(ui_.messages,
                  c.accepted ? Strings{}
                             : Strings{"Raw-image transformation: Only a raw RGB image may be used for this transformation"});
    }
}

// One library failure: the transform's result code or a thrown exception, and the request result,
// then the expected code and text. reason is the library's own failure text, which replaces the
// code's name in the message when set.
struct FailureCase {
    const char* name;
    int transformResult;
    bool transformThrows;
    int requestResult;
    int code;
    std::string text;
    std::string reason = {}; // the library's TransformFailure
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class LibraryFailure : public RawTransformation, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LibraryFailure, RaisesTheCodeDeletesTheJobAndOpensNothing)
{
    const FailureCase& c = GetParam();
    Manager().SetTransformationHandle(55);
    Manager().Settings().m_output_mc = 1;
    Manager().Settings().m_output_lab = 1;
    imaging_.transformResult = c.transformResult;
    imaging_.transformThrows = c.transformThrows;
    imaging_.requestResult = c.requestResult;
    imaging_.transformFailure = c.reason;
    // The library's last error, which the failed-request case reports as its code.
    imaging_.lastError = 6;
    // ADD_FAILURE marks a run that threw nothing, since the checks after the catch hold either
    // way.
    try {
        Manager().TransformRawImage(RawImage());
        ADD_FAILURE() << "nothing thrown";
    } catch (const IImageManager::Exception& error) {
        EXPECT_EQ(std::string(error.what()), c.text);
        EXPECT_EQ(error.code, c.code);
    }
    // Whatever fails, nothing opens and the job is deleted last.
    EXPECT_TRUE(views_.calls.empty());
    EXPECT_EQ(imaging_.calls.back(), "delete 900");
    TakeProtocol();
}

// Code 9 appears with its name. Code 8 with a reason shows the reason instead. A thrown exception
// gives code 17 with its own text. A failed request (-1) takes code 6 from the last error.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryFailure,
    ::testing::Values(FailureCase{"code", 9, false, -2, 9, "raw transformation failed: InvalidParameter"},
                      FailureCase{"code_with_the_librarys_reason", 8, false, -2, 8,
                                  "raw transformation failed: raw image: expected packed 8-bit RGB pixels",
                                  "raw image: expected packed 8-bit RGB pixels"},
                      FailureCase{"exception", 0, true, -2, 17, "raw transformation failed: out of memory"},
                      FailureCase{"request", 0, false, -1, 6, "raw transformation failed: InvalidJob"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawTransformation, RequestWithoutResultGetsALineAndTheOthersOpen)
{
    Manager().SetTransformationHandle(55);
    Manager().Settings().m_output_mc = 1;
    Manager().Settings().m_output_sRGB = 1;
    // The first request, for multichannel, yields no image. That result gets a protocol line, and
    // the sRGB result still opens as 101.
    imaging_.results[0] = 0;
    Manager().TransformRawImage(RawImage());
    EXPECT_EQ(views_.calls, (Strings{"open image - sRGB", "show 101 in image - sRGB#1"}));
    EXPECT_EQ(TakeProtocol(), "the transformation gave no image - multichannel\n");
}

// Each result gets its view: one whose view fails leaves the store, and the
// results after it still open; the failure is logged and raised at the end.
TEST_F(RawTransformation, AResultWhoseViewFailsLeavesTheStoreAndTheLaterOnesStillOpen)
{
    Manager().SetTransformationHandle(55);
    TransformationSettings& s = Manager().Settings();
    s.m_output_mc = 1;
    s.m_output_spectral = 1;
    s.m_output_sRGB = 1;
    // Three store images serve as the library's results, handles 1, 2 and 3, so the raw image
    // added next is 4.
    for (int i = 0; i < 3; ++i)
        imaging_.results[i] = RawImage(); // 1, 2, 3
    views_.failing = {"image - spectral"};
    const unsigned raw = RawImage();
    // The failure is raised only after the later sRGB result has opened.
    EXPECT_THROW(Manager().TransformRawImage(raw), IImageManager::Exception);
    EXPECT_EQ(views_.calls, (Strings{"open image - multichannel", "show 1 in image - multichannel#1",
                                     "open image - spectral", "failed 2 in image - spectral#3", "open image - sRGB",
                                     "show 3 in image - sRGB#5"}));
    // Image 2 is removed because no view took it; image 3 is kept, and the raw image is untouched.
    EXPECT_EQ(imaging_.images.images.count(2), 0u) << "no view owns it";
    EXPECT_EQ(imaging_.images.images.count(3), 1u);
    EXPECT_EQ(imaging_.images.images.count(raw), 1u) << "the caller's image stays";
    EXPECT_EQ(TakeProtocol(), "image - spectral not shown: unknown image handle\n");
}

// override, transformation handle and the four output selections, then whether the unknown
// condition M9 must be refused.
struct ConditionCase {
    const char* name;
    bool override;
    unsigned transformation;
    int mc, spectral, srgb, lab;
    bool refused;
};

void PrintTo(const ConditionCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnknownCondition : public RawTransformation, public ::testing::WithParamInterface<ConditionCase> {};

// Results made from spectra need a condition the library has loaded; the
// others do not ask.
TEST_P(UnknownCondition, IsRefusedBeforeAnythingHappensWhenTheResultsNeedSpectra)
{
    const ConditionCase& c = GetParam();
    Manager().SetTransformationHandle(c.transformation);
    TransformationSettings& s = Manager().Settings();
    s.m_override = c.override;
    s.m_output_mc = c.mc;
    s.m_output_spectral = c.spectral;
    s.m_output_sRGB = c.srgb;
    s.m_output_lab = c.lab;
    s.m_meascond = "M9";
    const unsigned raw = RawImage();
    // Multichannel only, override and a zero geometry handle do not reach the condition check, so
    // M9 passes in those cases.
    if (!c.refused) {
        EXPECT_NO_THROW(Manager().TransformRawImage(raw));
        EXPECT_FALSE(views_.calls.empty());
        return;
    }
    try {
        Manager().TransformRawImage(raw);
        ADD_FAILURE() << "nothing thrown";
    } catch (const vistaro::VistaroException& error) {
        EXPECT_EQ(error.message, "unknown measurement condition M9");
        EXPECT_FALSE(error.fatal);
    }
    // The condition query is the only library call, made before any setting or job.
    EXPECT_EQ(imaging_.calls, Strings{"condition M9"}) << "no setting, no job";
    EXPECT_TRUE(views_.calls.empty());
    EXPECT_EQ(TakeProtocol(), "unknown measurement condition M9\n");

    imaging_.calls.clear();
    // M2 passes the same check, and the transformation runs.
    s.m_meascond = "M2";
    Manager().TransformRawImage(raw);
    EXPECT_EQ(imaging_.With("transform").size(), 1u) << "a loaded condition";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownCondition,
                         ::testing::Values(ConditionCase{"spectral", false, 55, 1, 1, 0, 0, true},
                                           ConditionCase{"sRGB", false, 55, 0, 0, 2, 0, true},
                                           ConditionCase{"lab", false, 55, 0, 0, 0, 1, true},
                                           ConditionCase{"multichannel_only", false, 55, 1, 0, 0, 0, false},
                                           ConditionCase{"override", true, 55, 0, 1, 0, 0, false},
                                           ConditionCase{"no_geometry", false, 0, 0, 1, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Before the library is asked anything: an output gamma not above 0, whose
// results would be all white, wherever the raw pipeline runs; then an empty
// condition where results need one.
TEST_F(RawTransformation, AGammaNotAbove0AndAnEmptyConditionAreRefusedFirst)
{
    Manager().SetTransformationHandle(55);
    TransformationSettings& s = Manager().Settings();
    const std::string gamma = "output gamma: enter a value above 0";
    const std::string condition = "enter a measurement condition";
    // Each case gives a gamma, condition, outputs and override, then the expected refusal.
    // Override skips both checks; an empty or blank condition is refused only when spectra are
    // selected, and a bad gamma is reported before a bad condition.
    const struct {
        const char* name;
        double gamma;
        const char* condition;
        int mc, spectral;
        bool override;
        std::string refusal; // empty: transformed
    } cases[] = {
        {"gamma 0", 0.0, "M2", 0, 1, false, gamma},
        {"negative gamma", -2.5, "M2", 0, 1, false, gamma},
        {"gamma before the condition", -1.0, "", 0, 1, false, gamma},
        {"gamma, no spectra", 0.0, "M2", 1, 0, false, gamma},
        {"gamma, raw shown untransformed", 0.0, "M2", 0, 1, true, ""},
        {"smallest gamma", 0.001, "M2", 0, 1, false, ""},
        // Above 0 as a double, 0 as the float the library gets.
        {"gamma 0 as a float", 1e-50, "M2", 0, 1, false, gamma},
        {"smallest float gamma", 1e-45, "M2", 0, 1, false, ""},
        {"empty condition", 1.0, "", 0, 1, false, condition},
        {"blank condition", 1.0, "  ", 0, 1, false, condition},
        {"empty condition, no spectra", 1.0, "", 1, 0, false, ""},
    };
    // 1e-50 lies below half the smallest float (about 1.4e-45), so it converts to 0 and is
    // refused. 1e-45 lies above that half, about 0.7e-45, so it rounds up to the smallest float
    // and passes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.m_gammavalue = c.gamma;
        s.m_meascond = c.condition;
        s.m_output_mc = c.mc;
        s.m_output_spectral = c.spectral;
        s.m_override = c.override;
        const unsigned raw = RawImage();
        // Clears what the previous case left, so only this run's library and view calls are
        // compared.
        imaging_.calls.clear();
        views_.calls.clear();
        if (c.refusal.empty()) {
            EXPECT_NO_THROW(Manager().TransformRawImage(raw));
            if (c.override)
                EXPECT_FALSE(views_.calls.empty());
            else
                EXPECT_EQ(imaging_.With("transform").size(), 1u);
            TakeProtocol();
            continue;
        }
        try {
            Manager().TransformRawImage(raw);
            ADD_FAILURE() << "nothing thrown";
        } catch (const vistaro::VistaroException& error) {
            EXPECT_EQ(error.message, c.refusal);
            EXPECT_FALSE(error.fatal);
        }
        // A refusal comes before any library call, the condition query included.
        EXPECT_EQ(imaging_.calls, Strings{}) << "no setting, no job";
        EXPECT_TRUE(views_.calls.empty());
        EXPECT_EQ(TakeProtocol(), c.refusal + "\n");
    }
}

TEST(TransformationSettings, EmptyConfigurationGivesTheDefaults)
{
    RecordingConfiguration empty;
    const TransformationSettings s(empty);
    // Equal to a default-built record: every missing key takes its default.
    EXPECT_EQ(s, TransformationSettings{});
    EXPECT_EQ(s.m_meascond, "M2");
    EXPECT_EQ(s.m_setupid, "default");
    EXPECT_EQ(s.m_gammavalue, 1.0);
    EXPECT_EQ(s.m_output_sRGB, 0);
}

TEST(TransformationSettings, StoresAllKeysInTableOrder)
{
    RecordingConfiguration configuration;
    TransformationSettings s;
    s.Store(configuration);
    const Strings expected = {
        "m_dynamicrange=0",    "m_verticalreduction=0", "m_dynamicwr=0",        "m_wrmode=0",
        "m_wrcacheimage=",     "m_darkcorr=0",          "m_override=0",         "m_crosstalk=0",
        "m_meascond=M2",       "m_crop_left=0",         "m_crop_top=0",         "m_crop_right=0",
        "m_crop_bottom=0",     "m_hflip=0",             "m_vflip=0",            "m_autocrop=0",
        "m_setupid=default",   "m_autosave=0",          "m_autosavepath=",      "m_autosaveformat=",
        "m_output_mc=0",       "m_output_spectral=0",   "m_output_sRGB=0",      "m_output_lab=0",
        "m_output_mrgb=0",     "m_gammavalue=1",        "m_invGammaCorr=0"};
    // All 27 keys are written once each, in a fixed order. Booleans are written as 0 or 1, and
    // empty strings leave nothing after '='.
    EXPECT_EQ(configuration.writes, expected);

    s.m_gammavalue = 2.25;
    s.Store(configuration);
    // 2.25 is written as 2.25, while 1.0 was written as 1 above.
    EXPECT_EQ(configuration.values["m_gammavalue"], "2.25");
}

TEST(TransformationSettings, CropValuesSurviveARestart)
{
    test_support::scratch_dir dir;
    const auto file = dir.path() / "vistaro.xml";
    {
        // The inner scope ends the first configuration after saving, so the reload sees only the
        // file.
        vistaro::CXMLConfiguration configuration;
        TransformationSettings s;
        s.m_crop_left = 12;
        // A negative crop value and a path string both survive the XML round trip.
        s.m_crop_bottom = -3;
        s.m_autosavepath = "/scans";
        s.Store(configuration);
        configuration.Save(file);
    }
    vistaro::CXMLConfiguration restarted;
    restarted.Load(file);
    const TransformationSettings s(restarted);
    EXPECT_EQ(s.m_crop_left, 12);
    EXPECT_EQ(s.m_crop_bottom, -3);
    EXPECT_EQ(s.m_autosavepath, "/scans");
}

// The manager starts with the default of a stored value that does not
// convert, which is refused.
TEST_F(RawTransformation, StoredValueThatDoesNotConvertIsRefusedAndTheManagerTakesTheDefault)
{
    configuration_.Set("m_output_mc", "two");
    configuration_.Set("m_output_sRGB", "2");
    // Constructed before the manager, so it catches refusals made while the manager reads its
    // settings.
    vistaro_test::RefusedSettings refused;
    // "two" does not convert and falls back to 0, while "2" converts.
    EXPECT_EQ(Manager().Settings().m_output_mc, 0);
    EXPECT_EQ(Manager().Settings().m_output_sRGB, 2);
    ASSERT_EQ(refused.list.size(), 1u);
    EXPECT_EQ(refused.list[0].key, "m_output_mc");
    EXPECT_EQ(refused.list[0].value, "two");
}

TEST_F(RawTransformation, EditStoresOnlyWhenTheDialogEndsWithOk)
{
    ui_.onEdit = [](TransformationSettings& s) {
        s.m_crop_top = 7;
        // The dialog ends without OK, so nothing is written despite the edit.
        return false;
    };
    Manager().EditTransformationSettings();
    EXPECT_TRUE(configuration_.writes.empty());

    ui_.onEdit = [](TransformationSettings& s) {
        s.m_crop_top = 7;
        return true;
    };
    Manager().EditTransformationSettings();
    // OK stores the whole record, all 27 keys, not just the changed one.
    EXPECT_EQ(configuration_.writes.size(), 27u);
    EXPECT_EQ(configuration_.values["m_crop_top"], "7");
}

} // namespace
