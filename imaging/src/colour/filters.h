// Crosstalk filter files: XML files in the folder "filters" of the data
// directory, each one linear crosstalk filter with coefficient sets for 8-bit
// and 16-bit data. They are loaded into CTIFilters and never applied.
//
// <filter type="cti_linear" name="...">
//   <domain type="8bit|16bit">
//     <coefficients number="N" tap="..." channel="red|green|blue" peak_seq="1..N">
//       <c seq="1..N" value="..."/>
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qxapi {

struct CTICoefficientSet {
    // Zero-based (peak_seq - 1).
    int peakIndex = 0;
    // `number` values; positions no `c` element sets are 0.0.
    std::vector<double> coefficients;
};

// Tap to channel ("red", "green", "blue") to coefficient set.
using CTICoefficientTable = std::map<std::string, std::map<std::string, CTICoefficientSet>>;

struct CTIFilter {
    // 0 for "8bit", 1 for "16bit".
    std::map<int, CTICoefficientTable> domains;
    std::string name;
};

// Largest `number` of coefficients a set may declare.
inline constexpr int MaxFilterCoefficients = 65536;

// Filter name to filter; only grows.
extern std::map<std::string, CTIFilter> CTIFilters;

// Reads one filter from an XML text. Throws qxapi::Exception (origin
// src\filters) for every fault; an empty text fails with "missing node
// 'filter'".
CTIFilter ReadCTIFilter(const std::string& text);

// Loads every file of the folder (UTF-8 path) whose extension is exactly
// ".xml", in file-name order, into CTIFilters; a filter replaces one of the
// same name. Called by library initialisation with the folder "filters" of
// the data directory. Throws nothing: a bad file is logged and skipped, a
// missing folder is logged and ends the loading.
void InitCTIFilters(const std::string& folder);

} // namespace qxapi
