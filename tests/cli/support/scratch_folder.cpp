#include "tests/cli/support/scratch_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace aurelune::cli::test {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    const char* root = std::getenv("TMPDIR");
    std::string pattern =
        std::string(root != nullptr && root[0] ? root : "/tmp") + "/aurelune-cli-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Tests may take write permission away from sub-folders.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

FolderSnapshot snapshotFolder(const std::string& folder) {
    FolderSnapshot snapshot;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        const std::string name = fs::relative(it->path(), folder).string();
        struct stat status {};
        lstat(it->path().c_str(), &status);
        const std::string mode = std::to_string(status.st_mode & 07777);
        if (it->is_symlink(ignored)) {
            snapshot[name] = "link to " + fs::read_symlink(it->path(), ignored).string();
        } else if (it->is_directory(ignored)) {
            snapshot[name] = "folder " + mode;
        } else {
            // Size and hash keep a failure message short.
            const std::string bytes = readFileBytes(it->path().string());
            snapshot[name] = "file " + mode + ", " + std::to_string(bytes.size()) +
                             " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return snapshot;
}

std::string readFileBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << bytes;
    if (!stream) throw std::runtime_error("cannot write " + path);
}

}  // namespace aurelune::cli::test
