// The one set of colouring rules for every text file the editor opens: line
// comments, strings, "#" lines, numbers, keywords and constants, property
// names before ":", method calls, capitalised words and operators. Pure: the
// window maps each slot to the syntax colour in force.
#pragma once

#include <QStringView>

#include <vector>

namespace tw {

enum class SyntaxSlot { Preprocessor, String, Number, Keyword, Constant, Property, Method, Type, Operator, Comment };

// Characters [Start, End) of the line; where ranges overlap the later one wins.
struct ColoredRange {
    int Start = 0;
    int End = 0;
    SyntaxSlot Slot = SyntaxSlot::Comment;
    bool operator==(const ColoredRange&) const = default;
};

// The ranges of one line, in the order they are to be applied.
std::vector<ColoredRange> ColorizeLine(QStringView text);

// Start of the first "//" outside quotes, or -1.
int FindLineComment(QStringView text);
void ColorizePreprocessor(QStringView text, std::vector<ColoredRange>& out);
void ColorizeStrings(QStringView text, int end, std::vector<ColoredRange>& out);
void ColorizeWordsAndNumbers(QStringView text, int end, std::vector<ColoredRange>& out);
void ColorizeOperators(QStringView text, int end, std::vector<ColoredRange>& out);
bool IsJsonPropertyName(QStringView text, int position, int end);
bool IsMethodCall(QStringView text, int position, int end);

}  // namespace tw
