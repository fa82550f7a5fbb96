#include "base/configuration_file.h"

#include "base/config_store.h"
#include "base/data_directory.h"

#include <cstring>

namespace qxapi {

pugi::xml_node ApplyConfigurationFile(pugi::xml_document& document, const std::string& dataDirectory)
{
    const std::string text = ReadConfigurationFile(dataDirectory);
    // The parse result is not tested: a malformed text keeps the nodes read
    // before the fault.
    document.load_string(text.c_str());
    for (pugi::xml_node node : document.children()) {
        if (node.type() != pugi::node_element || std::strcmp(node.name(), "configuration") != 0)
            continue;
        for (pugi::xml_attribute attribute : node.attributes())
            SetConfigString(attribute.name(), attribute.value());
        return node;
    }
    return {};
}

} // namespace qxapi
