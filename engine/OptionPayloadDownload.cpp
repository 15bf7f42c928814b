/*
 * Turns a list of option ids into a map of id to payload bytes, with the manifest's MD5 hashes as
 * the measure of what may enter it. The calling thread looks in the cache first, then worker
 * threads take chunks of the remaining ids by a shared counter and fill one result slot per chunk.
 * Within a chunk, a retry wrapper surrounds a single attempt, which picks the route and reports
 * trouble by the kind of its failure; that kind decides between another link, the other route, a
 * split or giving up. After the workers have been joined, the calling thread alone writes the
 * cache and merges the slots.
 */
#include "engine/OptionPayloadDownload.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "common/log/MainLog.h"
#include "common/log/TextFormat.h"
#include "core/base/AtomicFile.h"
#include "core/base/Digest.h"
#include "engine/Stopwatch.h"
#include "service/GatewayProbeHttp.h"
#include "service/GatewaySelector.h"
#include "service/PayloadGatewayPrewarm.h"
#include "service/ServiceClient.h"

namespace tw {

namespace fs = std::filesystem;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

namespace {

// Walks from the failure through its inner causes, so an IO failure wrapped in a failure of
// another kind still matches ErrorKind::IO.
bool ChainHas(const TwError& failure, std::initializer_list<ErrorKind> kinds) {
    for (const TwError* e = &failure; e != nullptr; e = e->Inner())
        if (std::find(kinds.begin(), kinds.end(), e->Kind()) != kinds.end()) return true;
    return false;
}

// Lets a hash written as "AB12" equal "ab12". The casts matter because std::tolower is undefined
// for a negative char other than EOF, and bytes from 0x80 up are negative where char is signed.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string JoinIds(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ", ") + MainWindowLog::LogText(id);
    return out;
}

}  // namespace

// Keeps inputs by reference, and the dependencies hold the service by reference too, so both must
// outlive the downloader.
OptionPayloadDownloader::OptionPayloadDownloader(OptionPayloadDownloadDependencies dependencies,
                                                 const ApplyRunInputs& inputs)
    : deps_(std::move(dependencies)), inputs_(inputs) {}

// Called from the chunk threads as well as the calling thread, so a supplied Log must accept calls
// from several threads at once.
void OptionPayloadDownloader::Log(const std::string& line) const {
    if (deps_.Log)
        deps_.Log(line);
    else
        MainWindowLog::AppendTwCoreLog(line);
}

// The returned function holds this pointer, so it must not be called after the downloader is gone.
OptionPayloadFetch OptionPayloadDownloader::Fetch() {
    return [this](const std::vector<std::string>& ids, std::stop_token token) { return DownloadOptionPayloadsAsync(ids, token); };
}

// ---- checks ---------------------------------------------------------------------

bool OptionPayloadDownloader::IsPayloadTransportException(const TwError& failure) {
    // These kinds let a chunk be split and a link be passed over for the next one.
    // ThrowStatusCodeAsync fails with Http, so an error status from the service counts as well.
    // Timeout is not in the list: a chunk that fails with nothing but a timeout is not split.
    return ChainHas(failure, {ErrorKind::Http, ErrorKind::IO, ErrorKind::EndOfStream, ErrorKind::Authentication});
}

// Wider than the transport test: a wrong hash, a timeout or unreadable JSON on the direct route
// also leads to the API route. InvalidOperation is in neither list, so an empty direct answer, or
// one that lacks a requested id, ends the attempt instead.
bool OptionPayloadDownloader::IsDirectPayloadFallbackException(const TwError& failure) {
    if (ChainHas(failure, {ErrorKind::InvalidData, ErrorKind::Timeout, ErrorKind::Json, ErrorKind::NotSupported}))
        return true;
    return IsPayloadTransportException(failure);
}

