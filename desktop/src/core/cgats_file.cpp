#include "core/cgats_file.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#include "core/exceptions.h"

namespace vistaro {

namespace {

// How a file separates its fields: tabs when it holds any, else runs of
// blanks.
enum class Separator { Tab, Blank };

Separator SeparatorOf(std::istream& in)
{
    using Chars = std::istreambuf_iterator<char>;
    const bool tabs = std::find(Chars(in), Chars(), '\t') != Chars();
    in.clear();
    in.seekg(0);
    return tabs ? Separator::Tab : Separator::Blank;
}

// The bytes of the stream; 0 when it can't tell. Reading starts over.
std::size_t SizeOf(std::istream& in)
{
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.clear();
    in.seekg(0);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

// The fields of a line, one at a time, without copies. Tabs: the text
// between tabs, one field more than tabs. Blanks: the text between runs of
// blanks, a quoted string (its quotes kept, "" inside it a quote) part of
// one field; a line of blanks gives one empty field.
class LineFields {
public:
    LineFields(std::string_view line, Separator separator) : line_(line), separator_(separator) {}

    // The next field; false after the last.
    bool Next(std::string_view& field)
    {
        if (done_)
            return false;
        if (separator_ == Separator::Tab) {
            const std::size_t tab = line_.find('\t', at_);
            field = line_.substr(at_, tab == std::string_view::npos ? std::string_view::npos : tab - at_);
            done_ = tab == std::string_view::npos;
            at_ = done_ ? line_.size() : tab + 1;
            return true;
        }
        SkipBlanks();
        if (at_ == line_.size()) {
            done_ = true;
            field = {};
            return !any_;
        }
        const std::size_t start = at_;
        bool quoted = false;
        for (; at_ < line_.size() && (quoted || line_[at_] != ' '); ++at_)
            if (line_[at_] == '"')
                quoted = !quoted;
        field = line_.substr(start, at_ - start);
        any_ = true;
        return true;
    }

    // The rest of a blank-separated line after the fields read, without the
    // blanks around it.
    std::string_view Rest()
    {
        SkipBlanks();
        std::string_view rest = line_.substr(at_);
        while (!rest.empty() && rest.back() == ' ')
            rest.remove_suffix(1);
        return rest;
    }

private:
    void SkipBlanks()
    {
        while (at_ < line_.size() && line_[at_] == ' ')
            ++at_;
    }

    std::string_view line_;
    Separator separator_;
    std::size_t at_ = 0;
    bool done_ = false;
    bool any_ = false;
};

// The fields of a line that count towards a table's width: every field up
// to the last non-empty one, at least `count` when the line has that many
// (empty fields past the count, separators at the line's end, carry
// nothing). Nothing is copied.
std::size_t FieldsBeyondEmpties(std::string_view line, Separator separator, std::size_t count)
{
    LineFields fields(line, separator);
    std::size_t total = 0, filled = 0;
    for (std::string_view field; fields.Next(field);) {
        ++total;
        if (!field.empty())
            filled = total;
    }
    return std::max(std::min(total, count), filled);
}

// fields := the first n fields of a line.
void SplitFields(std::string_view line, Separator separator, std::size_t n, std::vector<std::string_view>& fields)
{
    fields.clear();
    LineFields split(line, separator);
    for (std::string_view field; fields.size() < n && split.Next(field);)
        fields.push_back(field);
}

// The most text and cells the data rows hold.
constexpr std::size_t MaxOffset = std::numeric_limits<std::uint32_t>::max();

// Where item i starts, given where each item ends.
std::size_t StartOf(const std::vector<std::uint32_t>& ends, std::size_t i)
{
    return i == 0 ? 0 : ends[i - 1];
}

[[noreturn]] void Refuse(const std::string& text, int line)
{
    throw VistaroException(WithOrigin(text, "cgats_file", line), false);
}

int ReadCount(std::string_view keyword, LineFields& fields)
{
    std::string_view value;
    if (!fields.Next(value))
        Refuse(std::string(keyword) + " without a value", __LINE__);
    const int count = boost::lexical_cast<int>(value);
    const int limit = keyword == "NUMBER_OF_FIELDS" ? CGATSFile::MaxFields : CGATSFile::MaxCount;
    if (count < 0 || count > limit)
        Refuse(std::string(keyword) + " out of range: " + std::string(value), __LINE__);
    return count;
}

// The most field names a data-format line may give: NUMBER_OF_FIELDS, or
// MaxFields while it is 0 or not given.
std::size_t NameLimit(int numberOfFields)
{
    return static_cast<std::size_t>(numberOfFields > 0 ? numberOfFields : CGATSFile::MaxFields);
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
    const std::size_t fileSize = SizeOf(in);
    const Separator separator = SeparatorOf(in);

    enum class State { Header, DataFormat, Data, Error };
    State state = State::Header;
    int numberOfSets = 0;
    const auto change = [&state](State from, State to) { state = state == from ? to : State::Error; };
    std::size_t widest = 0; // fields of the widest stored row
    std::vector<std::string_view> stored; // fields of the line being stored
    const auto tooManyRows = [&numberOfSets] {
        Refuse("more data rows than NUMBER_OF_SETS " + std::to_string(numberOfSets), __LINE__);
    };

    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        LineFields fields(line, separator);
        std::string_view first;
        fields.Next(first);
        if (first == "BEGIN_DATA_FORMAT") {
            change(State::Header, State::DataFormat);
        } else if (first == "END_DATA_FORMAT") {
            change(State::DataFormat, State::Header);
        } else if (first == "NUMBER_OF_FIELDS") {
            numberOfFields = ReadCount(first, fields);
            CheckCells(numberOfSets, numberOfFields);
            if (widest > static_cast<std::size_t>(numberOfFields))
                Refuse("a data row has more fields than NUMBER_OF_FIELDS " + std::to_string(numberOfFields),
                       __LINE__);
            // Names read under an earlier limit drop their empty fields past
            // this one, as a line read now would.
            const std::size_t limit = NameLimit(numberOfFields);
            const auto named = std::find_if(fieldNames.rbegin(), fieldNames.rend(),
                                            [](const std::string& name) { return !name.empty(); });
            if (static_cast<std::size_t>(fieldNames.rend() - named) > limit)
                Refuse("the data format has more fields than NUMBER_OF_FIELDS " + std::to_string(numberOfFields),
                       __LINE__);
            if (fieldNames.size() > limit)
                fieldNames.resize(limit);
        } else if (first == "NUMBER_OF_SETS") {
            numberOfSets = ReadCount(first, fields);
            CheckCells(numberOfSets, numberOfFields);
            if (RowCount() > static_cast<std::size_t>(numberOfSets))
                tooManyRows();
        } else if (first == "BEGIN_DATA") {
            change(State::Header, State::Data);
        } else if (first == "END_DATA") {
            change(State::Data, State::Header);
        } else if (state == State::Header) {
            // Tabs: the second field; blanks: the rest of the line.
            std::string_view value;
            if (!first.empty() && (separator == Separator::Tab ? fields.Next(value) : !(value = fields.Rest()).empty())) {
                const std::string keyword(first);
                if (keywords.size() == MaxKeywords && !keywords.contains(keyword))
                    Refuse("more than " + std::to_string(MaxKeywords) + " keywords", __LINE__);
                keywords[keyword] = std::string(value);
            }
        } else if (state == State::DataFormat) {
            const std::size_t limit = NameLimit(numberOfFields);
            const std::size_t n = FieldsBeyondEmpties(line, separator, limit);
            if (n > limit)
                Refuse("the data format has " + std::to_string(n) + " fields, more than " +
                           (numberOfFields > 0 ? "NUMBER_OF_FIELDS " : "") + std::to_string(limit),
                       __LINE__);
            SplitFields(line, separator, n, stored);
            fieldNames.assign(stored.begin(), stored.end());
        } else if (state == State::Data) {
            if (numberOfSets == 0 || numberOfFields == 0) {
                state = State::Error;
                continue;
            }
            const std::size_t n = FieldsBeyondEmpties(line, separator, static_cast<std::size_t>(numberOfFields));
            if (n > static_cast<std::size_t>(numberOfFields))
                Refuse("data row " + std::to_string(RowCount() + 1) + " has " + std::to_string(n) +
                           " fields, more than NUMBER_OF_FIELDS " + std::to_string(numberOfFields),
                       __LINE__);
            if (RowCount() >= static_cast<std::size_t>(numberOfSets))
                tooManyRows();
            widest = std::max(widest, n);
            if (RowCount() == 0) {
                // Every cell and row takes at least a byte of the file, the
                // text no more than its bytes: the table never grows by
                // copying.
                m_text.reserve(std::min(fileSize, MaxOffset));
                m_cellEnds.reserve(std::min<std::size_t>(fileSize + 1, MaxCells));
                m_rowEnds.reserve(std::min<std::size_t>(fileSize + 1, MaxCount));
            }
            SplitFields(line, separator, n, stored);
            AddRow(stored);
        }
    }
}

std::size_t CGATSFile::RowCount() const
{
    return m_rowEnds.size();
}

std::size_t CGATSFile::CellCount(std::size_t row) const
{
    return m_rowEnds[row] - StartOf(m_rowEnds, row);
}

std::string_view CGATSFile::Cell(std::size_t row, std::size_t column) const
{
    const std::size_t cell = StartOf(m_rowEnds, row) + column;
    const std::size_t start = StartOf(m_cellEnds, cell);
    return std::string_view(m_text).substr(start, m_cellEnds[cell] - start);
}

void CGATSFile::AddRow(std::span<const std::string_view> cells)
{
    std::size_t text = m_text.size();
    for (std::string_view cell : cells)
        text += cell.size();
    if (text > MaxOffset || m_cellEnds.size() + cells.size() > MaxOffset)
        Refuse("the data rows hold more than " + std::to_string(MaxOffset) + " bytes or cells", __LINE__);
    const std::size_t textBefore = m_text.size(), cellsBefore = m_cellEnds.size();
    try {
        for (std::string_view cell : cells) {
            m_text += cell;
            m_cellEnds.push_back(static_cast<std::uint32_t>(m_text.size()));
        }
        m_rowEnds.push_back(static_cast<std::uint32_t>(m_cellEnds.size()));
    } catch (...) {
        m_text.resize(textBefore);
        m_cellEnds.resize(cellsBefore);
        throw;
    }
}

CGATSTable::CGATSTable(CGATSFile file) : m_file(std::move(file))
{
    const std::size_t limit = static_cast<std::size_t>(
        m_file.numberOfFields > 0 ? std::min(m_file.numberOfFields, CGATSFile::MaxFields) : CGATSFile::MaxFields);
    m_columns = m_file.RowCount() == 0 ? 0 : std::min(m_file.CellCount(0), limit);
}

std::string_view CGATSTable::Label(std::size_t column) const
{
    return column < m_file.fieldNames.size() ? std::string_view(m_file.fieldNames[column]) : std::string_view();
}

std::string_view CGATSTable::Cell(std::size_t row, std::size_t column) const
{
    return column < m_file.CellCount(row) ? m_file.Cell(row, column) : std::string_view();
}

} // namespace vistaro
