// Crosstalk filter files.
#include <gtest/gtest.h>

#include <string>

#include <qxapi/qxapi_exception.h>

#include "colour/filters.h"
#include "qxapi_test/log_capture.h"
#include "test_support/scratch_dir.h"

namespace {

using namespace qxapi;
using test_support::scratch_dir;

// Builds a filter document from the given name, type and raw body; type defaults to the accepted
// cti_linear.
std::string FilterXml(const std::string& name, const std::string& body, const std::string& type = "cti_linear")
{
    return "<?xml version=\"1.0\"?>\n<filter type=\"" + type + "\" name=\"" + name + "\">\n" + body + "</filter>\n";
}

// Two domains: 8bit with red and blue sets on tap t1, and 16bit with a green set on tap t2 that
// has no c elements.
const std::string GoodBody = R"(
  <domain type="8bit">
    <coefficients number="3" tap="t1" channel="red">
      <c seq="1" value="0.5"/>
      <c seq="3" value="-0.25"/>
    </coefficients>
    <coefficients number="2" tap="t1" channel="blue" peak_seq="2">
      <c seq="2" value="1e-2"/>
    </coefficients>
  </domain>
  <domain type="16bit">
    <coefficients number="1" tap="t2" channel="green"/>
  </domain>
)";

// Puts the given coefficients in a single 8bit domain of a filter named f, so each fault case
// varies one element.
std::string Wrap(const std::string& coefficients)
{
    return FilterXml("f", "<domain type=\"8bit\">" + coefficients + "</domain>");
}

} // namespace

TEST(CTIFilter, ReadsDomainsTapsChannelsAndPositions)
{
    const CTIFilter f = ReadCTIFilter(FilterXml("crosstalk A", GoodBody));
    EXPECT_EQ(f.name, "crosstalk A");
    ASSERT_EQ(f.domains.size(), 2u);
    // number 3 gives three values, and seq counts from 1: seq 1 and 3 fill indices 0 and 2, and
    // the absent seq 2 stays 0.
    const CTICoefficientSet& red = f.domains.at(0).at("t1").at("red");
    EXPECT_EQ(red.peakIndex, 0) << "peak_seq absent";
    EXPECT_EQ(red.coefficients, (std::vector<double>{0.5, 0.0, -0.25}));
    const CTICoefficientSet& blue = f.domains.at(0).at("t1").at("blue");
    // peak_seq 2 becomes the 0-based peakIndex 1, and 1e-2 lands in slot 1 as 0.01.
    EXPECT_EQ(blue.peakIndex, 1);
    EXPECT_EQ(blue.coefficients, (std::vector<double>{0.0, 0.01}));
    // A set with number 1 and no c elements is a single zero.
    EXPECT_EQ(f.domains.at(1).at("t2").at("green").coefficients, (std::vector<double>{0.0}));
}

// label names the case; message and line make up the expected exception text, with line being the
// position the reader reports.
struct FaultCase {
    const char* label;
    std::string xml;
    const char* message;
    int line;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.label;
}

class CTIFilterFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CTIFilterFault, IsAnExceptionWithItsOrigin)
{
    const FaultCase& c = GetParam();
    try {
        ReadCTIFilter(c.xml);
        FAIL() << "accepted";
    } catch (const qxapi::Exception& e) {
        // The reader appends its origin as "\nfile: src\filters, line: N" and uses code -1.
        EXPECT_EQ(e.message, std::string(c.message) + "\nfile: src\\filters, line: " + std::to_string(c.line));
        EXPECT_EQ(e.code, -1);
    }
}

