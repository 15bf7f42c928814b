/*
 * Removes the colour of one entry from its description file in the archive, then sets that entry
 * to white in the saved list. The steps depend on each other: the host must be ready, the file
 * found and its lines changed before the batch is flushed, and the store is touched last. Each
 * step that does not succeed before the flush ends the call with false, and exceptions derived
 * from std::exception are logged and give false as well.
 */
#include "colors/ColorModsRestoreController.h"

#include "colors/ColorModsFileWork.h"
#include "common/gametext/GameTextHelpers.h"
#include "common/strings/OrdinalIgnoreCase.h"

namespace tw {

bool ColorModsRestoreController::RestoreFormattingAsync(const ColorModEntry& entry,
                                                        const QString& statDescriptionsPath, const ColorModsLog& log,
                                                        std::stop_token token) {
    if (IsBlank(entry.Line)) return false;
    try {
        IColorModsHost* host = parts_.GetMainWindow();
        if (!host || !host->EnsureTwCoreSessionReadyForToolWritesAsync()) {
            log(QStringLiteral("❌ GGPK/Index not loaded!"));
            return false;
        }
        VuVereZaz::ITwCoreFileNode* file = FindColorModsFile(parts_, statDescriptionsPath, entry.FileName, log);
        if (!file) return false;
        ColorModsWriteBatch batch;
        const bool changed = RewriteColorModsFile(
            parts_, *host, *file,
            [&](QStringList& lines) {
                // Edits the lines in place. Returning false tells the rewrite that no line was
                // changed, and the success message is logged only after a removal.
                if (!ColorModsApplyService::TryRemoveRgbFromDescriptionBlock(
                        lines, entry.Line, entry.StatId, entry.VariantKey, parts_.ExtractQuotedText,
                        parts_.ExtractCleanModText)) {
                    return false;
                }
                log(QStringLiteral("✅ Restored formatting for: ") + entry.FileName);
                return true;
            },
            batch);
        if (!changed) return false;
        // Comes before the store update, so a flush that throws leaves the saved list with its old
        // colour.
        FlushColorModsBatch(*host, batch, token);

        std::vector<ColorModEntry> saved = parts_.ColorModsStoreRef->Load();
        for (ColorModEntry& stored : saved) {
            // Only the line and file name identify the stored entry; StatId and VariantKey are not
            // compared. The first match is whitened and the loop stops. Without a match nothing is
            // saved, and the result is still true because the archive was changed.
            if (!EqualsOrdinalIgnoreCase(stored.Line, entry.Line) ||
                !EqualsOrdinalIgnoreCase(stored.FileName, entry.FileName)) {
                continue;
            }
            stored.Red = 255;
            stored.Green = 255;
            stored.Blue = 255;
            parts_.ColorModsStoreRef->Save(saved);
            break;
        }
        return true;
    } catch (const std::exception& e) {
        log(QStringLiteral("❌ Error restoring mod: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

}  // namespace tw
