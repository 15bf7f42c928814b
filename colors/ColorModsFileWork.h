// The per-file pattern the apply and restore controllers share: group
// entries by file, rewrite each file once and queue it, then flush once to
// the session the files were queued in.
#pragma once

#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

#include <QString>

#include "colors/ColorModEntry.h"
#include "colors/ColorModsControllerParts.h"

namespace tw {

// The files one action queued, and the session they went to.
struct ColorModsWriteBatch {
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> Session;
    int QueuedFiles = 0;
};

// Groups in the order of their first entries; names compared ignoring case.
std::vector<std::pair<QString, std::vector<ColorModEntry>>> GroupColorModsByFile(
    const std::vector<ColorModEntry>& entries);

// The entry's file under the stat descriptions folder of the tree (the whole
// tree when that folder is missing), or null; each miss goes to log.
VuVereZaz::ITwCoreFileNode* FindColorModsFile(const ColorModsControllerParts& parts,
                                              const QString& statDescriptionsPath, const QString& fileName,
                                              const ColorModsLog& log);

// How one file's lines change; true when they did.
using ColorModsLinesEdit = std::function<bool(QStringList& lines)>;

// Reads, decodes and splits the file once, applies edit and, when it changed
// the lines, queues them in the kind they were read in. False for a file that
// is missing, empty or decodes to no text, or that edit left alone. Throws
// when the queue fails.
bool RewriteColorModsFile(const ColorModsControllerParts& parts, IColorModsHost& host,
                          VuVereZaz::ITwCoreFileNode& file, const ColorModsLinesEdit& edit,
                          ColorModsWriteBatch& batch);

// One flush, then the host's tree cache is dropped. Throws TwError
// (InvalidOperation, kArchiveReloadedMessage) without flushing when files
// were queued in a session the host no longer holds.
void FlushColorModsBatch(IColorModsHost& host, const ColorModsWriteBatch& batch, std::stop_token token);

}  // namespace tw
