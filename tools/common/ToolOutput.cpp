/*
 * Each print asks anew whether its stream is a terminal, so the same text may be escaped on
 * standard error yet reach a redirected standard output byte for byte.
 */
#include "ToolOutput.h"

#include "EscapedText.h"
#include "Terminal.h"

#include <cerrno>
#include <cstring>

namespace {

std::string forOutput(const std::string& text, std::FILE* stream, TextBytes bytes) {
    if (!os::isTerminal(stream))
        return text;
    return escapedText(text, kKeepLineEnds | (bytes == TextBytes::Local ? kUtf8Text : 0u));
}

} // namespace

void print(const std::string& text, std::FILE* stream, TextBytes bytes) {
    const std::string shown = forOutput(text, stream, bytes);
    std::fwrite(shown.data(), 1, shown.size(), stream);
}

void printError(const std::string& text, TextBytes bytes) {
    print(text, stderr, bytes);
    std::fputc('\n', stderr);
}

bool standardOutputWritten(const char* program) {
    // An earlier write may have failed while this flush succeeds; errno then stays 0 and the
    // message says "write error".
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const int error = errno;
    std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program,
                 error ? std::strerror(error) : "write error");
    return false;
}
