// The user guide: <executable folder>/doc/vistaro_guide.pdf in the
// desktop's default viewer.
#pragma once

#include <filesystem>
#include <functional>

namespace vistaro {

// Opens a document with the desktop's default application and says whether
// one took it; replaceable for tests (an empty function restores the
// default).
using DocumentLauncher = std::function<bool(const std::filesystem::path&)>;
void SetDocumentLauncher(DocumentLauncher launcher);

// The command showmanualvistaro. A missing guide appends "unable to open
// document file: <path>\n" to the protocol and shows the box "Unable to open
// document. Check installation." titled "Error". A guide no program opens
// appends "no viewer for document file: <path>\n" and shows its path.
void ShowUserGuide();
void ShowUserGuide(const std::filesystem::path& executableFolder);

} // namespace vistaro
