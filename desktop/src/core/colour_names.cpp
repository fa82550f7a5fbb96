/*
 * Turns text in rgb.txt's layout into a map from colour name to RGB, and fills the global table
 * from the compiled-in list. ReadInteger reads each of the first three fields and keeps only the
 * value's low byte. ParseColorNames splits each line into fields and joins the name's words with
 * single blanks. LoadColorNameTable parses the list only while the table is empty.
 */
#include "core/colour_names.h"

#include <sstream>
#include <vector>

#include "core/resources.h"

namespace vistaro {

std::map<std::string, rgb8_t> g_colorNames;

namespace {

// An optional sign, then digits only; the low byte of the value (two's
// complement for a negative one).
bool ReadInteger(const std::string& field, unsigned char& low)
{
    std::size_t i = 0;
    const bool negative = !field.empty() && field[0] == '-';
    if (!field.empty() && (field[0] == '+' || field[0] == '-'))
        ++i;
    // An empty field or a lone sign is refused.
    if (i == field.size())
        return false;
    unsigned value = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9')
            return false;
        // Masking at each digit keeps the low byte, for example "300" gives 3, 30, then 300 & 0xff
        // = 44.
        value = (value * 10 + static_cast<unsigned>(field[i] - '0')) & 0xff;
    }
    // For example "-1" gives 0x100 - 1 = 255, and "-0" gives 256, which truncates to 0.
    low = static_cast<unsigned char>(negative ? 0x100 - value : value);
    return true;
}

} // namespace

std::map<std::string, rgb8_t> ParseColorNames(const std::string& text)
{
    std::map<std::string, rgb8_t> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = line.find_first_not_of(" \t");
        while (start != std::string::npos) {
            const std::size_t end = line.find_first_of(" \t", start);
            // With no blank after the field, npos as the length takes the rest of the line.
            fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
            // At the end of the line `end` is npos, and the search from npos also yields npos,
            // which ends the loop.
            start = line.find_first_not_of(" \t", end);
        }
        if (fields.size() < 4)
            continue;
        rgb8_t colour;
        if (!ReadInteger(fields[0], colour.r) || !ReadInteger(fields[1], colour.g) ||
            !ReadInteger(fields[2], colour.b))
            continue;
        std::string name = fields[3];
        for (std::size_t i = 4; i < fields.size(); ++i)
            name += ' ' + fields[i];
        // A name seen again overwrites the earlier colour.
        names[name] = colour;
    }
    return names;
}

void LoadColorNameTable()
{
    // A list that parses to nothing leaves the table empty, so the next call parses it again.
    if (!g_colorNames.empty())
        return;
    RegisterResources();
    g_colorNames = ParseColorNames(GetResource("x11-rgb.txt"));
}

} // namespace vistaro
