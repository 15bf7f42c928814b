// What the apply and restore controllers work with: the current-list store,
// the host (the main window), the tree lookups, the text functions, and the
// window parts an action changes. Controllers run on a worker; the window
// starts them through the background-task helper and never waits for them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>

#include <QString>

#include "colors/ColorModsApplyService.h"
#include "colors/ColorModsGgpkService.h"
#include "colors/ColorModsStores.h"
#include "colors/IColorModsHost.h"

namespace tw {

// The window parts an action changes. Every call comes from the worker; the
// window runs it on its UI thread and returns once it has run there.
class IColorModsApplyView {
public:
    virtual ~IColorModsApplyView() = default;
    // fontSize 0 keeps the current size.
    virtual void SetStatusText(const QString& text, int fontSize) = 0;
    virtual void SetOverlayVisible(bool visible) = 0;
    // The scroll viewer of the search view (the one holding the results).
    virtual void SetSearchViewVisible(bool visible) = 0;
    virtual void SwitchToListView() = 0;
    virtual void ReloadModsRows() = 0;
};

using ColorModsText = std::function<QString()>;
using ColorModsLog = std::function<void(const QString& line)>;

struct ColorModsControllerParts {
    ColorModsStore* ColorModsStoreRef = nullptr;
    std::function<IColorModsHost*()> GetMainWindow;
    std::function<std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode>()> GetOrBuildGgpkTree;
    std::function<std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode>(
        const std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode>&, const QString&)>
        FindDirectoryInTree;
    std::function<VuVereZaz::ITwCoreFileNode*(const std::shared_ptr<VuVereZaz::ITwCoreTreeNode>&, const QString&)>
        FindFileInTree;
    std::function<QString(std::span<const std::uint8_t>)> DecodeFileContent;
    TextExtractor ExtractQuotedText;
    TextExtractor ExtractCleanModText;
    // The closing pause before the overlay goes; ends early on stop.
    std::function<void(std::chrono::milliseconds, std::stop_token)> Pause;

    // The parts as the window wires them: its store, its tree cache over the
    // host, the lookups and extractors of this folder, a real pause.
    static ColorModsControllerParts Standard(ColorModsStore& store, ColorModsGgpkService& ggpk,
                                             std::function<IColorModsHost*()> getMainWindow);
};

// Waits for the duration unless the token asks to stop first.
void PauseUnlessStopped(std::chrono::milliseconds duration, std::stop_token token);

}  // namespace tw
