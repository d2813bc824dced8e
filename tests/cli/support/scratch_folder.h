#pragma once
// A private folder for one test, removed with everything in it afterwards,
// and helpers to compare what a folder holds before and after a run.

#include <map>
#include <string>

namespace aurelune::cli::test {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Every file below `folder` (relative names, links shown by their target)
// with its permission bits, size and a hash of its contents.
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot snapshotFolder(const std::string& folder);

std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace aurelune::cli::test
