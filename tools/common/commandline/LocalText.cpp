/*
 * Looks texts up in a Qt translation file and fills in their numbered places. The translator is
 * loaded on first use and kept until the program ends; if no file fits the user's language, it
 * stays null and translate returns the text it was given.
 */
#include "LocalText.h"

#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// Loaded once, at the first text asked for.
const QTranslator* translator() {
    static const std::unique_ptr<QTranslator> loaded = [] {
        auto translations = std::make_unique<QTranslator>();
        // The link leads to the running program, so for /usr/bin/tool the folder is
        // /usr/bin/../share/tarvik/translations, wherever the program was started from.
        const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                               QStringLiteral("/../share/tarvik/translations");
        if (!translations->load(QLocale::system(), QStringLiteral("tarvik"), QStringLiteral("_"), folder))
            translations.reset();
        return translations;
    }();
    return loaded.get();
}

} // namespace

namespace ourtext {

std::string translate(const char* context, const char* text) {
    if (const QTranslator* translations = translator()) {
        const QString translated = translations->translate(context, text);
        if (!translated.isEmpty())
            return translated.toLocal8Bit().toStdString();
    }
    return text;
}

std::string arg(std::string text, std::initializer_list<std::string> args) {
    // One pass, so that an argument that holds "%2" stays as it is.
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A character below '0' wraps to a huge number and so fails the range test. One digit is
        // read: "%10" is the first argument followed by "0", and a number beyond the arguments
        // stays as written.
        const std::size_t number = at + 1 < text.size() ? static_cast<std::size_t>(text[at + 1] - '0') : 0;
        if (text[at] == '%' && number >= 1 && number <= args.size() && number <= 9) {
            out += *(args.begin() + (number - 1));
            ++at;
        } else {
            out += text[at];
        }
    }
    return out;
}

} // namespace ourtext
