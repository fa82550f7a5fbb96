// qxapi.xml as initialisation reads it: the configuration element into the
// store, then the white and black reference nodes, from a data directory
// set through DataDirectoryOverride (the scratch folder). Between inputs the
// store, its callbacks, both registries and the length units go back to
// their start. Inputs naming an absolute path or ".." are skipped, so the
// references' file names stay inside the scratch folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "base/config_store.h"
#include "base/configuration_file.h"
#include "base/data_directory.h"
#include "base/path_text.h"
#include "fuzz_support.h"
#include "references/black_reference.h"
#include "references/white_reference.h"

namespace {

bool Confined(std::string_view text)
{
    return text.find("..") == std::string_view::npos &&
           (text.empty() || (text.front() != '/' && text.front() != '\\' && text.front() != '~'));
}

// Every attribute value and text of the document stays inside the folder.
bool Confined(const pugi::xml_node& node)
{
    if (!Confined(node.value()))
        return false;
    for (const pugi::xml_attribute& attribute : node.attributes())
        if (!Confined(attribute.value()))
            return false;
    for (const pugi::xml_node& child : node.children())
        if (!Confined(child))
            return false;
    return true;
}

std::map<std::string, int> StartUnits;
std::filesystem::path StartFolder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFolder = std::filesystem::current_path();
    qxapi::DataDirectoryOverride = fuzz::ScratchFolder().wstring();
    StartUnits = qxapi::LengthUnits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pugi::xml_document check;
    check.load_buffer(data, size);
    if (!Confined(check))
        return -1;

    fuzz::WriteInput("qxapi.xml", data, size);
    // Relative file names resolve in the scratch folder while the readers run;
    // libFuzzer's own paths are relative to the start folder.
    std::filesystem::current_path(fuzz::ScratchFolder());
    const std::string directory = qxapi::WidePathToUtf8(qxapi::GetDataDirectory());
    {
        pugi::xml_document document;
        const pugi::xml_node configuration = qxapi::ApplyConfigurationFile(document, directory);
        qxapi::InitWhiteReferences(configuration);
        qxapi::InitBlackReferences(configuration, directory);
    }
    std::filesystem::current_path(StartFolder);
    qxapi::ResetConfigStore();
    qxapi::WhiteReferenceRegistry().Clear();
    qxapi::BlackReferenceRegistry().Clear();
    qxapi::LengthUnits() = StartUnits;
    return 0;
}