// Keeps an id that is appended to the cache folder from naming something outside it.
bool OptionPayloadDownloader::IsCacheableOptionId(std::string_view id) {
    if (id.empty() || id == "." || id == ".." || id.size() > 255) return false;
    // The loop reads unsigned bytes so that UTF-8 names pass; as signed chars, bytes from 0x80 up
    // would be negative and fall under the 0x20 test.
    for (unsigned char c : id)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// Returns a pointer into the manifest's own map, valid while that entry stays in place, or null
// when the manifest does not know the id.
const std::string* OptionPayloadDownloader::ManifestHash(const std::string& optionId) const {
    const auto it = inputs_.options.Options.find(optionId);
    return it == inputs_.options.Options.end() ? nullptr : &it->second;
}

// An id missing from the manifest never matches, whatever its bytes are.
bool OptionPayloadDownloader::MatchesManifest(const std::string& optionId, std::span<const std::uint8_t> bytes) const {
    const auto* hash = ManifestHash(optionId);
    return hash != nullptr && EqualsIgnoringAsciiCase(VuVereZaz::ToHex(VuVereZaz::Md5(bytes)), *hash);
}

// ---- the cache ------------------------------------------------------------------

bool OptionPayloadDownloader::TryUnprotectCachedOptionPayload(std::span<const std::uint8_t> bytes,
                                                              std::vector<std::uint8_t>&) {
    // The size test has to come first: std::equal runs over the marker's whole length and would
    // read past the end of a shorter file.
    if (bytes.size() >= ProtectedCacheMarker.size() &&
        std::equal(ProtectedCacheMarker.begin(), ProtectedCacheMarker.end(), bytes.begin(),
                   [](char m, std::uint8_t b) { return std::uint8_t(m) == b; }))
        VuVereZaz::Throw(ErrorKind::NotSupported, "Encrypted option payload cache is only supported on Windows.");
    return false;
}

// Yields bytes only when the file was read whole and its MD5 equals the manifest's hash, so a
// cached file from an earlier manifest with another hash is a miss and gets downloaded again.
std::optional<std::vector<std::uint8_t>> OptionPayloadDownloader::TryLoadCachedOptionPayload(const std::string& id) const {
    if (!IsCacheableOptionId(id)) {
        Log("Apply phase | payload cache skipped option=" + MainWindowLog::LogText(id) + ", not a plain file name");
        return std::nullopt;
    }
    // Plain string joining adds no separator, so basePath must already end with one.
    // SaveCachedOptionPayload builds the same path, which is how a later run finds the file.
    const fs::path path = inputs_.basePath + id;
    std::error_code error;
    // The overload with an error code makes a missing or unreadable path a miss without an
    // exception. Without a manifest hash there is nothing to compare with, so the file is not even
    // read.
    if (!fs::is_regular_file(path, error) || ManifestHash(id) == nullptr) return std::nullopt;
    try {
        const auto size = fs::file_size(path, error);
        if (error) return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        // The size was taken before the file was opened. A file that shrank fails the read, and
        // one that grew still has a byte to peek at, so neither gets as far as the hash check.
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())) || in.peek() != EOF)
            return std::nullopt;  // changed while read
        std::vector<std::uint8_t> unprotected;
        // Called for its failure only: a file in the protected form throws and ends as a miss in
        // the catch below, while other files go on to the hash check with their bytes unchanged.
        TryUnprotectCachedOptionPayload(bytes, unprotected);
        if (!MatchesManifest(id, bytes)) return std::nullopt;
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;  // every failure here is a miss
    }
}

// Does not check the bytes itself; the download path passes only bytes that have matched the
// manifest.
void OptionPayloadDownloader::SaveCachedOptionPayload(const std::string& id, std::span<const std::uint8_t> bytes) const {
    if (!IsCacheableOptionId(id)) {
        Log("Apply phase | payload cache write skipped option=" + MainWindowLog::LogText(id) + ", not a plain file name");
        return;
    }
    try {
        VuVereZaz::WriteFileAtomically(fs::path(inputs_.basePath + id), bytes);
    } catch (const std::exception&) {
        // A cache that cannot be written only costs the next run a download.
    }
}

// ---- the whole download -----------------------------------------------------------

