#pragma once
// Output of the command-line programs. Text from the host or from a file goes to a terminal with
// its control bytes shown as \xNN, so that a reply, a refusal or a cell cannot drive the terminal
// (escape sequences, a carriage return over a line). Line ends (LF, CR LF) and tabs stay; a pipe
// or a file gets the bytes as they are.
#include <cstdio>
#include <string>

std::string forOutput(const std::string& text, std::FILE* stream);
void print(const std::string& text, std::FILE* stream);
// The text and a line end on standard error.
void printError(const std::string& text);
