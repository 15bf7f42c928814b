// Shows a dialog modal over its owner without a nested event loop and hands
// back what it produced once it has closed. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>

namespace tw::ui {

// `result` runs after the close, on the UI thread; its failure goes into the
// future. The dialog is deleted afterwards.
template <class T>
QFuture<T> RunModal(QDialog* dialog, std::function<T(QDialog&)> result) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise, result = std::move(result)](int) {
        try {
            promise->addResult(result(*dialog));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
        dialog->deleteLater();
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    return promise->future();
}

}  // namespace tw::ui
