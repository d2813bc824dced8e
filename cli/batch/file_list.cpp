#include "cli/batch/file_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

// Cuts bytes, given in pieces of any size, into the list's entries.
class EntrySplitter {
public:
    using Entry = std::function<void(std::string&&)>;
    EntrySplitter(bool nulSeparated, Entry entry, std::string listName = "standard input")
        : separator_(nulSeparated ? '\0' : '\n'), lines_(!nulSeparated), entry_(std::move(entry)),
          listName_(std::move(listName)) {}

    void feed(const char* bytes, std::size_t size) {
        for (std::size_t from = 0; from < size;) {
            const void* found = std::memchr(bytes + from, separator_, size - from);
            const std::size_t end =
                found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes) : size;
            pending_.append(bytes + from, end - from);
            if (found == nullptr) return;
            emit();
            from = end + 1;
        }
    }
    void finish() { emit(); }

private:
    void emit() {
        ++line_;
        // A list written on Windows: the CR belongs to the line end, not the name.
        if (lines_ && !pending_.empty() && pending_.back() == '\r') pending_.pop_back();
        // No file name holds a NUL: the name would end there, and so would
        // every message about it. A list of such names is -0's.
        if (lines_ && pending_.find('\0') != std::string::npos)
            throw CliError("--files-from " + listName_ + ": line " + std::to_string(line_) +
                           " holds a NUL byte, which no file name can (a NUL-separated list needs -0)");
        if (!pending_.empty()) entry_(std::move(pending_));
        pending_.clear();
    }

    char separator_;
    bool lines_;
    Entry entry_;
    std::string listName_;
    std::string pending_;
    long long line_ = 0;
};

class ListFile {
public:
    explicit ListFile(const std::string& path)
        : standardInput_(path == "-"), name_(standardInput_ ? "standard input" : path) {
        descriptor_ = standardInput_ ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0) fail(errno);
    }
    ~ListFile() {
        if (!standardInput_ && descriptor_ >= 0) close(descriptor_);
    }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    bool standardInput() const { return standardInput_; }

    // Every byte from the start, in pieces.
    void readAll(const std::function<void(const char*, std::size_t)>& piece) {
        if (!standardInput_ && lseek(descriptor_, 0, SEEK_SET) != 0) fail(errno);
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(descriptor_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) fail(errno);
            if (got == 0) return;
            piece(buffer, static_cast<std::size_t>(got));
        }
    }

    [[noreturn]] void fail(int error) const { throw CliError("--files-from " + systemErrorText(name_, error)); }
    const std::string& name() const { return name_; }

private:
    bool standardInput_;
    std::string name_;
    int descriptor_ = -1;
};

}  // namespace

std::vector<std::string> splitFileList(const std::string& bytes, bool nulSeparated) {
    std::vector<std::string> names;
    EntrySplitter splitter(nulSeparated, [&](std::string&& name) { names.push_back(std::move(name)); });
    splitter.feed(bytes.data(), bytes.size());
    splitter.finish();
    return names;
}

std::vector<std::string> readFileList(const std::string& path, bool nulSeparated) {
    return readFileListPart(path, nulSeparated, [](std::size_t total) {
               return std::pair<std::size_t, std::size_t>(0, total);
           }).entries;
}

ListPart readFileListPart(const std::string& path, bool nulSeparated, const ListRange& range) {
    ListFile list(path);
    ListPart part;
    if (list.standardInput()) {
        // Read once: kept, then cut.
        std::string bytes;
        list.readAll([&](const char* piece, std::size_t size) { bytes.append(piece, size); });
        std::vector<std::string> names = splitFileList(bytes, nulSeparated);
        part.total = names.size();
        const auto [first, end] = range(part.total);
        part.entries.assign(std::make_move_iterator(names.begin() + static_cast<std::ptrdiff_t>(first)),
                            std::make_move_iterator(names.begin() + static_cast<std::ptrdiff_t>(end)));
        return part;
    }
    // Once to count, once to keep the range.
    {
        EntrySplitter counter(nulSeparated, [&](std::string&&) { ++part.total; }, list.name());
        list.readAll([&](const char* piece, std::size_t size) { counter.feed(piece, size); });
        counter.finish();
    }
    // Plain names, not a structured binding: clang 14 cannot capture one.
    const std::pair<std::size_t, std::size_t> kept = range(part.total);
    const std::size_t first = kept.first, end = kept.second;
    std::size_t index = 0;
    EntrySplitter keeper(
        nulSeparated,
        [&](std::string&& name) {
            if (index >= first && index < end) part.entries.push_back(std::move(name));
            ++index;
        },
        list.name());
    list.readAll([&](const char* piece, std::size_t size) { keeper.feed(piece, size); });
    keeper.finish();
    if (index != part.total)
        throw CliError("--files-from " + list.name() + ": the list changed while it was read");
    return part;
}

}  // namespace aurelune::cli
