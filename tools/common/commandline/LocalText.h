#pragma once
// Our own texts (not the host's, not the fixed texts the windows and the broker show) in the
// user's language. Each is written where it is used as translate("Context", "English text"), or
// marked QT_TRANSLATE_NOOP("Context", "...") where it is kept for later, so that the translation
// template (the CMake target translation_template, build/translations/tarvik.ts) finds them all.
// Without a translation for the user's language the English text stays.
#include <initializer_list>
#include <string>

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace ourtext {

// The text in the user's language, from share/tarvik/translations/tarvik_LANGUAGE.qm beside the
// program's folder when there is one; no Qt application object is needed.
std::string translate(const char* context, const char* text);

// text with %1, %2, ... replaced by the arguments, in order.
std::string arg(std::string text, std::initializer_list<std::string> args);

} // namespace ourtext
