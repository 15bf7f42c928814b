// The interface language index shared by every window: 0 English, 1 Chinese,
// 2 Korean, 3 Portuguese, 4 Russian. A stored or passed-on index is clamped
// into that range; a text lookup reads any index outside it as English.
#pragma once

#include <string_view>

namespace tw {

enum class Language : int { English = 0, Chinese = 1, Korean = 2, Portuguese = 3, Russian = 4 };

struct LanguageStep {
    static constexpr int Count = 5;
    static constexpr int First = 0;
    static constexpr int Last = Count - 1;

    // Below 0 gives 0, above 4 gives 4.
    static constexpr int Clamp(int step) { return step < First ? First : step > Last ? Last : step; }

    // The language button's next step: 0, 1, 2, 3, 4, 0, ...
    static constexpr int Next(int step) { return Clamp(step) == Last ? First : Clamp(step) + 1; }

    // The language a text is shown in: 1 to 4 as numbered, any other value English.
    static constexpr Language ForText(int step) {
        return step > First && step <= Last ? static_cast<Language>(step) : Language::English;
    }

    // The step of a culture's two-letter language code ("zh", "ko", "pt",
    // "ru"; region suffixes such as "pt-BR" or "zh_CN" allowed); any other code English.
    static int FromLanguageCode(std::string_view code);
};

}  // namespace tw
