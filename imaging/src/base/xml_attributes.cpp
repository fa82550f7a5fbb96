#include "base/config_store.h"

#include "base/number_text.h"

namespace qxapi {
namespace {

// The text of the node's first attribute named exactly name; empty when the
// node is empty or has none.
std::string AttributeText(const pugi::xml_node& node, const char* name)
{
    if (!node || !name)
        return {};
    return node.attribute(name).value();
}

// The attribute's number: def for an empty or missing value (false);
// otherwise true, and out takes the value when parse converts it.
template <typename T>
bool GetConvertedAttribute(T& out, const pugi::xml_node& node, const char* name, const T& def,
                           bool (*parse)(std::string_view, T&))
{
    const std::string value = AttributeText(node, name);
    if (value.empty()) {
        out = def;
        return false;
    }
    parse(value, out);
    return true;
}

} // namespace

bool GetAttributeInt(int& out, const pugi::xml_node& node, const char* name, const int& def)
{
    return GetConvertedAttribute(out, node, name, def, ParseIntText);
}

bool GetAttributeDouble(double& out, const pugi::xml_node& node, const char* name, const double& def)
{
    return GetConvertedAttribute(out, node, name, def, ParseDoubleText);
}

bool GetAttributeString(std::string& out, const pugi::xml_node& node, const char* name, const std::string& def)
{
    const std::string value = AttributeText(node, name);
    out = value.empty() ? def : value;
    return !value.empty();
}

} // namespace qxapi
