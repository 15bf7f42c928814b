/*
 * Animates text spinners on labels, finds the label in a selected list row and fills in the busy
 * overlay. Both spinner starters wrap their work in a function that shows one frame and tells
 * whether to go on. RunFrames calls it once directly, then from a QTimer until it returns false,
 * and reports the end through a QFuture<void>. One starter rereads its base text for every frame
 * and watches a stop token; the other keeps a fixed text and asks a function whether to continue.
 */
#include "colors/ui/ColorModsApplyUiHelpers.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <memory>

namespace tw {

namespace {

// Searches in pre-order, so a label nested in an earlier child wins over a later direct child: for
// a frame holding A followed by label B, the result is A.
QLabel* FirstLabelDepthFirst(QObject* node) {
    for (QObject* child : node->children()) {
        if (auto* label = qobject_cast<QLabel*>(child)) return label;
        if (QLabel* found = FirstLabelDepthFirst(child)) return found;
    }
    return nullptr;
}

// One frame per tick until `pass` says stop; `pass` shows the frame itself.
QFuture<void> RunFrames(QObject* context, std::function<bool(int frame)> pass) {
    // Without a context there is nothing to own a timer, so the caller gets a future that is
    // already finished and `pass` is never called.
    if (!context) return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    const auto finish = [promise] {
        // A normal stop gets here twice, from the last tick and again when the timer is destroyed;
        // the check makes the second call do nothing.
        if (!promise->future().isFinished()) promise->finish();
    };
    // The first pass runs now, so a stop already asked for changes no text.
    if (!pass(0)) {
        finish();
        return future;
    }
    auto* timer = new QTimer(context);
    timer->setInterval(ColorModsApplyUiHelpers::kFrameMilliseconds);
    auto frame = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, frame, pass, finish] {
        *frame = (*frame + 1) % 10;
        if (pass(*frame)) return;
        timer->stop();
        // This runs inside the timer's own signal, so deletion has to wait for the event loop.
        timer->deleteLater();
        finish();
    });
    // The context going away ends the spinner too.
    QObject::connect(timer, &QObject::destroyed, [finish] { finish(); });
    timer->start();
    return future;
}

}  // namespace

const std::array<QString, 10>& ColorModsApplyUiHelpers::SpinnerFrames() {
    // The length 10 is repeated as the modulus in RunFrames and SpinnerText, so the three must
    // change together.
    static const std::array<QString, 10> frames = {
        QString::fromUtf8(" \u280B"), QString::fromUtf8(" \u2819"), QString::fromUtf8(" \u2839"),
        QString::fromUtf8(" \u2838"), QString::fromUtf8(" \u283C"), QString::fromUtf8(" \u2834"),
        QString::fromUtf8(" \u2826"), QString::fromUtf8(" \u2827"), QString::fromUtf8(" \u2807"),
        QString::fromUtf8(" \u280F")};
    return frames;
}

QString ColorModsApplyUiHelpers::SpinnerText(const QString& baseText, int frame) {
    return baseText + QString(10, QLatin1Char(' ')) + SpinnerFrames()[std::size_t(frame % 10)];
}

bool ColorModsApplyUiHelpers::TryGetSingleSelectedItemTextBlock(QListWidget* listBox, QLabel*& textBlock,
                                                                QString& text) {
    textBlock = nullptr;
    text = QString();
    if (!listBox) return false;
    const QList<QListWidgetItem*> selected = listBox->selectedItems();
    if (selected.size() != 1 || !selected.front()) return false;
    QWidget* container = listBox->itemWidget(selected.front());
    if (!container) return false;
    // A label with an empty text still gives false below, but textBlock then points to it.
    textBlock = FirstLabelDepthFirst(container);
    if (!textBlock) return false;
    text = textBlock->text();
    return !text.isEmpty();
}

QFuture<void> ColorModsApplyUiHelpers::StartInlineSpinnerAsync(QObject* context, std::function<QString()> getText,
                                                               std::function<void(const QString&)> setText,
                                                               std::stop_token token) {
    return RunFrames(context, [getText = std::move(getText), setText = std::move(setText), token](int frame) {
        if (token.stop_requested()) return false;
        // An exception from either function ends the spinner like an ordinary stop; it reaches
        // neither the event loop nor the future.
        try {
            setText(SpinnerText(getText(), frame));
        } catch (...) {
            return false;
        }
        return true;
    });
}

QFuture<void> ColorModsApplyUiHelpers::StartRestoreSpinnerAsync(const QString& originalText, QLabel* textBlock,
                                                                std::function<bool()> keepSpinning) {
    QPointer<QLabel> label = textBlock;
    return RunFrames(textBlock, [originalText, label, keepSpinning = std::move(keepSpinning)](int frame) {
        // The label is tested first, so keepSpinning is not asked once the label is gone.
        if (!label || !keepSpinning()) return false;
        label->setText(SpinnerText(originalText, frame));
        return true;
    });
}

void ColorModsApplyUiHelpers::ShowApplyOverlayAsync(QWidget* progressOverlay, QLabel* statusText, int modCount) {
    if (statusText) {
        statusText->setText(QStringLiteral("Applying color to %1 mod(s)...").arg(modCount));
        QFont font = statusText->font();
        font.setPixelSize(14);
        statusText->setFont(font);
    }
    if (progressOverlay) {
        progressOverlay->setVisible(true);
        // Raising puts the overlay above its sibling widgets, which could otherwise cover it.
        progressOverlay->raise();
    }
}

}  // namespace tw
