#pragma once
// Output of the command-line programs. Text from the host or from a file goes to a terminal with
// its control bytes shown as \xHH and the backslash as \\ (escapedText), so that a reply, a
// refusal or a cell cannot drive the terminal (escape sequences, a carriage return over a line).
// Line ends (LF, CR LF) and tabs stay; a pipe or a file gets the bytes as they are.
#include <cstdio>
#include <string>

// What the bytes of a printed text are: text of this system (UTF-8), or bytes as the host sent
// them (Windows-1252), in which 0x80 to 0x9F are C1 controls to a terminal.
enum class TextBytes { Local, Host };

void print(const std::string& text, std::FILE* stream, TextBytes bytes = TextBytes::Local);

// The same for many texts to one stream: whether it is a terminal is looked up once.
class StreamOutput {
public:
    explicit StreamOutput(std::FILE* stream);
    void print(const std::string& text, TextBytes bytes = TextBytes::Local) const;

private:
    std::FILE* stream_;
    bool terminal_;
};
// The text and a line end on standard error.
void printError(const std::string& text, TextBytes bytes = TextBytes::Local);
// Whether stream is a terminal that takes escape sequences (cursor moves, erasing a line): a
// terminal whose TERM is set and not "dumb".
bool takesEscapeSequences(std::FILE* stream);
// Flushes standard output; false, with the reason on standard error, when some of what was printed
// there was lost (a full disk, a closed pipe).
bool standardOutputWritten(const char* program);
