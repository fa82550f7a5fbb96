// CGATS text files read as a table: keywords, field names and data rows.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vistaro {

class CGATSFile {
public:
    // Upper bound of NUMBER_OF_SETS.
    static constexpr int MaxCount = 100000;
    // Upper bound of NUMBER_OF_FIELDS and of a table's columns.
    static constexpr int MaxFields = 10000;
    // Upper bound of NUMBER_OF_SETS times NUMBER_OF_FIELDS.
    static constexpr long long MaxCells = 2000000;
    // Upper bound of the distinct keywords of the header.
    static constexpr std::size_t MaxKeywords = 10000;

    // Reads the file line by line (each without a trailing carriage
    // return). A file that holds a tab splits its lines at every tab; a file
    // without one splits them at runs of blanks, a quoted string staying one
    // field. BEGIN_DATA_FORMAT/END_DATA_FORMAT and BEGIN_DATA/END_DATA switch
    // between the header, data-format and data states; a switch from the
    // wrong state, or a data line before both counts are known and non-zero,
    // puts the reader in a silent error state for the rest of the file.
    // Header lines store keyword := value, the value being the second field
    // (tabs) or the rest of the line (blanks), when there is one;
    // data-format lines give the field names; data lines are stored as rows.
    // Empty fields at the end of a row or of the field names past
    // NUMBER_OF_FIELDS are dropped, the names' also when the count comes
    // after them.
    // A line is split only as far as its meaning needs, a row or the field
    // names only once they are found within NUMBER_OF_FIELDS: memory grows
    // with what is stored, the data rows taking their text and 4 bytes a
    // cell and a row, each cell, row and keyword standing for at least one
    // byte of the file; a table never holds more than MaxCells cells.
    // Throws the non-fatal VistaroException "can't open <path>" with the
    // origin suffix; a count that is no integer throws
    // boost::bad_lexical_cast; a count outside its range or without its
    // value, a data row or field names beyond NUMBER_OF_FIELDS (MaxFields
    // names before it is given), more data rows than NUMBER_OF_SETS, counts
    // of more than MaxCells cells, more than MaxKeywords keywords, or data
    // rows beyond AddRow's bound throw a non-fatal VistaroException.
    void Read(const std::string& path);

    // The data rows: RowCount() rows, row r of CellCount(r) cells; rows and
    // columns must be within those counts. A cell's view stays valid until
    // the next AddRow or Read.
    std::size_t RowCount() const;
    std::size_t CellCount(std::size_t row) const;
    std::string_view Cell(std::size_t row, std::size_t column) const;
    // Appends a data row of copies of the cells. The rows hold at most
    // UINT32_MAX bytes of text and UINT32_MAX cells: a row beyond either
    // throws a non-fatal VistaroException and is not stored.
    void AddRow(std::span<const std::string_view> cells);

    std::map<std::string, std::string> keywords;
    std::vector<std::string> fieldNames;
    // The last NUMBER_OF_FIELDS value; 0 when none was given.
    int numberOfFields = 0;

private:
    // Every cell's text, one after another; where each cell ends in m_text,
    // and where each row ends in m_cellEnds.
    std::string m_text;
    std::vector<std::uint32_t> m_cellEnds;
    std::vector<std::uint32_t> m_rowEnds;
};

// A table of texts for a table window: column labels and rows of cells,
// every row as long as the labels.
struct TextTable {
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> cells;
};

// The data table of a file as a table window shows it: one row per stored
// data row and one column per field of the first data row, at most
// NUMBER_OF_FIELDS (MaxFields when the file gives none); missing cells and
// labels are empty, further fields left out. Labels and cells are read from
// the file it holds, nothing copied.
class CGATSTable {
public:
    explicit CGATSTable(CGATSFile file);

    std::size_t RowCount() const { return m_file.RowCount(); }
    std::size_t ColumnCount() const { return m_columns; }
    // Empty past the field names.
    std::string_view Label(std::size_t column) const;
    // Empty past the row's cells; row and column within the counts.
    std::string_view Cell(std::size_t row, std::size_t column) const;

private:
    CGATSFile m_file;
    std::size_t m_columns = 0;
};

} // namespace vistaro
