#include "editor/ui/TwCoreSyntaxColorizer.h"

#include <QTextCharFormat>

#include "app/ui/ColorConvert.h"
#include "editor/SyntaxColorizer.h"
#include "themes/TwThemeManager.h"

namespace tw {

namespace {

TwColor SlotColor(const TwSyntaxPalette& palette, SyntaxSlot slot) {
    switch (slot) {
        case SyntaxSlot::Preprocessor: return palette.Preprocessor;
        case SyntaxSlot::String: return palette.String;
        case SyntaxSlot::Number: return palette.Number;
        case SyntaxSlot::Keyword: return palette.Keyword;
        case SyntaxSlot::Constant: return palette.Constant;
        case SyntaxSlot::Property: return palette.Property;
        case SyntaxSlot::Method: return palette.Method;
        case SyntaxSlot::Type: return palette.Type;
        case SyntaxSlot::Operator: return palette.Operator;
        case SyntaxSlot::Comment: return palette.Comment;
    }
    return palette.Foreground;
}

}  // namespace

void TwCoreSyntaxColorizer::highlightBlock(const QString& text) {
    const auto ranges = ColorizeLine(text);
    if (ranges.empty()) return;
    const TwSyntaxPalette palette = TwThemeManager::CurrentSyntax();
    for (const auto& range : ranges) {
        QTextCharFormat format;
        format.setForeground(ToQColor(SlotColor(palette, range.Slot)));
        setFormat(range.Start, range.End - range.Start, format);
    }
}

}  // namespace tw
