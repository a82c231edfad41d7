/*
 * Chooses the language from the command line, with the environment as fallback. Both go through
 * ParseLanguage but treat an unknown code differently: the environment then gives English, while
 * --lang gives nullopt and fills bad.
 */
#include "core/language.h"

#include <cstdlib>
#include <string>

namespace zantor {

std::optional<Language> ParseLanguage(std::string_view text) {
    // Cuts at the first separator, so "hu_HU.UTF-8" becomes "hu"; without one, npos keeps the
    // whole text.
    const std::string_view code = text.substr(0, text.find_first_of("_.@-"));
    if (code == "hu") return Language::Hungarian;
    if (code == "en") return Language::English;
    return std::nullopt;
}

Language SystemLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        const std::string_view text(value);
        // The C locale says nothing about a person's language.
        if (text == "C" || text == "POSIX" || text.rfind("C.", 0) == 0) return Language::Hungarian;
        // The first variable with a value decides: LC_ALL=de_DE gives English even when LANG is
        // Hungarian.
        return ParseLanguage(text).value_or(Language::English);
    }
    return Language::Hungarian;
}

std::optional<Language> CommandLineLanguage(int argc, const char* const* argv, std::string& bad) {
    Language language = SystemLanguage();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        std::string_view value;
        if (arg == "--lang") {
            // The next word is consumed whatever it is, so in "--lang --" the "--" is a refused
            // value, not the end of the options.
            value = i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
        } else if (arg.rfind("--lang=", 0) == 0) {
            value = arg.substr(7);
        } else {
            continue;
        }
        const std::optional<Language> asked = ParseLanguage(value);
        if (!asked) {
            bad = std::string(value);
            return std::nullopt;
        }
        language = *asked;
    }
    return language;
}

}  // namespace zantor
