#ifndef GYRACAL_BENCH_QUIET_STDOUT_H
#define GYRACAL_BENCH_QUIET_STDOUT_H

// The calibrations print a line per iteration to standard output. Measured runs send that to
// /dev/null, so that a terminal's speed does not enter the figures, while the benchmark's own
// results go to the original standard output through `Console()`.

#include <ostream>
#include <streambuf>

namespace gyracal::bench {

// A stream buffer writing straight to a file descriptor.
class DescriptorBuffer final : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    int fd_;
};

class QuietStdout {
public:
    QuietStdout();    // standard output (descriptor 1) now goes to /dev/null
    ~QuietStdout();   // and back
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

    int ConsoleDescriptor() const { return console_; }
    std::ostream& Console() { return stream_; }

private:
    int console_;
    DescriptorBuffer buffer_;
    std::ostream stream_;
};

}  // namespace gyracal::bench

#endif
