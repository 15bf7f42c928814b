/*
 * Carries a set of colour edits from a list of entries to the archive. Entries are grouped so that
 * a file is rewritten once, its node is looked up in the tree, its lines are edited in memory and
 * queued, and a flush at the end sends the queue on. The batch object links the last two steps: a
 * queued file raises its count and the first one fixes its session, which the flush then checks
 * against the host's. The same batch must therefore go through the rewrites first and the flush
 * last.
 */
#include "colors/ColorModsFileWork.h"

#include "colors/ColorModsApplyController.h"
#include "common/gametext/GameTextEncoding.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "core/base/TwError.h"

namespace tw {

// Entries for "A.csd", "b.csd" and "a.csd" give two groups: "A.csd" with the first and third
// entry, then "b.csd". The group keeps the spelling of its first entry.
std::vector<std::pair<QString, std::vector<ColorModEntry>>> GroupColorModsByFile(
    const std::vector<ColorModEntry>& entries) {
    std::vector<std::pair<QString, std::vector<ColorModEntry>>> groups;
    for (const ColorModEntry& entry : entries) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& group) { return EqualsOrdinalIgnoreCase(group.first, entry.FileName); });
        if (it == groups.end()) {
            groups.emplace_back(entry.FileName, std::vector<ColorModEntry>{entry});
        } else {
            it->second.push_back(entry);
        }
    }
    return groups;
}

VuVereZaz::ITwCoreFileNode* FindColorModsFile(const ColorModsControllerParts& parts,
                                              const QString& statDescriptionsPath, const QString& fileName,
                                              const ColorModsLog& log) {
    const std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> tree = parts.GetOrBuildGgpkTree();
    if (!tree) {
        log(QStringLiteral("⚠️ GGPK tree not available"));
        return nullptr;
    }
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> folder = parts.FindDirectoryInTree(tree, statDescriptionsPath);
    if (!folder) {
        log(QStringLiteral("⚠️ Could not find StatDescriptionsPath directory; falling back to full tree search."));
        folder = tree;
    }
    VuVereZaz::ITwCoreFileNode* file = parts.FindFileInTree(folder, fileName);
    if (!file) log(QStringLiteral("⚠️ Could not find file: ") + fileName);
    return file;
}

bool RewriteColorModsFile(const ColorModsControllerParts& parts, IColorModsHost& host,
                          VuVereZaz::ITwCoreFileNode& file, const ColorModsLinesEdit& edit,
                          ColorModsWriteBatch& batch) {
    const std::vector<std::uint8_t> bytes = file.Read();
    if (bytes.empty()) return false;
    // Taken from the raw bytes, because the decoded text no longer shows which encoding it came
    // from.
    const GameTextEncoding kind = ColorModsApplyService::DetectEncoding(bytes);
    const QString text = parts.DecodeFileContent(bytes);
    if (text.isEmpty()) return false;
    QStringList lines = SplitLines(text);
    if (!edit(lines)) return false;
    // The last argument, false, only queues the bytes; FlushColorModsBatch sends them on.
    if (!ColorModsApplyService::SaveModifiedCsdFileOptimized(file, JoinLines(lines), kind, false)) {
        // Returning false would read as "nothing to change", so a failed queue has to throw.
        VuVereZaz::Throw(VuVereZaz::ErrorKind::IO,
                         "Could not queue the changes to " + std::string(file.Name()) + "; nothing was written.");
    }
    ++batch.QueuedFiles;
    if (!batch.Session) {
        // The node's own session is preferred, since the host may have switched to another one
        // after the tree was built. Other node types fall back to the host's.
        const auto* node = dynamic_cast<const VuVereZaz::TwCoreFileNode*>(&file);
        batch.Session = node ? node->Session() : host.Session();
    }
    return true;
}

void FlushColorModsBatch(IColorModsHost& host, const ColorModsWriteBatch& batch, std::stop_token token) {
    const std::shared_ptr<VuVereZaz::VuZuviRireZorariv> current = host.Session();
    // An empty batch skips this check, so the flush below then goes to the host's current session.
    if (batch.QueuedFiles > 0 && batch.Session && batch.Session != current) {
        VuVereZaz::Throw(VuVereZaz::ErrorKind::InvalidOperation, kArchiveReloadedMessage);
    }
    const std::shared_ptr<VuVereZaz::VuZuviRireZorariv> session = batch.Session ? batch.Session : current;
    if (session) session->FlushPendingWritesAsync(token);
    host.InvalidateTwCoreTreeCache();
}

}  // namespace tw
