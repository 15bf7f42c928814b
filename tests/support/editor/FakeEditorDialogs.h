// Scripted boxes and pickers for the editor's tests: every message is
// recorded, answers come from queues (OK and "nothing chosen" when empty),
// and a hook runs while a box is "open".
#pragma once

#include <QFuture>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "editor/ui/EditorDialogs.h"

namespace twtest {

struct ShownMessage {
    QString text;
    QString title;
    bool showCancel = false;
};

class FakeEditorDialogs final : public tw::IEditorDialogs {
public:
    QFuture<bool> ShowMessage(QWidget*, const QString& text, const QString& title, bool showCancel) override {
        messages.push_back({text, title, showCancel});
        if (whileShown) whileShown(messages.back());
        bool answer = true;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        return QtFuture::makeReadyFuture(answer);
    }
    QFuture<std::optional<QString>> PickFile(QWidget*, const QString& title, const QString& startFolder) override {
        pickerTitles.push_back(title);
        pickerStarts.push_back(startFolder);
        return QtFuture::makeReadyFuture(Next(files));
    }
    QFuture<std::optional<QString>> PickFolder(QWidget*, const QString& title, const QString& startFolder) override {
        pickerTitles.push_back(title);
        pickerStarts.push_back(startFolder);
        return QtFuture::makeReadyFuture(Next(folders));
    }

    QString LastText() const { return messages.empty() ? QString() : messages.back().text; }
    QString LastTitle() const { return messages.empty() ? QString() : messages.back().title; }

    std::vector<ShownMessage> messages;
    std::deque<bool> answers;
    // The next choices; an empty text (or none left) is a cancelled picker.
    std::deque<QString> files;
    std::deque<QString> folders;
    std::vector<QString> pickerTitles;
    std::vector<QString> pickerStarts;
    std::function<void(const ShownMessage&)> whileShown;

private:
    static std::optional<QString> Next(std::deque<QString>& queue) {
        QString next;
        if (!queue.empty()) {
            next = queue.front();
            queue.pop_front();
        }
        if (next.isEmpty()) return std::nullopt;
        return next;
    }
};

}  // namespace twtest
