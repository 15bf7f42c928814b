/*
 * Collects what two configuration windows need from the open archive. ReadToolWindowInputs takes
 * the shared lock first and keeps it across both the atlas read and ListObjectScripts, which
 * filters the paths, unifies their separators and returns them in case-insensitive order.
 */
#include "mainwindow/ToolWindowInputs.h"

#include <QString>
#include <algorithm>

#include "common/strings/OrdinalIgnoreCase.h"
#include "core/index/BundleIndex.h"
#include "core/session/ArchiveSession.h"

namespace tw {
namespace {

bool EndsWithOt(std::string_view path) {
    if (path.size() < 3) return false;
    const std::string_view tail = path.substr(path.size() - 3);
    // Setting bit 0x20 folds ASCII capitals: 'O' (0x4F) becomes 'o' (0x6F), so ".OT" passes too.
    return tail[0] == '.' && (tail[1] | 0x20) == 'o' && (tail[2] | 0x20) == 't';
}

}  // namespace

std::vector<std::string> ListObjectScripts(const VuVereZaz::BundleIndex& index) {
    std::vector<std::string> scripts;
    for (const VuVereZaz::BundleFile* file : index.Files()) {
        const std::string_view path = file->Path();
        if (!EndsWithOt(path)) continue;
        std::string& kept = scripts.emplace_back(path);
        std::replace(kept.begin(), kept.end(), '\\', '/');
    }
    // The comparison works on UTF-16 units, so each key is converted once.
    std::vector<std::pair<QString, std::size_t>> keys;
    keys.reserve(scripts.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) keys.emplace_back(QString::fromStdString(scripts[i]), i);
    // Stable, so paths that differ only in case keep their index order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return CompareOrdinalIgnoreCase(a.first, b.first) < 0; });
    std::vector<std::string> sorted;
    sorted.reserve(scripts.size());
    // Each position occurs once in keys, so no string is moved from twice.
    for (const auto& [key, at] : keys) sorted.push_back(std::move(scripts[at]));
    return sorted;
}

ToolWindowInputs ReadToolWindowInputs(VuVereZaz::VuZuviRireZorariv& session, std::stop_token token) {
    const auto hold = session.LockShared();
    VuVereZaz::BundleIndex& index = session.Index();
    ToolWindowInputs inputs;
    if (const VuVereZaz::BundleFile* atlas = index.TryGetFile(kMinimapAtlasPath))
        inputs.Atlas = index.ReadFileBytesAsync(*atlas, token);
    inputs.Scripts = ListObjectScripts(index);
    return inputs;
}

}  // namespace tw