OptionPayloads OptionPayloadDownloader::DownloadOptionPayloadsAsync(const std::vector<std::string>& ids,
                                                                   std::stop_token token) {
    auto watch = Stopwatch::StartNew();
    OptionPayloads result;
    std::vector<std::string> toDownload;
    std::int64_t cacheHits = 0;
    // Ids are looked up one after another before any download starts. A repeated id is looked up
    // and counted each time, but the result holds it once.
    for (const auto& id : ids) {
        if (auto cached = TryLoadCachedOptionPayload(id)) {
            Log("Apply phase | payload cache hit option=" + MainWindowLog::LogText(id) + ", bytes=" +
                FormatN0(std::int64_t(cached->size())));
            result[id] = std::move(*cached);
            ++cacheHits;
        } else {
            toDownload.push_back(id);
        }
    }
    std::vector<std::vector<std::string>> chunks;
    // Cuts the misses into runs of ChunkSize, the last one shorter: 10 ids give chunks of 4, 4 and
    // 2. The min keeps the end iterator inside the vector.
    for (std::size_t at = 0; at < toDownload.size(); at += ChunkSize)
        chunks.emplace_back(toDownload.begin() + std::ptrdiff_t(at),
                            toDownload.begin() + std::ptrdiff_t(std::min(toDownload.size(), at + ChunkSize)));
    if (!chunks.empty())
        Log("Apply phase | payload download start chunks=" + FormatN0(std::int64_t(chunks.size())) + ", options=" +
            FormatN0(std::int64_t(toDownload.size())) + ", chunkSize=" + FormatN0(std::int64_t(ChunkSize)));

    // Chunks run side by side; after a failure no further chunk starts and
    // the running ones finish.
    std::vector<OptionPayloads> slots(chunks.size());
    // Hands out chunk indexes, each to one worker. As slots has its full length before any thread
    // starts, workers write to different elements and need no lock for them.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr firstFailure;
    std::mutex failureLock;
    const int parallel = EqualsIgnoringAsciiCase(inputs_.optionsPlatform, "TTencent") ? MaxParallelChunksTencent
                                                                                     : MaxParallelChunks;
    // Captures the locals by reference, which holds only because the threads are joined before
    // this function leaves their scope.
    auto worker = [&] {
        while (!failed) {
            // Each worker takes one index too many before it stops: three chunks and three workers
            // without a failure leave next at 6.
            const std::size_t i = next++;
            if (i >= chunks.size()) return;
            try {
                auto chunkWatch = Stopwatch::StartNew();
                const auto n = std::to_string(i + 1) + "/" + std::to_string(chunks.size());
                Log("Apply phase | payload chunk " + n + " start options=" + FormatN0(std::int64_t(chunks[i].size())) +
                    ", names=" + JoinIds(chunks[i]));
                slots[i] = DownloadOptionPayloadChunkAsync(chunks[i], token);
                Log("Apply phase | payload chunk " + n + " done elapsed=" + FormatLogElapsed(chunkWatch.Elapsed()));
            } catch (...) {
                // Several chunks can fail at the same time. The lock lets one exception be kept
                // and the later ones dropped. Catching everything here also matters because an
                // exception leaving a thread's function would terminate the process.
                std::lock_guard guard(failureLock);
                if (!firstFailure) firstFailure = std::current_exception();
                failed = true;
                return;
            }
        }
    };
    {
        // The closing brace of this block joins the threads. Only after that may slots and
        // firstFailure be read without the lock. With no chunks, no thread starts and the block
        // does nothing.
        std::vector<std::jthread> threads;
        for (int t = 0; t < std::min<int>(parallel, int(chunks.size())); ++t) threads.emplace_back(worker);
    }
    // Must come before the merge below, which writes to the cache; a failed run therefore leaves
    // even its finished chunks unsaved.
    if (firstFailure) std::rethrow_exception(firstFailure);

    for (auto& slot : slots)
        for (auto& [id, bytes] : slot) {
            // Saving comes before the move, which would leave no bytes to write. The cache is
            // written on the calling thread only.
            SaveCachedOptionPayload(id, bytes);
            result[id] = std::move(bytes);
        }
    // Checks cached and downloaded ids together, so a caller that gets a result can look up each
    // requested id in it.
    for (const auto& id : ids)
        if (!result.count(id))
            VuVereZaz::Throw(ErrorKind::InvalidOperation, "Payload response did not include the requested option.");
    Log("Apply phase | payload cache/download=" + FormatLogElapsed(watch.Elapsed()) + ", cacheHits=" +
        FormatN0(cacheHits) + ", downloaded=" + FormatN0(std::int64_t(toDownload.size())) + ", platform=" +
        inputs_.optionsPlatform);
    return result;
}

