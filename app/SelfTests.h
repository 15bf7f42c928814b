// The asset self-test: whether each URI names an embedded asset or a page.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

namespace tw {

// True when the asset or page exists; fails as UriFormat for text that is no
// URI, as Argument for a relative URI (there is no base to resolve it
// against) or another scheme than avares.
bool AssetExists(const QString& uri);

// One line per URI: "URI => True", "URI => False" or
// "URI => ERROR: Kind: message".
void RunAssetSelfTest(const QStringList& uris, std::FILE* out);

}  // namespace tw
