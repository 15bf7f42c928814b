// The colour-mods dialogs as a script: records what was shown and answers
// from queues (None, Cancel or no result once a queue runs out). Opening a
// folder or file is only recorded.
#pragma once

#include <QFuture>
#include <QPromise>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "colors/ui/ColorModsDialogs.h"

namespace twtest {

// Returns a future that is finished before the caller sees it, so the answer can be read at once.
// The result has to go in before finish, because QPromise drops results added after it.
template <typename T>
QFuture<T> Ready(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

struct ScriptedDialogs : tw::IColorModsDialogs {
    // "content: title[: text]", "message: title: text", "picker: title", "apply picker: title"
    std::vector<std::string> shown;
    // Grows with content dialogs alone, while shown also takes messages and pickers, so the two
    // indexes drift apart once kinds are mixed.
    std::vector<tw::ColorModsContentDialogSpec> specs;
    // Functions rather than plain values, so a test can work on the dialog's widget before it
    // gives the result.
    std::deque<std::function<tw::ContentDialogResult(QWidget* content)>> contentAnswers;
    std::deque<bool> messageAnswers;
    std::deque<std::optional<tw::LoadProfileWindowResult>> pickerAnswers;
    // An entry may itself be empty, which scripts a cancelled picker ahead of one that is
    // answered.
    std::deque<std::optional<QString>> applyPickerAnswers;
    QStringList pickerNames;
    std::vector<QString> opened;

    // Queues a fixed result that ignores the dialog's content.
    void Answer(tw::ContentDialogResult result) {
        contentAnswers.push_back([result](QWidget*) { return result; });
    }

    QFuture<tw::ContentDialogResult> ShowContentDialog(QWidget*, const tw::ColorModsContentDialogSpec& spec) override {
        // Content is a variant. The text is added to the record when it holds a QString; with a
        // widget the entry ends after the title.
        const QString* text = std::get_if<QString>(&spec.Content);
        shown.push_back("content: " + spec.Title.toStdString() + (text ? ": " + text->toStdString() : ""));
        specs.push_back(spec);
        if (contentAnswers.empty()) return Ready(tw::ContentDialogResult::None);
        // Copied out and popped before it runs, so an answer that opens another content dialog
        // takes the next entry and not itself again.
        auto answer = contentAnswers.front();
        contentAnswers.pop_front();
        // The answer gets null for text content, and also when the QPointer's widget has already
        // been destroyed.
        const auto* widget = std::get_if<QPointer<QWidget>>(&spec.Content);
        return Ready(answer(widget ? widget->data() : nullptr));
    }
    QFuture<bool> ShowMessageBox(QWidget*, const QString& text, const QString& title, bool) override {
        shown.push_back("message: " + title.toStdString() + ": " + text.toStdString());
        if (messageAnswers.empty()) return Ready(false);
        const bool answer = messageAnswers.front();
        messageAnswers.pop_front();
        return Ready(answer);
    }
    QFuture<std::optional<tw::LoadProfileWindowResult>> ShowLoadProfileWindow(
        QWidget*, const QStringList& names, const QString& title, const QString&, const QString&, const QString&,
        tw::OpenProfileLocationFunction, tw::DeleteProfileFunction) override {
        shown.push_back("picker: " + title.toStdString());
        // Both pickers write here, so it holds the names of whichever was shown last.
        pickerNames = names;
        std::optional<tw::LoadProfileWindowResult> answer;
        if (!pickerAnswers.empty()) {
            answer = pickerAnswers.front();
            pickerAnswers.pop_front();
        }
        return Ready(answer);
    }
    QFuture<std::optional<QString>> ShowApplyProfileWindow(QWidget*, const QStringList& names, const QString& title,
                                                           const QString&, const QString&,
                                                           tw::OpenProfileLocationFunction,
                                                           tw::DeleteProfileFunction) override {
        shown.push_back("apply picker: " + title.toStdString());
        pickerNames = names;
        std::optional<QString> answer;
        if (!applyPickerAnswers.empty()) {
            answer = applyPickerAnswers.front();
            applyPickerAnswers.pop_front();
        }
        return Ready(answer);
    }
    void OpenFolder(const QUrl& folder) override { opened.push_back(folder.toLocalFile()); }
};

}  // namespace twtest
