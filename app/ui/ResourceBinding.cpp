#include "app/ui/ResourceBinding.h"

#include <QMap>
#include <QWidget>

#include "app/ui/ColorConvert.h"
#include "app/ui/ShellStyles.h"

namespace tw {
namespace {

const char* const kOwnStyleProperty = "twOwnStyle";

// The widget's own bound style-sheet properties, rebuilt into its sheet.
void ComposeOwnStyle(QWidget* target) {
    const QVariantMap properties = target->property(kOwnStyleProperty).toMap();
    QString body;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (!it.value().toString().isEmpty()) body += it.key() + QLatin1Char(':') + it.value().toString() + ';';
    }
    // Scoped to the widget itself, so its children keep the application look.
    const QString id = QString::number(reinterpret_cast<quintptr>(target), 16);
    target->setProperty("twOwnStyleId", id);
    target->setStyleSheet(QStringLiteral("*[twOwnStyleId=\"%1\"]{%2}").arg(id, body));
}

}  // namespace

ResourceBinding::ResourceBinding(QWidget* target, std::string_view key, Apply apply)
    : QObject(target), key_(key), apply_(std::move(apply)) {
    if (auto* shell = ShellStyles::Instance()) {
        connect(shell, &ShellStyles::ResourcesReplaced, this, &ResourceBinding::Reapply);
    }
}

ResourceBinding* ResourceBinding::Bind(QWidget* target, std::string_view key, Apply apply) {
    auto* binding = new ResourceBinding(target, key, std::move(apply));
    binding->Reapply();
    return binding;
}

void ResourceBinding::Reapply() {
    auto* shell = ShellStyles::Instance();
    if (!shell) return;
    if (auto value = shell->Resources().Find(key_)) apply_(*value);
}

void ResourceBinding::BindStyle(QWidget* target, const QString& property, std::string_view key) {
    QPointer<QWidget> guarded(target);
    Bind(target, key, [guarded, property](const ResourceValue& value) {
        if (!guarded || !std::holds_alternative<TwColor>(value)) return;
        QVariantMap properties = guarded->property(kOwnStyleProperty).toMap();
        properties[property] = ToStyleColor(std::get<TwColor>(value));
        guarded->setProperty(kOwnStyleProperty, properties);
        ComposeOwnStyle(guarded);
    });
}

void ResourceBinding::SetStyle(QWidget* target, const QString& property, const QString& value) {
    QVariantMap properties = target->property(kOwnStyleProperty).toMap();
    properties[property] = value;
    target->setProperty(kOwnStyleProperty, properties);
    ComposeOwnStyle(target);
}

}  // namespace tw
