// Pieces of the rig XML shared by the chart-3 and chart-5 forms: the
// printer's attributes, the marker channels, and the readers' checks.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "aruco/marker_set.h"

namespace tinyxml2 {
class XMLPrinter;
}

namespace qxapi {

// The origin of a reader's refusals and the line of the checks that guard
// the values the rebuild relies on (sizes, counts, coordinates, numbers).
struct RigXmlOrigin {
    const char* origin;
    int limitLine;
};

// Limits of a document the readers take.
inline constexpr int RigXmlMaxChannels = 64;
inline constexpr int RigXmlMaxImageSize = 65536;
inline constexpr std::size_t RigXmlMaxMarkers = 4096;   // per channel
inline constexpr std::size_t RigXmlMaxPoints = 1000000; // per grid
inline constexpr double RigXmlMaxCoordinate = 1e6;      // pixels, either sign

// Throws qxapi::Exception (code -1) "text\nfile: origin, line: line".
[[noreturn]] void RefuseRigXml(const std::string& text, const char* origin, int line);

// An attribute pushed as an integer ("%d") or a double (fixed, six
// decimals, a point whatever the locale).
void PushIntAttribute(tinyxml2::XMLPrinter& printer, const char* name, int value);
void PushDoubleAttribute(tinyxml2::XMLPrinter& printer, const char* name, double value);

// One `channel` element per set with attribute `number`, its markers in id
// order, each with its four corners.
void WriteMarkerChannels(tinyxml2::XMLPrinter& printer, const std::vector<CMarkerSet>& markers);

// Parses xml into document; a failure throws "error parsing XML document:"
// and the parser's description at parseLine.
void ParseRigXml(pugi::xml_document& document, const char* xml, const char* origin, int parseLine);

// The first element at an absolute path; an empty node when none.
pugi::xml_node RigXmlElement(const pugi::xml_document& document, const char* path);

// Attribute readers: def for an absent or empty attribute; a text that does
// not convert is refused at the origin's limit line.
int ReadRigInt(const pugi::xml_node& node, const char* name, int def, const RigXmlOrigin& origin);
// A coordinate: refused also when it is not finite or beyond the limit.
double ReadRigCoordinate(const pugi::xml_node& node, const char* name, const RigXmlOrigin& origin);

// An image size within 1 to RigXmlMaxImageSize, else refused at the limit line.
int ReadRigImageSize(const pugi::xml_node& node, const char* name, const RigXmlOrigin& origin);

// The `marker` children of a channel element into set: the first four
// corners (missing ones (0, 0)), a repeated id dropped.
void ReadMarkerChannel(const pugi::xml_node& channel, CMarkerSet& set, const RigXmlOrigin& origin);

} // namespace qxapi
