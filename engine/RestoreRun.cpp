// The restore run: the game's unpatched index, checked to load as a bundle
// index, written back over the standalone index or into the package; the
// session is dropped before the write and reopened in the background.
#include <filesystem>
#include <system_error>

#include "common/log/TextFormat.h"
#include "core/base/AsciiCase.h"
#include "core/base/AtomicFile.h"
#include "core/bundles/OodleCodec.h"
#include "core/package/GgpkArchive.h"
#include "core/patchserver/OriginalIndexCheck.h"
#include "core/patchserver/PatchCdnClient.h"
#include "engine/MainWindowEngine.h"
#include "engine/RestoreIndexSources.h"
#include "service/ServiceBodies.h"
#include "service/ServiceClient.h"

namespace tw {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPackageIndexPath = "Bundles2/_.index.bin";

bool IsStandaloneIndexPath(std::string_view path) {
    return path.size() >= 4 && VuVereZaz::AsciiEqualsIgnoreCase(path.substr(path.size() - 4), ".bin");
}

std::int64_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) VuVereZaz::Throw(ErrorKind::IO, "Could not read the size of '" + path + "': " + ec.message());
    return static_cast<std::int64_t>(size);
}

// Service failures that only cost the run its expected version.
bool IsServiceFailure(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Http:
        case ErrorKind::Socket:
        case ErrorKind::IO:
        case ErrorKind::Cancelled:
        case ErrorKind::Timeout:
        case ErrorKind::UnauthorizedAccess:
        case ErrorKind::Json:
        case ErrorKind::Format:
        case ErrorKind::NotSupported:
        case ErrorKind::Authentication:
        case ErrorKind::UriFormat:
            return true;
        default:
            return false;
    }
}

}  // namespace

void MainWindowEngine::SetRestorePackageWriteHookForTesting(std::function<void(std::size_t)> hook) {
    restorePackageWriteHook_ = std::move(hook);
}

std::optional<std::string> MainWindowEngine::TryGetExpectedPayloadVersionAsync(const std::string& optionsPlatform,
                                                                               std::stop_token token) {
    const std::string endpoint = "Options/" + optionsPlatform + "/Pro";
    AppendTwCoreLog("Restore phase | checking expected payload version endpoint=" + endpoint);
    try {
        const auto manifest = service_->GetFromJsonApiWithFallbackAsync<OptionsBody>(endpoint, token);
        AppendTwCoreLog("Restore phase | expected payload version=" +
                        (manifest.Version.empty() ? std::string("unknown") : LogText(manifest.Version)));
        if (manifest.Version.empty()) return std::nullopt;
        return manifest.Version;
    } catch (const TwError& error) {
        if (!IsServiceFailure(error.Kind())) throw;
        AppendTwCoreLog("Restore phase | expected payload version unavailable: " +
                        std::string(VuVereZaz::KindName(error.Kind())) + ": " + LogText(error.Message()));
        return std::nullopt;
    }
}

