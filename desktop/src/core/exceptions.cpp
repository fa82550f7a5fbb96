#include "core/exceptions.h"

namespace vistaro {

std::string WithOrigin(std::string_view text, std::string_view source, int line)
{
    std::string result(text);
    result += "\nfile: ";
    result += source;
    result += ", line: ";
    result += std::to_string(line);
    return result;
}

} // namespace vistaro
