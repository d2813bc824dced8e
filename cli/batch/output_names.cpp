#include "cli/batch/output_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

std::string withoutExtension(std::string name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1))
        name.resize(dot);
    return name;
}

std::filesystem::path absoluteAsWritten(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal();
}

}  // namespace

std::string outputStem(const std::string& input, const std::string& keepFoldersBase) {
    if (keepFoldersBase.empty()) {
        const std::size_t slash = input.rfind('/');
        return withoutExtension(slash == std::string::npos ? input : input.substr(slash + 1));
    }
    const std::filesystem::path relative =
        absoluteAsWritten(input).lexically_relative(absoluteAsWritten(keepFoldersBase));
    const std::string text = relative.generic_string();
    if (text.empty() || text == "." || relative.begin()->generic_string() == ".." ||
        relative.filename().empty())
        throw CliError(input + " is not inside --keep-folders " + keepFoldersBase);
    return withoutExtension(text);
}

void makeOutputFolders(const std::string& outputFolder, const std::string& outputPath) {
    std::string prefix = outputFolder;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (outputPath.compare(0, prefix.size(), prefix) != 0) return;
    for (std::size_t slash = outputPath.find('/', prefix.size() + 1); slash != std::string::npos;
         slash = outputPath.find('/', slash + 1)) {
        const std::string folder = outputPath.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            throw CliError("cannot make " + systemErrorText(folder, errno));
        struct stat status {};
        if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            throw CliError("cannot make " + systemErrorText(folder, ENOTDIR));
    }
}

}  // namespace aurelune::cli
