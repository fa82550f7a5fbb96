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

// Fields between runs of blanks; a quoted string (its quotes kept, "" inside
// it a quote) is part of one field. A line of blanks gives one empty field.
std::vector<std::string> SplitAtBlanks(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string field;
        bool quoted = false;
        for (; i < line.size() && (quoted || line[i] != ' '); ++i) {
            if (line[i] == '"')
                quoted = !quoted;
            field += line[i];
        }
        fields.push_back(std::move(field));
    }
    if (fields.empty())
        fields.emplace_back();
    return fields;
}

std::vector<std::string> SplitFields(const std::string& line)
{
    return line.find('\t') == std::string::npos ? SplitAtBlanks(line) : SplitAtTabs(line);
}

[[noreturn]] void Refuse(const std::string& text, int line)
{
    throw VistaroException(WithOrigin(text, "cgats_file", line), false);
}

int ReadCount(const std::vector<std::string>& fields)
{
    if (fields.size() < 2)
        Refuse(fields[0] + " without a value", __LINE__);
    const int count = boost::lexical_cast<int>(fields[1]);
    const int limit = fields[0] == "NUMBER_OF_FIELDS" ? CGATSFile::MaxFields : CGATSFile::MaxCount;
    if (count < 0 || count > limit)
        Refuse(fields[0] + " out of range: " + fields[1], __LINE__);
    return count;
}

void CheckCells(int sets, int fields)
{
    if (static_cast<long long>(sets) * fields > CGATSFile::MaxCells)
        Refuse("NUMBER_OF_SETS " + std::to_string(sets) + " times NUMBER_OF_FIELDS " + std::to_string(fields) +
                   " is more than " + std::to_string(CGATSFile::MaxCells) + " cells",
               __LINE__);
}

} // namespace

void CGATSFile::Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw VistaroException(WithOrigin("can't open " + path, "cgats_file", __LINE__), false);

    enum class State { Header, DataFormat, Data, Error };
    State state = State::Header;
    int numberOfSets = 0;
    const auto change = [&state](State from, State to) { state = state == from ? to : State::Error; };
    std::size_t widest = 0; // fields of the widest stored row
    const auto tooManyRows = [&numberOfSets] {
        Refuse("more data rows than NUMBER_OF_SETS " + std::to_string(numberOfSets), __LINE__);
    };

    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields = SplitFields(line);
        const std::string& first = fields[0];
        if (first == "BEGIN_DATA_FORMAT") {
            change(State::Header, State::DataFormat);
        } else if (first == "END_DATA_FORMAT") {
            change(State::DataFormat, State::Header);
        } else if (first == "NUMBER_OF_FIELDS") {
            numberOfFields = ReadCount(fields);
            CheckCells(numberOfSets, numberOfFields);
            if (widest > static_cast<std::size_t>(numberOfFields))
                Refuse("a data row has more fields than NUMBER_OF_FIELDS " + std::to_string(numberOfFields),
                       __LINE__);
        } else if (first == "NUMBER_OF_SETS") {
            numberOfSets = ReadCount(fields);
            CheckCells(numberOfSets, numberOfFields);
            if (dataRows.size() > static_cast<std::size_t>(numberOfSets))
                tooManyRows();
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
            if (numberOfSets == 0 || numberOfFields == 0) {
                state = State::Error;
                continue;
            }
            // Empty fields past the count (a separator at the line's end) carry nothing.
            while (fields.size() > static_cast<std::size_t>(numberOfFields) && fields.back().empty())
                fields.pop_back();
            if (fields.size() > static_cast<std::size_t>(numberOfFields))
                Refuse("data row " + std::to_string(dataRows.size() + 1) + " has " + std::to_string(fields.size()) +
                           " fields, more than NUMBER_OF_FIELDS " + std::to_string(numberOfFields),
                       __LINE__);
            if (dataRows.size() >= static_cast<std::size_t>(numberOfSets))
                tooManyRows();
            widest = std::max(widest, fields.size());
            dataRows.push_back(std::move(fields));
        }
    }
}

TextTable CGATSTable(const CGATSFile& file)
{
    TextTable table;
    const std::size_t limit = static_cast<std::size_t>(
        file.numberOfFields > 0 ? std::min(file.numberOfFields, CGATSFile::MaxFields) : CGATSFile::MaxFields);
    const std::size_t columns = file.dataRows.empty() ? 0 : std::min(file.dataRows.front().size(), limit);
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
