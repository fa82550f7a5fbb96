// The default white reference, the white_reference nodes of qxapi.xml and
// lengths with units.
#include "references/white_reference.h"

#include <array>
#include <cctype>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <qxapi/qxapi_images.h>

#include "base/api_state.h"
#include "base/config_store.h"
#include "base/data_directory.h"
#include "base/number_text.h"
#include "store/image_store.h"
#include "store/registered_image.h"
#include "base/logging.h"

namespace qxapi {
namespace {

// Millimetres per unit, by unit index.
constexpr std::array<double, 7> MillimetresPerUnit = {0.000001, 0.001, 1.0, 10.0, 1000.0, 25.4, 12 * 25.4};

// Cuts the characters for which std::isspace holds from both ends; the lambda takes unsigned char
// so that negative char values never reach isspace. Empty or all-blank text gives an empty string.
std::string Trim(const std::string& text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The id "default" overwrites the reference under DefaultWhiteReferenceHandle, and every other id
// is stored under a fresh handle from NextHandle.
void Register(const std::string& id, std::shared_ptr<CWhiteReference> reference)
{
    const unsigned handle = id == "default" ? DefaultWhiteReferenceHandle : NextHandle();
    WhiteReferenceRegistry().Put(handle, std::move(reference));
}

} // namespace

// Maps unit text to an index into MillimetresPerUnit. The map is a function-local static returned
// by reference, so a lookup with operator[] adds a missing key with index 0.
std::map<std::string, int>& LengthUnits()
{
    // The micro sign as the Windows-1252 byte and as UTF-8.
    static std::map<std::string, int> units = {
        {"nm", 0},       {"um", 1},       {"mu", 1},  {"\xB5", 1}, {"\xB5m", 1},
        {"\xC2\xB5", 1}, {"\xC2\xB5m", 1}, {"mm", 2}, {"cm", 3},   {"m", 4},
        {"in", 5},       {"ft", 6},
    };
    return units;
}

double ParseLength(const std::string& text)
{
    // The number is everything up to the last digit and the unit is the trimmed rest: "12.5 cm"
    // splits into "12.5" and "cm", which is index 3, giving 12.5 * 10 = 125 mm.
    const std::size_t lastDigit = text.find_last_of("0123456789");
    const std::string number = lastDigit == std::string::npos ? std::string() : text.substr(0, lastDigit + 1);
    const std::string unit = Trim(text.substr(number.size()));
    // A unit missing from the table, including an empty one, gets index 0 here and is read as
    // nanometres: "3" gives 0.000003 mm.
    const int index = LengthUnits()[unit];

    return ParseDouble(number) * MillimetresPerUnit[static_cast<std::size_t>(index)];
}

void CreateDefaultWhiteReference()
{
    // A reference from default parameters, with shading off, is stored before the configuration is
    // read, so a default exists even when the build below throws.
    WhiteReferenceParameters parameters;
    WhiteReferenceRegistry().Put(DefaultWhiteReferenceHandle,
                                 MakeWhiteReferenceFromParameters("default", false, 1, 0, parameters));

    const std::string mode = GetConfigString("WR_mode", "default");
    // Only "cached" and "cache" select the image file; every other mode builds the reference from
    // the parameters.
    const bool cached = mode == "cached" || mode == "cache";
    const std::string file = DataFilePath(GetConfigString("WR_default_file", ""));
    parameters.start = GetConfigDouble("whiterefstart", 0.0);
    parameters.end = GetConfigDouble("whiterefend", 0.0);
    parameters.minLevel = GetConfigDouble("dynamicshadingminlevel", 0.0);
    parameters.showArea = GetConfigInt("showWRarea", 0) != 0;
    const std::string dynamic = GetConfigString("dynamicshading", "off");
    const bool shading = dynamic != "off";
    // Shading is on for every value but "off", and after is 0 only for the exact text "before geo.
    // transform".
    const int after = dynamic != "before geo. transform" ? 1 : 0;

    try {
        // The loaded image is needed only while the reference is built. The RegisteredImage
        // removes it from the store when the block ends, whether or not the build threw.
        if (cached) {
            // Deleted as QVEX_DeleteObject does, also when building fails.
            const RegisteredImage image(QVEX_LoadImage(file.c_str()), RemovalReport::AsDeleteObject);
            auto reference = MakeWhiteReferenceFromImage("default", shading, 0, after, image.Handle());
            WhiteReferenceRegistry().Put(DefaultWhiteReferenceHandle, std::move(reference));
        } else {
            WhiteReferenceRegistry().Put(DefaultWhiteReferenceHandle,
                                         MakeWhiteReferenceFromParameters("default", shading, 1, after, parameters));
        }
    } catch (...) {
        // Any failure keeps the reference stored before the try.
        LogLine("error creating default white reference. Check data in qxapi.xml");
    }
}

void ParseWhiteReferenceNode(const pugi::xml_node& node)
{
    const std::string id = node.attribute("id").value();
    const std::string type = node.attribute("type").value();
    // Nodes without an id are skipped. An id that is already registered is skipped too, except
    // "default", which replaces the current default.
    if (id.empty()) {
        LogLine("white reference node without ID\n");
        return;
    }
    if (id != "default" && FindWhiteReferenceHandle(id) != 0) {
        LogLine("duplicate white reference id " + id + "\n");
        return;
    }

    if (type == "static") {
        const std::string file = DataFilePath(node.attribute("file").value());
        if (file.empty()) {
            LogLine("invalid file entry for white reference " + id + "\n");
            return;
        }
        // handle stays 0 when loading throws, so the check on image.Handle() covers both a failed
        // load and a throwing one. A RegisteredImage of 0 owns nothing.
        unsigned handle = 0;
        try {
            handle = QVEX_LoadImage(file.c_str());
        } catch (const std::exception&) {
            // A reader failure that the export lets through: the file is unusable.
        }
        const RegisteredImage image(handle, RemovalReport::AsDeleteObject);
        if (image.Handle() == 0) {
            LogLine("couldn't open file " + file + "\n");
            return;
        }
        // The loaded image leaves the store when image goes out of scope, right after the
        // reference is registered.
        Register(id, MakeWhiteReferenceFromImage(id, true, 0, 0, image.Handle()));
    } else if (type == "dynamic") {
        WhiteReferenceParameters parameters;
        // If either length fails to parse, the whole node is skipped.
        try {
            parameters.start = ParseLength(node.attribute("start").value());
            parameters.end = ParseLength(node.attribute("end").value());
        } catch (const std::exception&) {
            LogLine("error decoding data for white reference " + id + "\n");
            return;
        }
        // These defaults survive a failed parse. The two reads run in order, so a valid
        // targetlevel with a bad minlevel keeps the parsed target and a minLevel of 10. Only
        // bad_lexical_cast is caught here.
        parameters.targetLevel = 220.0;
        parameters.minLevel = 10.0;
        try {
            parameters.targetLevel = ParseDouble(node.attribute("targetlevel").value());
            parameters.minLevel = ParseDouble(node.attribute("minlevel").value());
        } catch (const boost::bad_lexical_cast&) {
            LogLine("warning: setting target level and min level default for white reference " + id + "\n");
        }
        Register(id, MakeWhiteReferenceFromParameters(id, true, 1, 0, parameters));
    } else {
        LogLine("invalid type for white reference " + id + "\n");
    }
}

void InitWhiteReferences(const pugi::xml_node& configuration)
{
    // The default is built before the nodes are read, so a node with id "default" replaces it.
    CreateDefaultWhiteReference();
    // Registers the rebuild of the default for each of these configuration keys.
    for (const char* key :
         {"whiterefstart", "whiterefend", "showWRarea", "WR_default_file", "WR_mode", "dynamicshading"})
        RegisterConfigCallback(key, CreateDefaultWhiteReference);

    // Scans every references element and its white_reference children in document order; a later
    // node with an id already in use is skipped.
    for (const pugi::xml_node references : configuration.children("references"))
        for (const pugi::xml_node node : references.children("white_reference"))
            ParseWhiteReferenceNode(node);
}

} // namespace qxapi
