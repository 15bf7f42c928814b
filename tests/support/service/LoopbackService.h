// An HTTPS service on loopback addresses for tests: each address is one
// host with its own port, serving scripted replies per method and path and
// recording every request. The certificate is the test CA's (see
// TestCertificates); clients trust it through their trusted-CA setting.
//
//   twtest::LoopbackService service;                 // 127.0.0.1, .2, .3
//   service.Script(0, "GET", "/Options/TOfficial/Pro",
//                  {ScriptedReply::Status(503), ScriptedReply::Json(R"({"Version":"1","Options":{}})")});
//   settings.PrimaryApiBaseUrl = service.BaseUrl(0);
//   settings.TrustedCaFile = LoopbackService::CaFile().string();
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace twtest {

enum class ReplyEncoding { Identity, Gzip, Deflate, Brotli };

struct ScriptedReply {
    enum class FaultKind {
        None,
        Reset,     // the connection is dropped before any reply
        CutShort,  // headers announce the whole body, half of it is sent
    };

    int Status = 200;
    std::string Body;
    std::string ContentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> Headers;
    ReplyEncoding Encoding = ReplyEncoding::Identity;
    std::chrono::milliseconds Delay{0};  // before the reply (or the fault)
    FaultKind Fault = FaultKind::None;
    // Served instead of Body when set, without a copy per request (large bodies).
    std::shared_ptr<const std::string> SharedBody;

    static ScriptedReply Json(std::string body, int status = 200);
    static ScriptedReply Text(std::string body, int status = 200);
    static ScriptedReply Binary(std::string bytes);
    static ScriptedReply Shared(std::shared_ptr<const std::string> bytes);
    static ScriptedReply WithStatus(int status);
    static ScriptedReply Reset();
    static ScriptedReply CutShort(std::string body);
    static ScriptedReply Redirect(std::string location, int status = 302);

    ScriptedReply& Delayed(std::chrono::milliseconds delay);
    ScriptedReply& Encoded(ReplyEncoding encoding);
    ScriptedReply& Header(std::string name, std::string value);
};

struct RecordedRequest {
    std::string Method;
    std::string Path;    // without the query
    std::string Target;  // as sent, with the query
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string LocalAddress;
    std::chrono::steady_clock::time_point Received;

    // First header of that name, ignoring case; empty when absent.
    std::string HeaderValue(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

// Bytes of `data` in the given content encoding.
std::string EncodeBody(std::string_view data, ReplyEncoding encoding);

class LoopbackService {
public:
    enum class Scheme { Https, Http };

    // One host per address; the default is 127.0.0.1, 127.0.0.2 and 127.0.0.3.
    // Plain http serves the publisher's CDN in tests; a Reset fault there
    // answers 500 instead of dropping the connection.
    explicit LoopbackService(std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.2", "127.0.0.3"},
                             Scheme scheme = Scheme::Https);
    ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    int HostCount() const;
    // "https://127.0.0.2:port/" for host 1 ("http://" for a plain service).
    std::string BaseUrl(int host) const;
    // BaseUrl(host) followed by `path` without its leading "/".
    std::string Url(int host, std::string_view path) const;
    int Port(int host) const;

    // Computes the reply of a request (on any server thread).
    using Responder = std::function<ScriptedReply(const RecordedRequest&)>;

    // Each request on (method, path) takes the next reply; the last repeats.
    // A path with no script goes to a responder, or answers 404. A request
    // with one byte range gets that part of a 200 reply's body as a 206.
    void Script(int host, std::string method, std::string path, std::vector<ScriptedReply> replies);
    void ScriptEveryHost(const std::string& method, const std::string& path, const std::vector<ScriptedReply>& replies);

    // Answers requests on (method, path) that no script answers; a path
    // ending in '*' stands for every path beginning with what precedes it.
    void Respond(int host, std::string method, std::string path, Responder responder);

    std::vector<RecordedRequest> Requests(int host) const;
    int Count(int host, std::string_view method, std::string_view path) const;
    int CountEveryHost(std::string_view method, std::string_view path) const;
    void ClearRequests();

    // The test CA's PEM file.
    static const std::filesystem::path& CaFile();

private:
    struct Host;
    Scheme scheme_;
    std::vector<std::unique_ptr<Host>> hosts_;
};

}  // namespace twtest
