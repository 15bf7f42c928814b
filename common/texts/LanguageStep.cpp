/*
 * Maps a language code to a step by its first two letters in either case, with English as the
 * fallback.
 */
#include "common/texts/LanguageStep.h"

namespace tw {

int LanguageStep::FromLanguageCode(std::string_view code) {
    // A third character must be a separator, so "por" is English while "pt-BR" goes on to match
    // "pt".
    if (code.size() > 2 && code[2] != '-' && code[2] != '_') return static_cast<int>(Language::English);
    const std::string_view language = code.substr(0, 2);
    auto is = [&](std::string_view two) {
        return language.size() == 2 && (language[0] | 0x20) == two[0] && (language[1] | 0x20) == two[1];
    };
    if (is("zh")) return static_cast<int>(Language::Chinese);
    if (is("ko")) return static_cast<int>(Language::Korean);
    if (is("pt")) return static_cast<int>(Language::Portuguese);
    if (is("ru")) return static_cast<int>(Language::Russian);
    return static_cast<int>(Language::English);
}

}  // namespace tw
