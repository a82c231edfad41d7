#pragma once
// The language texts for people are written in. Hungarian is the program's own; English is
// offered beside it. The classic log is always Hungarian, whatever is chosen here.

#include <optional>
#include <string>
#include <string_view>

namespace zantor {

enum class Language { Hungarian, English };

// One text of a pair written side by side, in the language asked for.
constexpr const char* Say(Language language, const char* hungarian, const char* english) {
    return language == Language::English ? english : hungarian;
}

// "hu" and "en" (also "hu_HU.UTF-8" and the like); nothing for anything else.
std::optional<Language> ParseLanguage(std::string_view text);

// Hungarian when the system's language (LC_ALL, then LC_MESSAGES, then LANG) is Hungarian or
// not set at all, English otherwise.
Language SystemLanguage();

// The language a command line asks for with "--lang X" or "--lang=X" (the last one before
// "--"), else the system's. Looked for before the other options, so that their messages are
// in it. nullopt when --lang names no language; then bad holds what it was given.
std::optional<Language> CommandLineLanguage(int argc, const char* const* argv, std::string& bad);

}  // namespace zantor
