// The colour-mods window's busy indicators: a braille spinner drawn after a
// row's text (stopped by a token, or by a keep-spinning function for the
// restore's spinner), the count overlay, and the lookup of the one selected
// row's text. Frames change every 80 ms on the UI thread's timer; a spinner
// whose label goes away stops quietly. UI thread only.
#pragma once

#include <QFuture>
#include <QString>
#include <array>
#include <functional>
#include <stop_token>

class QLabel;
class QListWidget;
class QObject;
class QWidget;

namespace tw {

class ColorModsApplyUiHelpers {
public:
    static constexpr int kFrameMilliseconds = 80;
    static const std::array<QString, 10>& SpinnerFrames();
    // The base text, ten spaces, the frame.
    static QString SpinnerText(const QString& baseText, int frame);

    // True when exactly one item is selected and the first label inside its
    // row (depth first) has a text; block and text are that label and its text.
    static bool TryGetSingleSelectedItemTextBlock(QListWidget* listBox, QLabel*& textBlock, QString& text);

    // Until the token stops: each pass reads the base text anew and shows it
    // with the next frame. Completes when it has stopped; a token stopped at
    // the start changes nothing. `context` owns the timer; the spinner ends
    // with it.
    static QFuture<void> StartInlineSpinnerAsync(QObject* context, std::function<QString()> getText,
                                                 std::function<void(const QString&)> setText, std::stop_token token);
    // While keepSpinning() says so: originalText with the next frame in the
    // label. Does not put the original text back.
    static QFuture<void> StartRestoreSpinnerAsync(const QString& originalText, QLabel* textBlock,
                                                  std::function<bool()> keepSpinning);
    // "Applying color to N mod(s)..." at 14 px, and the overlay shown.
    static void ShowApplyOverlayAsync(QWidget* progressOverlay, QLabel* statusText, int modCount);
};

}  // namespace tw
