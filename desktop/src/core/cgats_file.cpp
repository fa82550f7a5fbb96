#include "core/cgats_file.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <fstream>

#include "core/exceptions.h"

namespace vistaro {

namespace {

std::vector<std::string> SplitAtTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

int ReadCount(const std::vector<std::string>& fields)
{
    if (fields.size() < 2)
        throw VistaroException(WithOrigin(fields[0] + " without a value", "cgats_file", __LINE__), false);
    const int count = boost::lexical_cast<int>(fields[1]);
    if (count < 0 || count > CGATSFile::MaxCount)
        throw VistaroException(WithOrigin(fields[0] + " out of range: " + fields[1], "cgats_file", __LINE__),
                               false);
    return count;
}

} // namespace

void CGATSFile::Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw VistaroException(WithOrigin("can't open " + path, "cgats_file", __LINE__), false);

    enum class State { Header, DataFormat, Data, Error };
    State state = State::Header;
    int numberOfFields = 0;
    int numberOfSets = 0;
    const auto change = [&state](State from, State to) { state = state == from ? to : State::Error; };

    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields = SplitAtTabs(line);
        const std::string& first = fields[0];
        if (first == "BEGIN_DATA_FORMAT") {
            change(State::Header, State::DataFormat);
        } else if (first == "END_DATA_FORMAT") {
            change(State::DataFormat, State::Header);
        } else if (first == "NUMBER_OF_FIELDS") {
            numberOfFields = ReadCount(fields);
        } else if (first == "NUMBER_OF_SETS") {
            numberOfSets = ReadCount(fields);
            if (dataRows.size() > static_cast<std::size_t>(numberOfSets))
                dataRows.resize(static_cast<std::size_t>(numberOfSets));
        } else if (first == "BEGIN_DATA") {
            change(State::Header, State::Data);
        } else if (first == "END_DATA") {
            change(State::Data, State::Header);
        } else if (state == State::Header) {
            if (!first.empty() && fields.size() >= 2)
                keywords[first] = fields[1];
        } else if (state == State::DataFormat) {
            fieldNames = std::move(fields);
        } else if (state == State::Data) {
            if (numberOfSets == 0 || numberOfFields == 0)
                state = State::Error;
            else if (dataRows.size() < static_cast<std::size_t>(numberOfSets))
                dataRows.push_back(std::move(fields));
        }
    }
}

TextTable CGATSTable(const CGATSFile& file)
{
    TextTable table;
    const std::size_t columns = file.dataRows.empty() ? 0 : file.dataRows.front().size();
    table.labels.assign(columns, std::string());
    std::copy_n(file.fieldNames.begin(), std::min(columns, file.fieldNames.size()), table.labels.begin());
    for (const std::vector<std::string>& row : file.dataRows) {
        std::vector<std::string> cells(columns);
        std::copy_n(row.begin(), std::min(columns, row.size()), cells.begin());
        table.cells.push_back(std::move(cells));
    }
    return table;
}

} // namespace vistaro
