#ifndef GYRACAL_CORE_FILE_WRITER_H
#define GYRACAL_CORE_FILE_WRITER_H

#include <fstream>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace gyracal {

// One output file, written either in place (truncating what was there, as the exported functions
// do) or safely: into a new temporary file beside it, renamed over the old one only once it is
// complete, so that a run that fails or is interrupted never leaves a truncated file where a good
// one stood, and a link planted at the name is replaced, never followed.
class FileWriter {
public:
    enum class Mode { Truncate, Append };

    FileWriter(std::string path, bool safely, Mode mode = Mode::Truncate);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool is_open() const { return out_.is_open(); }
    std::ofstream& stream() { return out_; }
    // Whether the file existed before (for a table that writes its header only into a new file).
    bool existed() const { return existed_; }

    // Closes the file (and renames it into place when writing safely). True when every byte
    // reached the file; `error` says why not.
    bool Commit();
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::string temporary_;
    bool safely_;
    bool existed_ = false;
    bool committed_ = false;
    // Appending safely: held from the copy of the old rows until the rename, so that processes
    // appending to one file at once each add their row (none copies a file another is replacing).
    std::unique_ptr<platform::InterProcessLock> appendLock_;
    std::ofstream out_;
    std::string error_;
};

}  // namespace gyracal

#endif