// Narrows a transport failure down by halving: when the retries are used up, each half is tried as
// a chunk of its own, with its own retries.
OptionPayloads OptionPayloadDownloader::DownloadOptionPayloadChunkAsync(const std::vector<std::string>& ids,
                                                                       std::stop_token token) {
    try {
        return deps_.Service.ExecuteWithTransientRetryAsync(
            [&](std::stop_token attempt) { return DownloadOptionPayloadChunkOnceAsync(ids, attempt); }, token);
    } catch (const TwError& e) {
        // A single id cannot be split, and a failure such as a hash mismatch is not a matter of
        // size, so both go to the caller unchanged.
        if (!IsPayloadTransportException(e) || ids.size() < 2) throw;
    }
    // Three ids split into one and two, and the two may split again, so the recursion ends at
    // single ids. The halves run one after the other on this thread, which keeps the limit on
    // parallel chunks. If the left half fails, the right one is not started.
    const auto m = ids.size() / 2;
    auto left = DownloadOptionPayloadChunkAsync({ids.begin(), ids.begin() + std::ptrdiff_t(m)}, token);
    auto right = DownloadOptionPayloadChunkAsync({ids.begin() + std::ptrdiff_t(m), ids.end()}, token);
    for (auto& [id, bytes] : right) left[id] = std::move(bytes);
    return left;
}

HttpRequest OptionPayloadDownloader::BuildPayloadRequest(const Uri& address, const std::string& requestBody) {
    HttpRequest request;
    request.Method = "POST";
    request.Url = address.ToString();
    request.Content = requestBody;
    request.ContentType = "application/json; charset=utf-8";
    return request;
}

// Builds the message from the status and, when the body is more than white space, its first
// MaxStatusBodyChars bytes. The status is also set on the failure, so a handler need not parse the
// text.
void OptionPayloadDownloader::ThrowStatusCodeAsync(const HttpResponse& response) {
    std::string message = std::to_string(response.StatusCode) + " " + StatusName(response.StatusCode);
    const auto body = response.BodyText();
    if (body.find_first_not_of(" \t\r\n") != std::string::npos)
        message += ": " + (body.size() > MaxStatusBodyChars ? body.substr(0, MaxStatusBodyChars) : body);
    TwError failure(ErrorKind::Http, message);
    failure.SetHttpStatus(response.StatusCode);
    throw failure;
}

// One attempt at a chunk. Both routes send the same serialized body, and a repeated attempt starts
// again with the direct route where the platform has one.
OptionPayloads OptionPayloadDownloader::DownloadOptionPayloadChunkOnceAsync(const std::vector<std::string>& ids,
                                                                           std::stop_token token) {
    const auto body = SerializeBody(PayloadRequestBody{ids});
    const auto& key = inputs_.optionsPlatform;
    // Only platform keys that begin with 'T' try the direct route; the others go to the API at
    // once. The empty test guards front(), which is undefined on an empty string.
    if (!key.empty() && key.front() == 'T') {
        try {
            // An empty optional means the direct route is not on offer, and control falls through
            // to the API request below without the fallback log line.
            if (auto direct = TryDownloadDirectPayloadChunkAsync(ids, body, token)) return std::move(*direct);
        } catch (const TwError& e) {
            if (!IsDirectPayloadFallbackException(e)) throw;
            Log("Apply phase | direct payload failed, using API fallback: " + std::string(VuVereZaz::KindName(e.Kind())) +
                ": " + MainWindowLog::LogText(e.Message()));
        }
    }
    auto& service = deps_.Service;
    auto response = service.SendApiWithFallbackAsync(
        "Payload/" + key,
        [&](const Uri& uri, std::stop_token attempt) { return service.Http().Send(BuildPayloadRequest(uri, body), attempt); },
        token);
    if (response.StatusCode == 401 || !response.IsSuccessStatusCode()) ThrowStatusCodeAsync(response);
    if (response.Body.empty()) VuVereZaz::Throw(ErrorKind::InvalidOperation, "Empty payload response.");
    const auto answer = DeserializeBody<PayloadResponseBody>(response.Body);
    OptionPayloads result;
    for (const auto& item : answer.Options) {
        const auto* hash = ManifestHash(item.Name);
        if (hash == nullptr) VuVereZaz::Throw(ErrorKind::InvalidData, "Payload response included an unknown option.");
        auto bytes = DecodeBase64(item.Data);
        // Two checks: the hash the service states must be the manifest's, and the decoded bytes
        // must really have it. One failing item rejects the whole answer.
        if (!EqualsIgnoringAsciiCase(item.Hash, *hash) || !MatchesManifest(item.Name, bytes))
            VuVereZaz::Throw(ErrorKind::InvalidData, "Downloaded option payload hash mismatch.");
        result[item.Name] = std::move(bytes);
    }
    // The answer may hold other manifest options besides those asked for, but it may not leave out
    // a requested one.
    for (const auto& id : ids)
        if (!result.count(id))
            VuVereZaz::Throw(ErrorKind::InvalidOperation, "Payload response did not include the requested option.");
    return result;
}

