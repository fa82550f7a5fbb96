// CGATSFile::Read of a file holding the bytes, into a fresh object, and the
// table the window would show, as the measurement tool opens a chosen file.
// Read documents VistaroException (the file cannot be opened, a count out of
// range or without its value, a table beyond its counts) and
// boost::bad_lexical_cast (a count that is no integer); any other exception,
// and a table beyond the reader's bounds, is a finding.
#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <cstdint>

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
    const vistaro::TextTable table = vistaro::CGATSTable(file);
    if (table.labels.size() > static_cast<std::size_t>(vistaro::CGATSFile::MaxFields) ||
        static_cast<long long>(table.cells.size()) * static_cast<long long>(table.labels.size()) >
            vistaro::CGATSFile::MaxCells)
        __builtin_trap();
    for (const auto& row : table.cells)
        if (row.size() != table.labels.size())
            __builtin_trap();
    return 0;
}
