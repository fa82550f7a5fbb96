// Tab-separated lines of numbers, as the measurements write them.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vistaro_test {

// One row per line, one number per tab-separated cell.
inline std::vector<std::vector<double>> ReadTabTable(std::istream& in)
{
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<double> row;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<std::vector<double>> ReadTabFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return ReadTabTable(in);
}

} // namespace vistaro_test
