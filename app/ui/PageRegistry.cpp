/*
 * Keeps a list of page addresses with the factories that build them; registering, testing and
 * loading all look up through Find, so they agree on what counts as the same address.
 */
#include "app/ui/PageRegistry.h"

#include <QCoreApplication>
#include <vector>

namespace tw {
namespace {

struct Page {
    QString Address;
    PageRegistry::Factory Create;
};

std::vector<Page>& Pages() {
    static std::vector<Page> pages{{PageRegistry::kAppPage, [] { return static_cast<QObject*>(QCoreApplication::instance()); }}};
    return pages;
}

// The pointer is good only until a new address is registered, since push_back may move the
// entries.
Page* Find(const QString& address) {
    for (auto& page : Pages()) {
        if (page.Address.compare(address, Qt::CaseInsensitive) == 0) return &page;
    }
    return nullptr;
}

}  // namespace

void PageRegistry::Register(const QString& address, Factory factory) {
    if (auto* page = Find(address)) {
        page->Create = std::move(factory);
    } else {
        Pages().push_back({address, std::move(factory)});
    }
}

bool PageRegistry::Contains(const QString& address) { return Find(address) != nullptr; }

QObject* PageRegistry::Load(const QString& address) {
    auto* page = Find(address);
    return page ? page->Create() : nullptr;
}

}  // namespace tw
