// The colour calibration's reference file (plain, 31-value or scrambled) as
// the calibration reads it: ReadReferenceFile of a file holding the bytes.
#include <cstddef>
#include <cstdint>

#include <boost/lexical_cast.hpp>
#include <qxapi/qxapi_exception.h>

#include "colour/color_calib/color_cal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = fuzz::WriteInput("reference.txt", data, size);
    try {
        (void)qxapi::ReadReferenceFile(path.string());
    } catch (const qxapi::Exception&) {
    } catch (const boost::bad_lexical_cast&) {
    }
    return 0;
}
