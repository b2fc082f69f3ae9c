/*
 * Redirects descriptor 1 to /dev/null for the lifetime of a QuietStdout and restores it on
 * destruction. The constructor flushes pending text, duplicates the old descriptor, then swaps in
 * the sink. Console() writes reach that duplicate through DescriptorBuffer and WriteAll, without
 * passing through stdio.
 */
#include "quiet_stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace gyracal::bench {

namespace {

bool WriteAll(int fd, const char* s, std::streamsize n) {
    // One write may take fewer bytes than asked, so the rest is sent again; n of 0 succeeds
    // without a call.
    while (n > 0) {
        const ssize_t written = ::write(fd, s, static_cast<std::size_t>(n));
        if (written <= 0) return false;
        s += written;
        n -= written;
    }
    return true;
}

void FlushStandardOutput() {
    std::cout.flush();
    std::fflush(stdout);
}

// Whatever was printed before goes out first, to where it was meant to go.
int DuplicateStandardOutput() {
    FlushStandardOutput();
    return ::dup(STDOUT_FILENO);
}

}  // namespace

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    // An eof argument carries no character, so success is reported with nothing written. No put
    // area is set, so single characters arrive here unbuffered.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return WriteAll(fd_, &byte, 1) ? c : traits_type::eof();
}

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n) {
    return WriteAll(fd_, s, n) ? n : 0;
}

QuietStdout::QuietStdout()
    : console_(DuplicateStandardOutput()),
      buffer_(console_ >= 0 ? console_ : STDERR_FILENO),
      stream_(&buffer_) {
    const int sink = ::open("/dev/null", O_WRONLY);
    if (sink >= 0) {
        ::dup2(sink, STDOUT_FILENO);
        ::close(sink);
    }
}

QuietStdout::~QuietStdout() {
    // Text still buffered must drain while descriptor 1 points at the sink; after the dup2 it
    // would appear on the console.
    FlushStandardOutput();
    if (console_ >= 0) {
        ::dup2(console_, STDOUT_FILENO);
        ::close(console_);
    }
}

}  // namespace gyracal::bench
