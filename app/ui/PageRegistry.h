// Markup page addresses ("avares://Tarnwick1/MainWindow.axaml") to the
// objects they build, compared ignoring case. Each window registers its page
// when it lands. The App page answers the running application object (there
// is only one); every other page answers a new instance the caller owns.
// UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace tw {

class PageRegistry {
public:
    using Factory = std::function<QObject*()>;

    inline static const QString kPrefix = QStringLiteral("avares://Tarnwick1/");
    inline static const QString kAppPage = QStringLiteral("avares://Tarnwick1/App.axaml");

    // Replaces an earlier factory of the same address.
    static void Register(const QString& address, Factory factory);
    static bool Contains(const QString& address);
    // Nothing for an address that is not registered.
    static QObject* Load(const QString& address);
};

}  // namespace tw
