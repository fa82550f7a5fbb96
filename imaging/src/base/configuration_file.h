// The configuration element of qxapi.xml.
#pragma once

#include <string>

#include <pugixml.hpp>

namespace qxapi {

// Parses qxapi.xml of dataDirectory (UTF-8) into document and sets every
// attribute of its first top-level element named exactly "configuration"
// into the configuration store, in document order. Returns that element,
// or an empty node when there is none. A malformed file is not reported:
// what was read before the fault counts. The element stays valid while
// document lives.
pugi::xml_node ApplyConfigurationFile(pugi::xml_document& document, const std::string& dataDirectory);

} // namespace qxapi
