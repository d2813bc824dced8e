#include "settings/file_status.h"

#include <cerrno>
#include <system_error>

namespace aurelune {

std::string describe(const FileStatus& status) {
    switch (status.outcome) {
        case FileStatus::Outcome::done:
            return "done";
        case FileStatus::Outcome::missing:
            return std::generic_category().message(ENOENT);
        case FileStatus::Outcome::notAFile:
            return "not a regular file";
        case FileStatus::Outcome::failed:
            break;
    }
    if (status.error == 0) return "the system gave no reason";
    return std::generic_category().message(status.error);
}

}  // namespace aurelune