std::vector<std::string> OptionPayloadDownloader::GetDirectPayloadUrls(const DirectPayloadResponseItemBody& item) {
    return GatewaySelector::DistinctLinks(item.Urls, item.Url);
}

// Uses the supplied order when there is one, and otherwise probes the given links, blocking until
// the order is known.
std::vector<std::string> OptionPayloadDownloader::GatewayOrderFor(std::span<const std::string> links,
                                                                  std::stop_token token) {
    if (deps_.GatewayOrder) return deps_.GatewayOrder(inputs_.optionsPlatform, links, token);
    CurlGatewayProbeHttp probe(CurlGatewayProbeHttp::Settings{deps_.Service.Settings().TrustedCaFile});
    return GatewaySelector::ProbeGatewayOrderAsync(
        links, probe, [this](const std::string& line) { Log("Apply phase | payload " + line); }, token);
}

std::vector<std::uint8_t> OptionPayloadDownloader::DownloadDirectPayloadBytesAsync(const std::string& url,
                                                                                  std::stop_token token) {
    HttpRequest request;
    request.Url = url;
    // The time limit applies to each link separately, so an option with several links can take
    // several times as long.
    request.TotalTimeout = deps_.Service.Settings().DirectLinkTimeout;
    auto response = deps_.Service.DirectPayloadHttp().Send(request, token);
    // Turns an error status into a failure before the body is taken, so that an error page is not
    // handed on as payload bytes.
    response.EnsureSuccessStatusCode();
    return std::move(response.Body);
}