void MainWindowEngine::Restore(int platformIndex, std::stop_token token) {
    // 1.-3. The archive and the platform.
    const std::string path = GgpkFilePath();
    if (path.empty()) VuVereZaz::Throw(ErrorKind::InvalidOperation, "GGPK path is not loaded.");
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) VuVereZaz::Throw(ErrorKind::FileNotFound, "GGPK/index file is not loaded", path);
    const bool standalone = IsStandaloneIndexPath(path);
    const std::int64_t sizeBefore = FileSize(path);

    std::string key;
    std::optional<VuVereZaz::PatchServerEndpoint> endpoint;
    const auto patchServers = service_->Settings().PatchServer();
    switch (platformIndex) {
        case 0:
            key = "TOfficial";
            endpoint = patchServers.Poe1GlobalEndpoint;
            break;
        case 1:
            key = "THotcool";
            endpoint = patchServers.Poe1TaiwanEndpoint;
            break;
        case 2:
            key = "TTencent";
            break;
        default:
            VuVereZaz::Throw(ErrorKind::InvalidOperation, "Unknown game platform");
    }

    // 4.-7. The index bytes.
    const auto expected = TryGetExpectedPayloadVersionAsync(key, token);
    AppendTwCoreLog("Restore phase | resolving restore index platform=" + key +
                    ", standaloneIndex=" + (standalone ? "True" : "False") +
                    ", expectedVersion=" + (expected ? LogText(*expected) : std::string("unknown")));
    RestoreIndexSources sources({*service_, nullptr, {}, patchServers.Limits, {}});
    std::vector<std::uint8_t> bytes = sources.GetRestoreIndexViaApiOrCacheAsync(key, endpoint, expected, token);
    AppendTwCoreLog("Restore phase | restore index resolved size=" + FormatBytes(std::int64_t(bytes.size())));
    if (bytes.empty()) {
        if (!endpoint)
            VuVereZaz::Throw(ErrorKind::FileNotFound, std::string(TencentRestoreNotUpdatedMessage(Steps())));
        AppendTwCoreLog("Restore phase | API restore index unavailable, falling back to patch CDN.");
        bytes = VuVereZaz::PatchCdnClient::DownloadOriginalIndexAsync(*endpoint, token, patchServers.Limits);
        AppendTwCoreLog("Restore phase | patch CDN restore index downloaded size=" +
                        FormatBytes(std::int64_t(bytes.size())));
    }
    // Whatever the source, the bytes must load as a bundle index before the
    // archive is touched: the patch CDN's answer carries no digest, and a
    // proxy's page would otherwise become the game's index.
    VuVereZaz::CheckOriginalIndexBytes(bytes, VuVereZaz::OodleCodec::CreateStatic());

    // 8.-9. The path source, then the session goes.
    IndexPtr pathSource;
    if (const auto session = Session(); session && !session->Index().FilesByPath().Empty())
        pathSource = IndexOf(session);
    else
        pathSource = LastFullPathSource();
    SetRestoreApplyPathSource(pathSource);
    DisposeSession();

    // 10. The write, on a worker.
    auto write = tasks_.Start([&] {
        if (standalone) {
            AppendTwCoreLog("Restore phase | writing standalone index file, size=" +
                            FormatBytes(std::int64_t(bytes.size())));
            VuVereZaz::WriteFileAtomically(path, bytes);
            return;
        }
        AppendTwCoreLog("Restore phase | opening GGPK writer...");
        // The whole tree, so that the write can tell which records nothing references.
        auto package = VuVereZaz::GgpkArchive::Open(path, true, false);
        struct Close {
            VuVereZaz::GgpkArchive& archive;
            ~Close() { archive.Dispose(); }
        } close{*package};
        if (restorePackageWriteHook_) package->SetWriteHookForTesting(restorePackageWriteHook_);
        VuVereZaz::GgpkFile* file = package->TryGetFile(kPackageIndexPath);
        if (file == nullptr)
            VuVereZaz::Throw(ErrorKind::FileNotFound, "GGPK index file was not found.", std::string(kPackageIndexPath));
        AppendTwCoreLog("Restore phase | writing Bundles2/_.index.bin, oldSize=" +
                        FormatBytes(std::int64_t(file->DataLength())) +
                        ", newSize=" + FormatBytes(std::int64_t(bytes.size())));
        // Never in place, as the index writers do it: the bytes go into a
        // record that nothing references (the game's own earlier copy fits
        // them exactly), else a new one, and only the switch of its entry
        // makes it the index, so a crash leaves the old index or the new one.
        // Appending every time grew the package by an index per restore.
        package->ReplaceFileBytesInSpareRecordAsync(file, bytes, token);
    });
    write.get();
    AppendTwCoreLog("Restore phase | restored index written; deferring archive session reload.");

    // 12.-13. The reopen, and the result.
    StartDeferredRestoreReload(path, pathSource);
    const std::int64_t sizeAfter = FileSize(path);
    AppendTwCoreLog("Restore complete | standaloneIndex=" + std::string(standalone ? "True" : "False") +
                    ", growth=" + FormatBytes(sizeAfter - sizeBefore) + ", size=" + FormatBytes(sizeBefore) + "->" +
                    FormatBytes(sizeAfter) + ", path=" + path);
}

}  // namespace tw
