// CGATS text files read as a table: keywords, field names and data rows.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vistaro {

class CGATSFile {
public:
    // Upper bound of NUMBER_OF_SETS and NUMBER_OF_FIELDS.
    static constexpr int MaxCount = 100000;

    // Reads the file line by line, each line (without a trailing carriage
    // return) split at every tab. BEGIN_DATA_FORMAT/END_DATA_FORMAT and
    // BEGIN_DATA/END_DATA switch between the header, data-format and data
    // states; a switch from the wrong state, or a data line before both
    // counts are known and non-zero, puts the reader in a silent error state
    // for the rest of the file. Header lines of two or more fields store
    // keyword := value; data-format lines give the field names; data lines
    // are stored up to NUMBER_OF_SETS rows, later ones ignored.
    // Throws the non-fatal VistaroException "can't open <path>" with the
    // origin suffix; a count that is no integer throws
    // boost::bad_lexical_cast; a count outside 0..MaxCount or without its
    // value throws a non-fatal VistaroException.
    void Read(const std::string& path);

    std::map<std::string, std::string> keywords;
    std::vector<std::string> fieldNames;
    std::vector<std::vector<std::string>> dataRows;
};

// A table of texts for a table window: column labels and rows of cells,
// every row as long as the labels.
struct TextTable {
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> cells;
};

// One row per stored data row and one column per field of the first data
// row; missing cells and labels are empty.
TextTable CGATSTable(const CGATSFile& file);

} // namespace vistaro
