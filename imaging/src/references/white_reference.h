// White references: per-column brightness of a white target, used by the
// shading correction to divide out illumination and sensor differences.
//
// A static reference holds per-channel column profiles computed from an
// image of a white target. A dynamic (parametric) reference holds only the
// position of the white band after the sync marker; the shading correction
// measures the profiles in every scan.
//
// References live in WhiteReferenceRegistry under their handles; the default
// reference sits under DefaultWhiteReferenceHandle (2) once initialisation
// created it, and is rebuilt whenever one of its configuration keys is set.
// Lookups hand out plain pointers into the registry: a pointer stays valid
// until the entry is replaced (copy the registry's shared pointer to keep a
// reference alive across a replacement).
//
// Nothing here is locked: callers serialise their calls into the library.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include <lattix/raster_descriptor.h>

#include "base/handle_registry.h"

// Position and levels of a dynamic reference's band. Copied as a whole.
struct WhiteReferenceParameters {
    double start = 0.0;       // band start, millimetres after the sync position
    double end = 0.0;         // band end, millimetres after the sync position
    double targetLevel = 220.0;
    double minLevel = 0.0;    // profile values at or below it are not corrected
    bool showArea = false;    // paint the band's first and last row
};

// The interface of a white reference (a struct, as the C header names it).
// Objects are made only by the factories below and owned by shared pointers
// to the concrete class, so the interface has no virtual destructor.
struct WhiteReference {
public:
    // The shading correction corrects anything at all.
    virtual bool IsShadingEnabled() const = 0;
    // 1: dynamic (band measured in each scan); 0: static (stored profiles).
    virtual int IsParametric() const = 0;
    // 1: the rectification applies the shading after the geometric transform.
    virtual int IsAfterGeoTransform() const = 0;
    // Profile length in columns; 0 until profiles exist.
    virtual int GetWidth() const = 0;
    // Number of profiles; 0 until profiles exist.
    virtual int GetChannelCount() const = 0;
    // One profile of GetWidth() floats per channel.
    virtual const std::vector<std::vector<float>>* GetProfiles() const = 0;
    // GetChannelCount() x GetWidth() floats, [column * channels + channel].
    virtual const std::vector<float>* GetInterleavedProfile() const = 0;
    virtual const WhiteReferenceParameters* GetParameters() const = 0;
    virtual const std::string& GetName() const = 0;
    // Makes the reference static with the column means of every channel of
    // the image over all its rows. An unknown handle throws the image store's
    // IImageManager::Exception (code 5) and leaves the reference unchanged.
    virtual void ComputeFromImage(unsigned imageHandle) = 0;

protected:
    WhiteReference() = default;
    ~WhiteReference() = default;
    WhiteReference(const WhiteReference&) = default;
    WhiteReference& operator=(const WhiteReference&) = default;
};

class CWhiteReference final : public WhiteReference {
public:
    CWhiteReference(std::string name, bool shadingEnabled, int parametric, int afterGeoTransform,
                    const WhiteReferenceParameters& parameters);

    bool IsShadingEnabled() const override { return shading_enabled_; }
    int IsParametric() const override { return parametric_; }
    int IsAfterGeoTransform() const override { return after_geo_transform_; }
    int GetWidth() const override { return width_; }
    int GetChannelCount() const override { return channel_count_; }
    const std::vector<std::vector<float>>* GetProfiles() const override { return &profiles_; }
    const std::vector<float>* GetInterleavedProfile() const override { return &interleaved_; }
    const WhiteReferenceParameters* GetParameters() const override { return &parameters_; }
    const std::string& GetName() const override { return name_; }
    void ComputeFromImage(unsigned imageHandle) override;

private:
    bool shading_enabled_;
    std::string name_;
    int parametric_;
    int after_geo_transform_;
    int channel_count_ = 0;
    int width_ = 0;
    WhiteReferenceParameters parameters_;
    std::vector<std::vector<float>> profiles_;
    std::vector<float> interleaved_;
};

namespace qxapi {

// Handle to reference, ascending. Entries are replaced, never removed, and
// never null.
HandleRegistry<std::shared_ptr<CWhiteReference>>& WhiteReferenceRegistry();

// A static reference (parametric 0) with the profiles of the image; parameters
// start 0, end 0, target level 220, minimum level 0. An unknown image handle
// throws the image store's exception.
std::shared_ptr<CWhiteReference> MakeWhiteReferenceFromImage(const std::string& name, bool shadingEnabled,
                                                             int parametric, int afterGeoTransform,
                                                             unsigned imageHandle);

// A reference with a copy of the parameters and no profiles.
std::shared_ptr<CWhiteReference> MakeWhiteReferenceFromParameters(const std::string& name, bool shadingEnabled,
                                                                  int parametric, int afterGeoTransform,
                                                                  const WhiteReferenceParameters& parameters);

// The default reference, or null before initialisation created it (logged
// as "severe API error: default white reference was not created.").
WhiteReference* GetDefaultWhiteReference();

// The reference of the handle; an unregistered handle (0 included) logs a
// warning and gives the default (null when there is none).
WhiteReference* GetWhiteReference(unsigned handle);

// Handle of the first reference, in ascending handle order, whose name equals
// `name` exactly; 0 when none does.
unsigned FindWhiteReferenceHandle(const std::string& name);

// Unit text to unit index (0 nm, 1 um, 2 mm, 3 cm, 4 m, 5 in, 6 ft). Built on
// first use; an unknown unit text is added with index 0.
std::map<std::string, int>& LengthUnits();

// A length "<number>[ ]<unit>" in millimetres; a missing or unknown unit means
// nanometres. Throws boost::bad_lexical_cast when the text holds no valid
// number (the number part is the text up to its last decimal digit).
double ParseLength(const std::string& text);

// (Re)builds the default reference from WR_mode, WR_default_file (a relative
// path lies in the data directory), whiterefstart, whiterefend,
// dynamicshadingminlevel, showWRarea and dynamicshading. Never throws: a
// failure is logged and leaves a reference with shading disabled.
void CreateDefaultWhiteReference();

// Registers the reference one `white_reference` element describes (a
// relative file lies in the data directory), or logs why not.
void ParseWhiteReferenceNode(const pugi::xml_node& node);

// Set-up at initialisation: the default reference, the change callbacks of
// its six keys, then every "references/white_reference" element below the
// `configuration` element (which may be empty). Runs before the black
// references are set up.
void InitWhiteReferences(const pugi::xml_node& configuration);

} // namespace qxapi
