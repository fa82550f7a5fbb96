// The desktop configuration store kept in vistaro.xml.
#pragma once

#include <qxapi/IConfiguration.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace vistaro {

class CXMLConfiguration final : public IConfiguration {
public:
    // How long WriteFile waits while another copy of the program holds the
    // lock.
    static constexpr std::chrono::milliseconds LockWait{10000};

    CXMLConfiguration() = default;
    // The last resort: writes to the path Load read what WriteFile has not
    // written yet, swallowing every failure.
    ~CXMLConfiguration() override;
    CXMLConfiguration(const CXMLConfiguration&) = delete;
    CXMLConfiguration& operator=(const CXMLConfiguration&) = delete;

    void SetDirectory(const std::filesystem::path& folder) override { m_directory = folder; }
    std::filesystem::path GetDirectory() const override { return m_directory; }
    void Set(const std::string& key, const std::string& value) override;
    std::string Get(const std::string& key, const std::string& defaultValue) const override;

    // Reads every element named `parameter` (at any depth, in document
    // order) that has both `name` and `value`; a later one wins. A missing
    // file reads nothing. A file that does not parse whole gives what was
    // read before the damage and is first copied to <path>.bak, so that
    // saving never silently drops settings; the result then is the copy's
    // path (empty otherwise). Remembers the path for the destructor, and the
    // entries as read: what this run changes is told apart from them.
    std::filesystem::path Load(const std::filesystem::path& path);

    // A stored value a reader refused: the entry goes (readers take their
    // defaults, and the file is written without it), and the file as Load
    // read it is first kept as <path>.bak, once. The copy's path, or empty
    // when there is no file or it could not be written.
    std::filesystem::path Drop(const std::string& key);

    // Writes every entry in key order, replacing the file whole. Throws
    // CGenericException "Unable to write configuration to <path>: <the
    // system's reason>" (origin xmlconfiguration, line 93).
    void Save(const std::filesystem::path& path) const;

    // Writes what this run changed (entries set to another value than Load
    // read, entries dropped) onto the file at the path Load read, as the
    // file is then, so that nothing another copy of the program wrote
    // meanwhile is lost: under the lock the copies share (LockPath, waited
    // for up to `lockWait`) the file is read again, an entry this run
    // changed takes this run's value, and a dropped one goes unless another
    // copy gave it a new value; the rest stays as the file has it. A file
    // that no longer parses whole gets every entry (and is kept as .bak
    // when this run kept none). Nothing is written when nothing changed
    // since the last write (or there is no such path). Returns "" or the
    // failure: "Unable to write configuration to <path>: <the system's
    // reason>", or "Unable to write configuration to the folder <folder>:
    // <the system's reason>" when the folder cannot be written.
    std::string WriteFile(std::chrono::milliseconds lockWait = LockWait);

    // The lock file of a configuration file: .<file name>.lock beside it.
    static std::filesystem::path LockPath(const std::filesystem::path& file);

    const std::filesystem::path& FilePath() const { return m_filePath; }
    // The copy of the file kept as <path>.bak in this run, or empty.
    const std::filesystem::path& BackupPath() const { return m_backup; }

private:
    // The entries to write onto the file holding `current` (its bytes; it
    // exists when `exists`): `current` read and this run's changes applied.
    std::map<std::string, std::string> Merged(const std::string& current, bool exists);
    // Writes `bytes` (the file as read) to <path>.bak, once a run; the
    // copy's path, or empty when it could not be written.
    std::filesystem::path KeepBackup(const std::string& bytes);

    std::map<std::string, std::string> m_entries; // byte-wise key order
    // The entries as Load read them, then as WriteFile last wrote them.
    std::map<std::string, std::string> m_read;
    std::string m_readBytes; // the file as Load read it
    std::filesystem::path m_filePath;
    std::filesystem::path m_directory = "C:\\";
    std::filesystem::path m_backup; // the copy KeepBackup made
};

// Creates the configuration folder <PROGRAMDATA>/Velmora/Vistaro and reads
// vistaro.xml from it (unless that path is a folder). An empty PROGRAMDATA
// folder throws VistaroException "PROGRAMDATA undefined -- what kind of OS
// is this?!" (origin configuration, line 42). A damaged file's backup is
// announced in the protocol. Values that readers refuse later are dropped
// (Drop).
// A folder that cannot be created leaves the store with the defaults and
// bound to no file (nothing is written at the end); one that cannot be
// written is read all the same. Either way the result is what the operator
// is to be told at start, naming the folder and the system's reason (""
// when the settings can be kept).
std::string InitConfiguration(CXMLConfiguration& configuration);

} // namespace vistaro
