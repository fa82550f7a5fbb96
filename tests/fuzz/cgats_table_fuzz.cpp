// CGATSFile::Read of a file holding the bytes, into a fresh object, and the
// table the window would show, as the measurement tool opens a chosen file.
// Read documents VistaroException (the file cannot be opened, a count out of
// range or without its value, a table beyond its counts) and
// boost::bad_lexical_cast (a count that is no integer); any other exception,
// and a table beyond the reader's bounds, is a finding.
#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/cgats_file.h"
#include "core/exceptions.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = fuzz::WriteInput("table.txt", data, size);
    vistaro::CGATSFile file;
    try {
        file.Read(path.string());
    } catch (const vistaro::VistaroException&) {
        return 0;
    } catch (const boost::bad_lexical_cast&) {
        return 0;
    }
    const vistaro::CGATSTable table(std::move(file));
    if (table.ColumnCount() > static_cast<std::size_t>(vistaro::CGATSFile::MaxFields) ||
        static_cast<long long>(table.RowCount()) * static_cast<long long>(table.ColumnCount()) >
            vistaro::CGATSFile::MaxCells)
        __builtin_trap();
    // Every label and cell the window may draw.
    std::size_t bytes = 0;
    for (std::size_t column = 0; column < table.ColumnCount(); ++column)
        bytes += table.Label(column).size();
    for (std::size_t row = 0; row < table.RowCount(); ++row)
        for (std::size_t column = 0; column < table.ColumnCount(); ++column)
            bytes += table.Cell(row, column).size();
    if (bytes > size)
        __builtin_trap();
    return 0;
}