// Type and channel names are case-sensitive. peak_seq may not exceed number, so 4 against 3 fails.
// seq counts from 1, so 0 fails. Empty text and a root other than filter give the same
// missing-filter message.
INSTANTIATE_TEST_SUITE_P(
    Faults, CTIFilterFault,
    ::testing::Values(
        FaultCase{"empty_text", "", "missing node 'filter'", 267},
        FaultCase{"malformed", "<filter type=\"cti_linear\"", "error parsing XML document:Error parsing start element tag", 255},
        FaultCase{"other_root", "<filters/>", "missing node 'filter'", 267},
        FaultCase{"no_type", "<filter name=\"x\"/>", "missing node 'type'", 273},
        FaultCase{"type_case", FilterXml("x", "", "CTI_linear"), "invalid filter type: CTI_linear", 278},
        FaultCase{"no_name", FilterXml("", ""), "missing node 'name'", 284},
        FaultCase{"domain", FilterXml("x", "<domain type=\"12bit\"/>"), "invalid filter domain", 226},
        FaultCase{"number_missing", Wrap("<coefficients tap=\"t\" channel=\"red\"/>"), "invalid attribute 'number'", 136},
        FaultCase{"number_text", Wrap("<coefficients number=\"three\" tap=\"t\" channel=\"red\"/>"),
                  "invalid attribute 'number'", 136},
        FaultCase{"tap", Wrap("<coefficients number=\"2\" channel=\"red\"/>"), "invalid attribute 'tap'", 141},
        FaultCase{"channel_case", Wrap("<coefficients number=\"2\" tap=\"t\" channel=\"Red\"/>"),
                  "invalid attribute 'channel'", 148},
        FaultCase{"peak", Wrap("<coefficients number=\"3\" tap=\"t\" channel=\"red\" peak_seq=\"4\"/>"),
                  "invalid attribute 'peak_seq'", 155},
        FaultCase{"seq", Wrap("<coefficients number=\"3\" tap=\"t\" channel=\"red\"><c seq=\"0\" value=\"1\"/></coefficients>"),
                  "invalid attribute 'seq'", 172},
        FaultCase{"value", Wrap("<coefficients number=\"3\" tap=\"t\" channel=\"red\"><c seq=\"1\"/></coefficients>"),
                  "invalid attribute 'value'", 177}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(InitCTIFilters, LoadsOnlyXmlFilesAndSkipsBadOnes)
{
    test_log::Capture log;
    scratch_dir dir;
    dir.write_file("a.xml", FilterXml("shared", GoodBody));
    dir.write_file("b.xml", FilterXml("shared", "<domain type=\"16bit\"/>"));
    dir.write_file("c.XML", FilterXml("upper", ""));
    dir.write_file("d.txt", FilterXml("text", ""));
    dir.write_file("e.xml", Wrap("<coefficients number=\"1\" tap=\"t\" channel=\"red\"><c seq=\"1\"/></coefficients>"));
    dir.write_file("f.xml", FilterXml("last", ""));

    // Only names ending in lower-case .xml are read, so c.XML and d.txt are skipped. e.xml throws
    // and is logged, and loading goes on to f.xml.
    InitCTIFilters(dir.path().string());
    // The two filters are shared and last.
    ASSERT_EQ(CTIFilters.size(), 2u);
    // Files are read in name order: b.xml replaces a.xml's filter.
    EXPECT_EQ(CTIFilters.at("shared").domains.size(), 1u);
    EXPECT_TRUE(CTIFilters.count("last"));
    // The log line is the function name followed by the exception text and its origin.
    EXPECT_TRUE(log.Contains("InitCTIFilters: invalid attribute 'value'\nfile: src\\filters, line: 177"));
}

TEST(InitCTIFilters, MissingFolderIsLoggedNotThrown)
{
    test_log::Capture log;
    // A missing folder is logged with its origin instead of thrown, and the table stays empty.
    EXPECT_NO_THROW(InitCTIFilters("/nonexistent/filters"));
    EXPECT_TRUE(CTIFilters.empty());
    EXPECT_TRUE(log.Contains("InitCTIFilters: Directory /nonexistent/filters does not exist.\nfile: src\\filters, line: 43"));
}
