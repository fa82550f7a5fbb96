#include "core/replace_file.h"

#include <fstream>
#include <system_error>

namespace vistaro {
namespace fs = std::filesystem;

bool ReplaceFileContent(const fs::path& path, std::string_view bytes)
{
    fs::path temporary = path;
    temporary += ".tmp";
    std::error_code error;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            out.close();
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace vistaro
