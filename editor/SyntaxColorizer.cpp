#include "editor/SyntaxColorizer.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <string_view>

namespace tw {

namespace {

constexpr std::array<std::u16string_view, 76> kKeywords = {
    u"abstract", u"as", u"base", u"bool", u"break", u"byte", u"case", u"catch", u"char", u"checked",
    u"class", u"const", u"continue", u"decimal", u"default", u"delegate", u"do", u"double", u"else", u"enum",
    u"event", u"explicit", u"extern", u"finally", u"fixed", u"float", u"for", u"foreach", u"goto", u"if",
    u"implicit", u"in", u"int", u"interface", u"internal", u"is", u"lock", u"long", u"namespace", u"new",
    u"object", u"operator", u"out", u"override", u"params", u"private", u"protected", u"public", u"readonly",
    u"record", u"ref", u"return", u"sbyte", u"sealed", u"short", u"sizeof", u"stackalloc", u"static", u"string",
    u"struct", u"switch", u"this", u"throw", u"try", u"typeof", u"uint", u"ulong", u"unchecked", u"unsafe",
    u"ushort", u"using", u"var", u"virtual", u"void", u"volatile", u"while"};
constexpr std::array<std::u16string_view, 3> kConstants = {u"false", u"null", u"true"};

// Sorted once, so a word is looked up by binary search without a hash of its own.
template <std::size_t N>
struct WordSet {
    std::array<std::u16string_view, N> words;
    constexpr explicit WordSet(std::array<std::u16string_view, N> list) : words(list) {
        std::sort(words.begin(), words.end());
    }
    bool Contains(QStringView word) const {
        const std::u16string_view key(reinterpret_cast<const char16_t*>(word.utf16()), std::size_t(word.size()));
        return std::binary_search(words.begin(), words.end(), key);
    }
};

const WordSet<76> kKeywordSet{kKeywords};
const WordSet<3> kConstantSet{kConstants};

bool IsSpace(QChar c) { return c.isSpace(); }
bool IsLetter(QChar c) { return c.isLetter(); }
bool IsDigit(QChar c) { return c.category() == QChar::Number_DecimalDigit; }
bool IsLetterOrDigit(QChar c) { return IsLetter(c) || IsDigit(c); }

bool IsOperator(char16_t c) {
    constexpr std::u16string_view kOperators = u"!%&()*+,-./:;<=>?[]{|}";
    return kOperators.find(c) != std::u16string_view::npos;
}

bool NextIs(QStringView text, int position, int end, char16_t wanted) {
    while (position < end && IsSpace(text[position])) ++position;
    return position < end && text[position] == wanted;
}

}  // namespace

int FindLineComment(QStringView text) {
    const int length = int(text.size());
    char16_t quote = 0;
    for (int i = 0; i < length - 1; ++i) {
        const char16_t c = text[i].unicode();
        if (quote != 0) {
            if (c == u'\\') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'/' && text[i + 1] == u'/') {
            return i;
        }
    }
    return -1;
}

void ColorizePreprocessor(QStringView text, std::vector<ColoredRange>& out) {
    int i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i < text.size() && text[i] == u'#') out.push_back({i, int(text.size()), SyntaxSlot::Preprocessor});
}

void ColorizeStrings(QStringView text, int end, std::vector<ColoredRange>& out) {
    int i = 0;
    while (i < end) {
        const char16_t quote = text[i].unicode();
        if (quote != u'"' && quote != u'\'') {
            ++i;
            continue;
        }
        int j = i + 1;
        int close = -1;
        while (j < end) {
            if (text[j] == u'\\') {
                j += 2;
                continue;
            }
            if (text[j] == quote) {
                close = j;
                break;
            }
            ++j;
        }
        const int stop = close >= 0 ? close + 1 : end;
        out.push_back({i, stop, SyntaxSlot::String});
        i = stop;
    }
}

bool IsJsonPropertyName(QStringView text, int position, int end) { return NextIs(text, position, end, u':'); }
bool IsMethodCall(QStringView text, int position, int end) { return NextIs(text, position, end, u'('); }

void ColorizeWordsAndNumbers(QStringView text, int end, std::vector<ColoredRange>& out) {
    int i = 0;
    while (i < end) {
        const QChar c = text[i];
        if (IsDigit(c)) {
            int j = i + 1;
            while (j < end && (IsLetterOrDigit(text[j]) || text[j] == u'.' || text[j] == u'_')) ++j;
            out.push_back({i, j, SyntaxSlot::Number});
            i = j;
            continue;
        }
        if (IsLetter(c) || c == u'_') {
            int j = i + 1;
            while (j < end && (IsLetterOrDigit(text[j]) || text[j] == u'_')) ++j;
            const QStringView word = text.sliced(i, j - i);
            if (kKeywordSet.Contains(word)) {
                out.push_back({i, j, SyntaxSlot::Keyword});
            } else if (kConstantSet.Contains(word)) {
                out.push_back({i, j, SyntaxSlot::Constant});
            } else if (IsJsonPropertyName(text, j, end)) {
                out.push_back({i, j, SyntaxSlot::Property});
            } else if (IsMethodCall(text, j, end)) {
                out.push_back({i, j, SyntaxSlot::Method});
            } else if (c.isUpper()) {
                out.push_back({i, j, SyntaxSlot::Type});
            }
            i = j;
            continue;
        }
        ++i;
    }
}

void ColorizeOperators(QStringView text, int end, std::vector<ColoredRange>& out) {
    for (int i = 0; i < end; ++i) {
        if (IsOperator(text[i].unicode())) out.push_back({i, i + 1, SyntaxSlot::Operator});
    }
}

std::vector<ColoredRange> ColorizeLine(QStringView text) {
    std::vector<ColoredRange> out;
    const int comment = FindLineComment(text);
    const int codeEnd = comment >= 0 ? comment : int(text.size());
    ColorizePreprocessor(text, out);
    ColorizeStrings(text, codeEnd, out);
    ColorizeWordsAndNumbers(text, codeEnd, out);
    ColorizeOperators(text, codeEnd, out);
    if (comment >= 0) out.push_back({comment, int(text.size()), SyntaxSlot::Comment});
    return out;
}

}  // namespace tw
