// The raw-image transformation of the scanner manager.
#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <vector>

#include "core/exceptions.h"
#include "core/protocol.h"
#include "core/qxapi_binding.h"
#include "core/scanner_manager.h"
#include "core/view_manager.h"
#include "core/work.h"

namespace vistaro {

namespace {

// Used as x1 and y1 of every request so each region covers the whole image.
constexpr int RegionEnd = 100000; // the library clamps the region to the image

// The choice texts of a settings index, null for an index that sets nothing.
const char* Choice(int index, std::initializer_list<const char*> texts)
{
    // An index outside the list, such as -1, or 4 with four texts, gives null, which setText in
    // PushSettings skips.
    return index >= 0 && index < static_cast<int>(texts.size()) ? texts.begin()[index] : nullptr;
}

// Forwards each call directly to the QVEX exports; only the two failure queries add anything,
// turning a VistaroException from the binding into an empty text.
class BoundImaging final : public ScannerImaging {
public:
    unsigned DeSerializeTransform(const char* xml) override { return QVEX_DeSerializeTransform(xml); }
    unsigned CalibrateTransform(unsigned chartImage) override
    {
        return QVEX_CalibrateTransformEx(chartImage, 0, nullptr);
    }
    const char* SerializeTransform(unsigned transformation) override { return QVEX_SerializeTransform(transformation); }
    void SetConfigurationString(const char* key, const char* value) override { QVEX_SetConfigurationString(key, value); }
    void SetConfigurationInt(const char* key, int value) override { QVEX_SetConfigurationInt(key, value); }
    void SetConfigurationFloat(const char* key, float value) override { QVEX_SetConfigurationFloat(key, value); }
    unsigned CreateJobDescriptor() override { return QVEX_CreateJobDescriptor(); }
    int AddRequest(unsigned job, int type, int x0, int y0, int x1, int y1) override
    {
        return QVEX_JobDescriptorAddRequest(job, type, x0, y0, x1, y1);
    }
    int AddRequestEx(unsigned job, int type, int format, int x0, int y0, int x1, int y1) override
    {
        return QVEX_JobDescriptorAddRequestEx(job, type, format, x0, y0, x1, y1);
    }
    unsigned GetResult(unsigned job, int index) override { return QVEX_JobDescriptorGetResult(job, index); }
    int TransformImage(unsigned image, unsigned transformation, unsigned job) override
    {
        return QVEX_TransformImage(image, transformation, job);
    }
    std::string TransformFailure() override
    {
        // A library without the function gives no reason.
        try {
            return QVEX_GetTransformFailure();
        } catch (const VistaroException&) {
            return {};
        }
    }
    int DeleteObject(unsigned handle) override { return QVEX_DeleteObject(handle); }
    int GetLastError() override { return QVEX_GetLastError(); }
    const char* TranslateError(unsigned code) override { return QVEX_TranslateError(code); }
    bool HasMeasurementCondition(const char* name) override { return QVEX_HasMeasurementCondition(name) == 1; }
    std::string MeasurementConditionFailure(const char* name) override
    {
        // A library without the function gives no reason.
        try {
            return QVEX_GetMeasurementConditionFailure(name);
        } catch (const VistaroException&) {
            return {};
        }
    }
    IImageManager& Images() override { return ImageStore(); }
};

} // namespace

ScannerImaging& BoundScannerImaging()
{
    // A function-local static: one instance, built on the first call.
    static BoundImaging imaging;
    return imaging;
}

namespace {

// A setting the transformation cannot use: the protocol line and the
// exception (not fatal) with the same text.
[[noreturn]] void RefuseSetting(const std::string& text)
{
    // Logged before throwing, so the protocol holds the text whatever the caller does with the
    // exception.
    g_protocol.Append(text + "\n");
    throw VistaroException(text, false);
}

} // namespace

void RequireMeasurementCondition(ScannerImaging& imaging, const std::string& name)
{
    // True for an empty name and for one of spaces and tabs only: find_first_not_of then finds
    // nothing.
    if (name.find_first_not_of(" \t") == std::string::npos)
        RefuseSetting(MeasurementConditionRefusal);
    // A loaded condition passes without a protocol line.
    if (imaging.HasMeasurementCondition(name.c_str()))
        return;
    const std::string failure = imaging.MeasurementConditionFailure(name.c_str());
    // The library's reason picks the message: for name A and reason R the text is "measurement
    // condition A not loaded: R".
    RefuseSetting(failure.empty() ? "unknown measurement condition " + name
                                  : "measurement condition " + name + " not loaded: " + failure);
}

void CScannerManager::TransformRaw(unsigned image)
{
    // A raw scan holds 8-bit codes, also in the 16-bit camera modes.
    if (m_imaging.Images().GetDescriptor(image).bits_per_sample != 8) {
        m_ui.Message("Only a raw RGB image may be used for this transformation", "Raw-image transformation",
                     ScannerUi::Icon::None);
        return;
    }
    // The result is not used here: unlike Scan, nothing keeps the raw image when no window was
    // opened.
    TransformRawImage(image);
}

void CScannerManager::PushSettings()
{
    const TransformationSettings& s = m_settings;
    // A setting whose index maps to no choice leaves the library's earlier value for that key
    // untouched.
    const auto setText = [this](const char* key, const char* value) {
        if (value)
            m_imaging.SetConfigurationString(key, value);
    };
    setText("camoutputmode",
            Choice(s.m_dynamicrange, {"8bit/ch", "16bit/ch (avg)", "16bit/ch (even)", "16bit/ch (odd)"}));
    setText("vertswbinning", Choice(s.m_verticalreduction, {"subsample", "average"}));
    setText("dynamicshading", Choice(s.m_dynamicwr, {"off", "before geo. transform", "after geo. transform"}));
    setText("WR_mode", Choice(s.m_wrmode, {"cached", "normal"}));
    m_imaging.SetConfigurationInt("autocrop", s.m_autocrop);
    m_imaging.SetConfigurationInt("darkcorrection", s.m_darkcorr);
    m_imaging.SetConfigurationInt("ctfilter", s.m_crosstalk);
    m_imaging.SetConfigurationString("meascondition", s.m_meascond.c_str());
    m_imaging.SetConfigurationInt("horizontalflip", s.m_hflip);
    m_imaging.SetConfigurationInt("verticalflip", s.m_vflip);
    // A gamma of exactly 1 turns gamma correction off; the value itself is still pushed.
    m_imaging.SetConfigurationInt("gamma_correction", s.OutputGamma() == 1.0f ? 0 : 1);
    m_imaging.SetConfigurationFloat("gamma_value", s.OutputGamma());
    m_imaging.SetConfigurationInt("inverse_gamma_corr", s.m_invGammaCorr);
}

void CScannerManager::RequireConditionOfResults()
{
    const TransformationSettings& s = m_settings;
    // Without a transformation the corrected raw image is shown instead.
    if (s.m_override || m_transformation == 0)
        return;
    // Only spectral, sRGB and L*a*b outputs need the condition; a request for multichannel output
    // alone skips the check.
    if (s.m_output_spectral >= 1 || s.m_output_sRGB >= 1 || s.m_output_lab >= 1)
        RequireMeasurementCondition(m_imaging, s.m_meascond);
}

bool CScannerManager::TransformRawImage(unsigned raw)
{
    // The override shows the raw image unchanged, skips every check and library setting below, and
    // counts as shown.
    if (m_settings.m_override) {
        ShowUntransformedRaw(raw);
        return true;
    }
    // The library refuses such a gamma; the operator learns where to mend it.
    if (!(m_settings.OutputGamma() > 0.0f))
        RefuseSetting(OutputGammaRefusal);
    // Checked before PushSettings, so a refused condition leaves the library configuration
    // unchanged.
    RequireConditionOfResults();
    PushSettings();
    // From here the job is deleted by fail or by ShowCorrectedRaw; after a successful
    // transformation it stays, as its results are shown.
    const unsigned job = m_imaging.CreateJobDescriptor();
    const auto fail = [this, job](const std::string& reason, int code) {
        m_imaging.DeleteObject(job);
        throw IImageManager::Exception("raw transformation failed: " + reason, code);
    };
    // Turns an error code into the library's own text for the exception.
    const auto failWithCode = [&](int code) { fail(m_imaging.TranslateError(code), code); };
    struct Request {
        int index;
        const char* window;
    };
    std::vector<Request> requests;
    const auto add = [&](int index, const char* window) {
        // -1 is the library's mark of a refused request; the job is deleted and the exception ends
        // the method.
        if (index == -1)
            failWithCode(m_imaging.GetLastError());
        requests.push_back({index, window});
    };
    const TransformationSettings& s = m_settings;
    if (s.m_output_mc >= 1)
        add(m_imaging.AddRequest(job, RequestMultichannel, 0, 0, RegionEnd, RegionEnd), "image - multichannel");
    if (s.m_output_spectral >= 1)
        add(m_imaging.AddRequest(job, RequestSpectral, 0, 0, RegionEnd, RegionEnd), "image - spectral");
    if (s.m_output_sRGB >= 1)
        add(m_imaging.AddRequestEx(job, RequestRGBClamped, s.m_output_sRGB == 1 ? SampleFormatU8 : SampleFormatFloat,
                                   0, 0, RegionEnd, RegionEnd),
            "image - sRGB");
    if (s.m_output_lab >= 1)
        add(m_imaging.AddRequestEx(job, RequestLab, s.m_output_lab == 1 ? SampleFormatU8 : SampleFormatFloat,
                                   0, 0, RegionEnd, RegionEnd),
            "image - L*a*b");
    // With no output chosen or no transformation loaded, the raw image is only corrected and
    // shown.
    if (requests.empty() || m_transformation == 0)
        return ShowCorrectedRaw(raw, job);
    int code = 0;
    std::string reason; // the library's, on the thread that asked
    // The reason is read inside the job, right after the call, because TransformFailure reports
    // the calling thread's last failure; code and reason reach the outer scope by reference.
    const CWork<void> work(
        [&] {
            code = m_imaging.TransformImage(raw, m_transformation, job);
            if (code != 0)
                reason = m_imaging.TransformFailure();
        },
        "Transforming");
    // The library's own words where it gave any.
    if (work.failed() && !work.error().empty())
        fail(work.error(), ImageProcessingError);
    // A failed job without its own text falls back to the library's wording of
    // ImageProcessingError.
    if (work.failed())
        failWithCode(ImageProcessingError);
    // The library's reason is preferred to the generic translation of the same code.
    if (code != 0 && !reason.empty())
        fail(reason, code);
    if (code != 0)
        failWithCode(code);
    // The job owns its results, which the new windows show: it is kept.
    std::vector<NewViewImage> results;
    for (const Request& request : requests) {
        // A zero handle means a request produced nothing; it is logged and left out instead of
        // failing the whole transformation.
        const unsigned result = m_imaging.GetResult(job, request.index);
        if (result == 0)
            g_protocol.Append(std::string("the transformation gave no ") + request.window + "\n");
        else
            results.push_back({result, request.window});
    }
    ShowImagesInNewViews(m_views(), m_imaging.Images(), results);
    // True when at least one result window was opened.
    return !results.empty();
}

bool CScannerManager::ShowCorrectedRaw(unsigned raw, unsigned job)
{
    // Deletes the job on every return from this method, since none of its results are shown.
    struct JobRelease {
        ScannerImaging& imaging;
        unsigned job;
        ~JobRelease() { imaging.DeleteObject(job); }
    } release{m_imaging, job};
    // The descriptor of the registered raw image, taken outside the job for the conversion inside
    // it.
    const raster_descriptor_t copy = m_imaging.Images().GetDescriptor(raw);
    unsigned converted = 0;
    const CWork<void> work([&] { converted = m_imaging.Images().ConvertRawImageDefault(copy); }, "Transforming");
    // Shown whatever the conversion gave; the text names which cause sent the image here.
    m_ui.Message(m_transformation == 0 ? "No geometry handle available; showing raw image.\nCheck installation!"
                                       : "No output specified; showing raw image.",
                 "warning", ScannerUi::Icon::Warning);
    // False for a failed or empty conversion, so Scan keeps the raw scan as a copy instead.
    if (work.failed() || converted == 0)
        return false;
    ShowImageInNewView(m_views(), m_imaging.Images(), converted, "raw image");
    return true;
}

unsigned CScannerManager::CopyImage(const raster_descriptor_t& source)
{
    // A descriptor of the same geometry with no pixels, so the store supplies the memory that
    // copy_pixel_data then fills.
    raster_descriptor_t empty = source;
    empty.data = nullptr;
    empty.source = nullptr;
    empty.use_source = false;
    empty.data_size = 0;
    IImageManager& images = m_imaging.Images();
    const unsigned copy = images.AddImage(empty);
    raster_descriptor_t target = images.GetDescriptor(copy);
    // On a failed copy the half-made image is removed before throwing, so no empty image stays
    // registered.
    if (copy_pixel_data(target, source) != 0) {
        images.RemoveImage(copy);
        throw IScannerBase::Exception("invalid image from scanner");
    }
    return copy;
}

void CScannerManager::ShowUntransformedRaw(unsigned raw)
{
    const raster_descriptor_t source = m_imaging.Images().GetDescriptor(raw);
    // Checked here because TransformRaw with the override reaches this path without passing
    // through Scan's check.
    CheckScannerImage(source);
    ShowImageInNewView(m_views(), m_imaging.Images(), CopyImage(source), "raw scanner image");
}

void CScannerManager::KeepRawScan(unsigned raw)
{
    // Any failure is logged and swallowed, so keeping the scan never replaces the exception Scan
    // is passing on.
    try {
        ShowUntransformedRaw(raw);
    } catch (const std::exception& error) {
        g_protocol.Append(std::string("the raw scan could not be kept: ") + error.what() + "\n");
    } catch (...) {
        g_protocol.Append("the raw scan could not be kept\n");
    }
}

} // namespace vistaro
