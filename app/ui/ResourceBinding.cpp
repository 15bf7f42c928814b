#include "app/ui/ResourceBinding.h"

#include <QMap>
#include <QWidget>

#include "app/ui/ColorConvert.h"
#include "app/ui/ShellStyles.h"

namespace tw {
namespace {

const char* const kOwnStyleProperty = "twOwnStyle";

// The widget's own bound style-sheet properties, rebuilt into its sheet. A
// property written "::sub-control property" goes to that sub-control's rule.
void ComposeOwnStyle(QWidget* target) {
    const QVariantMap properties = target->property(kOwnStyleProperty).toMap();
    QMap<QString, QString> bodies;  // sub-control ("" for the widget) to its declarations
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (it.value().toString().isEmpty()) continue;
        QString subControl, name = it.key();
        if (name.startsWith(QLatin1String("::"))) {
            const qsizetype space = name.indexOf(QLatin1Char(' '));
            subControl = name.left(space);
            name = name.mid(space + 1);
        }
        bodies[subControl] += name + QLatin1Char(':') + it.value().toString() + ';';
    }
    // Scoped to the widget itself, so its children keep the application look.
    const QString id = QString::number(reinterpret_cast<quintptr>(target), 16);
    target->setProperty("twOwnStyleId", id);
    QString sheet = QStringLiteral("*[twOwnStyleId=\"%1\"]{%2}").arg(id, bodies.value(QString()));
    for (auto it = bodies.begin(); it != bodies.end(); ++it) {
        if (!it.key().isEmpty()) sheet += QStringLiteral("*[twOwnStyleId=\"%1\"]%2{%3}").arg(id, it.key(), it.value());
    }
    target->setStyleSheet(sheet);
}

// A property follows the last value given to it: an earlier binding of the
// same property would write its brush again after the next theme change.
void ForgetStyleBindings(QWidget* target, const QString& property) {
    for (auto* binding : target->findChildren<ResourceBinding*>(Qt::FindDirectChildrenOnly)) {
        if (binding->property("twStyleProperty").toString() == property) delete binding;
    }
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
    ForgetStyleBindings(target, property);
    QPointer<QWidget> guarded(target);
    auto* binding = new ResourceBinding(target, key, [guarded, property](const ResourceValue& value) {
        if (!guarded || !std::holds_alternative<TwColor>(value)) return;
        QVariantMap properties = guarded->property(kOwnStyleProperty).toMap();
        properties[property] = ToStyleColor(std::get<TwColor>(value));
        guarded->setProperty(kOwnStyleProperty, properties);
        ComposeOwnStyle(guarded);
    });
    binding->setProperty("twStyleProperty", property);
    binding->Reapply();
}

void ResourceBinding::SetStyle(QWidget* target, const QString& property, const QString& value) {
    ForgetStyleBindings(target, property);
    QVariantMap properties = target->property(kOwnStyleProperty).toMap();
    properties[property] = value;
    target->setProperty(kOwnStyleProperty, properties);
    ComposeOwnStyle(target);
}

}  // namespace tw