// Has two ways to hand over to the API route: an empty optional when the service does not offer
// direct links, and a failure when the route was tried and broke.
std::optional<OptionPayloads> OptionPayloadDownloader::TryDownloadDirectPayloadChunkAsync(
    const std::vector<std::string>& ids, const std::string& requestBody, std::stop_token token) {
    auto& service = deps_.Service;
    auto watch = Stopwatch::StartNew();
    auto response = service.SendApiWithFallbackAsync(
        "Payload/" + inputs_.optionsPlatform + "/Direct",
        [&](const Uri& uri, std::stop_token attempt) {
            return service.Http().Send(BuildPayloadRequest(uri, requestBody), attempt);
        },
        token);
    Log("Apply phase | direct payload API status=" + std::to_string(response.StatusCode) + " " +
        StatusName(response.StatusCode) + ", options=" + FormatN0(std::int64_t(ids.size())) +
        ", elapsed=" + FormatLogElapsed(watch.Elapsed()));
    if (response.StatusCode == 404) return std::nullopt;
    // Has to stand before the general status test, which would turn these two into an empty
    // optional. As Http failures they are logged by the caller before it goes on to the API route.
    if (response.StatusCode == 401 || response.StatusCode == 426) ThrowStatusCodeAsync(response);
    if (!response.IsSuccessStatusCode()) return std::nullopt;
    if (response.Body.empty()) VuVereZaz::Throw(ErrorKind::InvalidOperation, "Empty direct payload response.");
    const auto answer = DeserializeBody<DirectPayloadResponseBody>(response.Body);

    // Pools the links of all options so that the gateways are ranked once for the chunk and not
    // once per option.
    std::vector<std::string> allUrls;
    for (const auto& item : answer.Options)
        for (auto& url : GetDirectPayloadUrls(item)) allUrls.push_back(std::move(url));
    Log("Apply phase | direct payload start options=" + FormatN0(std::int64_t(answer.Options.size())) +
        ", hosts=" + PayloadGatewayPrewarm::SummarizeGatewayHosts(allUrls) +
        ", urlExpires=" + answer.UrlExpiresUtc.ToIso8601());
    const auto order = GatewayOrderFor(allUrls, token);
    Log("Apply phase | direct payload selected gateway order=" + GatewaySelector::JoinKeysForLog(order));

    OptionPayloads result;
    std::vector<std::pair<std::string, std::int64_t>> hits;  // insertion order, keys ignoring case
    for (const auto& item : answer.Options) {
        const auto* hash = ManifestHash(item.Name);
        if (hash == nullptr) VuVereZaz::Throw(ErrorKind::InvalidData, "Direct payload response included an unknown option.");
        // Compares the stated hash before any link is opened, so a payload that differs from the
        // manifest costs no download.
        if (!EqualsIgnoringAsciiCase(item.Hash, *hash)) VuVereZaz::Throw(ErrorKind::InvalidData, "Direct payload hash mismatch.");
        const auto urls = GetDirectPayloadUrls(item);
        std::optional<TwError> last;
        bool done = false;
        // Tries the option's links in gateway order and stops at the first whose bytes match the
        // manifest.
        for (const auto& url : GatewaySelector::OrderUrls(urls, order)) {
            const auto host = GatewaySelector::GetGatewayKey(url);
            auto linkWatch = Stopwatch::StartNew();
            try {
                auto bytes = DownloadDirectPayloadBytesAsync(url, token);
                if (!MatchesManifest(item.Name, bytes))
                    VuVereZaz::Throw(ErrorKind::InvalidData, "Downloaded direct payload hash mismatch.");
                Log("Apply phase | direct payload downloaded option=" + MainWindowLog::LogText(item.Name) + ", host=" +
                    MainWindowLog::LogText(host) + ", bytes=" + FormatN0(std::int64_t(bytes.size())) +
                    ", elapsed=" + FormatLogElapsed(linkWatch.Elapsed()));
                result[item.Name] = std::move(bytes);
                auto hit = std::find_if(hits.begin(), hits.end(), [&](const auto& h) { return EqualsIgnoringAsciiCase(h.first, host); });
                if (hit == hits.end())
                    hits.emplace_back(host, 1);
                else
                    ++hit->second;
                done = true;
                break;
            } catch (const TwError& e) {
                // A timeout or wrong bytes may be down to this one gateway, so they move on to the
                // next link like a transport failure. Other kinds end the attempt.
                if (!IsPayloadTransportException(e) && e.Kind() != ErrorKind::Timeout && e.Kind() != ErrorKind::InvalidData)
                    throw;
                last = e;
                Log("Apply phase | direct payload gateway failed host=" + MainWindowLog::LogText(host) + ": " +
                    MainWindowLog::LogText(e.Message()));
            }
        }
        if (!done) {
            // Throws the last link's failure, whose kind is always one that leads to the API
            // route. The chunk is then fetched there as a whole, and options already downloaded in
            // this attempt are dropped.
            if (last) throw *last;
            VuVereZaz::Throw(ErrorKind::InvalidOperation, "Direct payload download failed.");
        }
    }
    for (const auto& id : ids)
        if (!result.count(id))
            VuVereZaz::Throw(ErrorKind::InvalidOperation, "Direct payload response did not include the requested option.");
    if (!hits.empty()) {
        std::string line;
        // Gives a line such as "a.example:3, b.example:1", with hosts in the order of their first
        // successful download.
        for (const auto& [host, count] : hits) line += (line.empty() ? "" : ", ") + MainWindowLog::LogText(host) + ":" + FormatN0(count);
        Log("Apply phase | direct payload gateway hits=" + line);
    }
    return result;
}

}  // namespace tw
