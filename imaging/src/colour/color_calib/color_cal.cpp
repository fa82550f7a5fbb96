#include "colour/color_calib/color_cal.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

#include <platform/trace.h>

#include <qxapi/qxapi_exception.h>

#include "base/matrix_text.h"
#include "colour/scramble.h"

namespace qxapi {

namespace {

constexpr std::size_t SpectrumValues = 36;
constexpr std::size_t InstrumentValues = 31; // 400..700 nm

// Lines of this file that callers see in the messages' origins.
constexpr int UnreadableLine = 71;
constexpr int InvalidFileLine = 237;

[[noreturn]] void Fail(const char* text, int line)
{
    throw Exception(SourceMessage(text, __FILE__, line));
}

void Debug(std::string_view text)
{
    platform::Trace(std::string(text) + "\n");
}

std::string_view WithoutCarriageReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool NamesInstrument(const std::vector<std::string>& fields)
{
    return std::any_of(fields.begin(), fields.end(), [](const std::string& f) {
        return f.find("X-Rite") != std::string::npos || f.find("XRite-CI64") != std::string::npos;
    });
}

ReferenceSpectrum DataRowSpectrum(const std::vector<std::string>& fields, bool instrument)
{
    const std::size_t count = instrument ? InstrumentValues : SpectrumValues;
    if (fields.size() < count)
        Fail("Invalid CGATS file.", InvalidFileLine);
    std::vector<double> values;
    for (std::size_t k = fields.size() - count; k < fields.size(); ++k)
        values.push_back(ParseDecimalNumber(fields[k]));
    if (!instrument)
        return values;
    ReferenceSpectrum spectrum(2, values.front());
    spectrum.insert(spectrum.end(), values.begin(), values.end());
    spectrum.insert(spectrum.end(), 3, values.back());
    return spectrum;
}

std::string ReadWholeFile(std::ifstream& in)
{
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Leading blanks, an optional sign and digits, kept modulo 2^32 (its low 8
// bits are those of the number).
unsigned char LineByte(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        negative = line[i++] == '-';
    std::uint32_t value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(line[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<unsigned char>(value & 0xFFu);
}

} // namespace

std::vector<std::string> SplitCGATSLine(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == ' ' || line[i] == '\t') {
            fields.emplace_back(line.substr(start, i - start));
            start = i + 1;
        }
    return fields;
}

std::vector<ReferenceSpectrum> ReadCGATSText(std::string_view text)
{
    std::vector<ReferenceSpectrum> spectra;
    bool instrument = false, data = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = WithoutCarriageReturn(text.substr(start, end - start));
        start = end + 1;
        Debug("ReadCGATSline");
        const std::vector<std::string> fields = SplitCGATSLine(line);
        const std::string& first = fields.front();
        if (first == "END_DATA")
            break;
        if (data) {
            if (!line.empty())
                spectra.push_back(DataRowSpectrum(fields, instrument));
        } else if (first == "BEGIN_DATA") {
            data = true;
        } else if (first == "INSTRUMENTATION" && NamesInstrument(fields)) {
            instrument = true;
        }
    }
    if (spectra.empty()) {
        Debug("ReadCGATS1");
        Fail("Invalid CGATS file.", InvalidFileLine);
    }
    return spectra;
}

std::vector<ReferenceSpectrum> ReadCGATS(const std::string& path)
{
    Debug("ReadCGATS0");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("unable to read file", UnreadableLine);
    return ReadCGATSText(ReadWholeFile(in));
}

cv::Mat ReferenceMatrix(const std::vector<ReferenceSpectrum>& spectra)
{
    if (spectra.empty())
        return {};
    const int columns = static_cast<int>(spectra.front().size());
    cv::Mat reference(static_cast<int>(spectra.size()), columns, CV_32F);
    for (int i = 0; i < reference.rows; ++i)
        for (int j = 0; j < columns; ++j)
            reference.at<float>(i, j) = static_cast<float>(spectra[i].at(j));
    return reference;
}

cv::Mat ReadReferenceSpectra(const std::string& path)
{
    return ReferenceMatrix(ReadCGATS(path));
}

std::vector<unsigned char> ReadScrambledLines(const std::string& path)
{
    std::vector<unsigned char> bytes;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (in && std::getline(in, line))
        bytes.push_back(LineByte(line));
    return bytes;
}

cv::Mat ReadReferenceFile(const std::string& path)
{
    const std::vector<unsigned char> bytes = ReadScrambledLines(path);
    if (IsEncrypted(bytes))
        return ReferenceMatrix(ReadCGATSText(DecryptData(bytes)));
    return ReadReferenceSpectra(path);
}

} // namespace qxapi
