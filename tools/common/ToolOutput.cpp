#include "ToolOutput.h"

#include "EscapedText.h"
#include "Terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

StreamOutput::StreamOutput(std::FILE* stream) : stream_(stream), terminal_(os::isTerminal(stream)) {}

void StreamOutput::print(const std::string& text, TextBytes bytes) const {
    if (!terminal_) {
        std::fwrite(text.data(), 1, text.size(), stream_);
        return;
    }
    const std::string shown = escapedText(text, kKeepLineEnds | (bytes == TextBytes::Local ? kUtf8Text : 0u));
    std::fwrite(shown.data(), 1, shown.size(), stream_);
}

bool takesEscapeSequences(std::FILE* stream) {
    const char* term = std::getenv("TERM");
    return os::isTerminal(stream) && term && *term && std::strcmp(term, "dumb") != 0;
}

void print(const std::string& text, std::FILE* stream, TextBytes bytes) {
    StreamOutput(stream).print(text, bytes);
}

void printError(const std::string& text, TextBytes bytes) {
    print(text, stderr, bytes);
    std::fputc('\n', stderr);
}

bool standardOutputWritten(const char* program) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const int error = errno;
    std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program,
                 error ? std::strerror(error) : "write error");
    return false;
}
