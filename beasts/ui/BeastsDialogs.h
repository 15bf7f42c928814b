// The questions the beasts window asks: confirmations and the icon picker.
// Each answers through a callback on the UI thread, so the window never runs
// a nested event loop; tests answer through a fake.
#pragma once

#include "beasts/ui/BeastTierPickerWindow.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tw {

class IBeastsDialogs {
public:
    virtual ~IBeastsDialogs() = default;
    // True for OK, false for Cancel or any other close.
    virtual void Confirm(QWidget* owner, const QString& message, const QString& title,
                         std::function<void(bool)> done) = 0;
    // A message with OK only; done runs once it is closed.
    virtual void Notice(QWidget* owner, const QString& message, const QString& title, std::function<void()> done) = 0;
    // A content dialog with a primary and a close button; it takes content
    // and keeps it alive until done (true for the primary button) has run.
    virtual void ShowContent(QWidget* owner, const QString& title, QWidget* content, const QString& primaryText,
                             const QString& closeText, std::function<void(bool)> done) = 0;
    // The icon clicked in the "Pick icon" window, or nothing.
    virtual void PickIcon(QWidget* owner, std::span<const std::uint8_t> atlasBytes,
                          std::function<void(std::optional<int>)> done) = 0;
    // The tier picker built for a row; it is shown and then handed back with its result.
    virtual void PickTier(QWidget* owner, BeastTierPickerWindow* picker,
                          std::function<void(std::optional<BeastTierPickResult>)> done) = 0;
};

// The shared message box and the atlas picker, each window-modal over the owner.
class BeastsDialogs final : public IBeastsDialogs {
public:
    void Confirm(QWidget* owner, const QString& message, const QString& title,
                 std::function<void(bool)> done) override;
    void Notice(QWidget* owner, const QString& message, const QString& title, std::function<void()> done) override;
    void ShowContent(QWidget* owner, const QString& title, QWidget* content, const QString& primaryText,
                     const QString& closeText, std::function<void(bool)> done) override;
    void PickIcon(QWidget* owner, std::span<const std::uint8_t> atlasBytes,
                  std::function<void(std::optional<int>)> done) override;
    void PickTier(QWidget* owner, BeastTierPickerWindow* picker,
                  std::function<void(std::optional<BeastTierPickResult>)> done) override;
};

}  // namespace tw
