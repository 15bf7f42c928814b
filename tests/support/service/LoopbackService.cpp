/*
 * Runs one cpp-httplib server with its own thread for each address and answers from what the test
 * registered. A request is recorded first, then takes the next scripted reply for its method and
 * path, else a responder's reply, else a 404. Delay, fault, headers and encoding are applied to
 * that reply in this order. The library calls the handler on its own worker threads, so each host
 * guards its scripts, responders and records with one lock. Shutdown raises a flag and wakes
 * delayed replies before it stops the server and joins the thread.
 */
#include "tests/support/service/LoopbackService.h"

#include <brotli/encode.h>
#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "tests/support/service/TestCertificates.h"

namespace twtest {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Compresses in a single deflate call. windowBits picks the wrapper as well as the window: 15
// gives a zlib stream, and 16 more gives gzip.
std::string Zlib(std::string_view data, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound is the worst case for this input, so one Z_FINISH call has room to end the
    // stream; any other result throws below.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    return out;
}

}  // namespace

std::string EncodeBody(std::string_view data, ReplyEncoding encoding) {
    switch (encoding) {
        case ReplyEncoding::Identity: return std::string(data);
        case ReplyEncoding::Gzip: return Zlib(data, 15 + 16);
        // The HTTP coding named deflate is the zlib format, so the header stays and windowBits is
        // not negative.
        case ReplyEncoding::Deflate: return Zlib(data, 15);
        case ReplyEncoding::Brotli: {
            // size goes in as the capacity of out and comes back as the compressed length, hence
            // the resize afterwards.
            std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 64;
            std::string out(size, '\0');
            if (BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                      reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())) == BROTLI_FALSE)
                throw std::runtime_error("brotli");
            out.resize(size);
            return out;
        }
    }
    return std::string(data);
}

ScriptedReply ScriptedReply::Json(std::string body, int status) {
    ScriptedReply reply;
    reply.Status = status;
    reply.Body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::Text(std::string body, int status) {
    ScriptedReply reply = Json(std::move(body), status);
    reply.ContentType = "text/plain; charset=utf-8";
    return reply;
}

ScriptedReply ScriptedReply::Binary(std::string bytes) {
    ScriptedReply reply = Json(std::move(bytes));
    reply.ContentType = "application/octet-stream";
    return reply;
}

ScriptedReply ScriptedReply::Shared(std::shared_ptr<const std::string> bytes) {
    // Body stays empty. Handle prefers SharedBody when it is set and, without an encoding, sends
    // it through the shared pointer, so a large body is not copied per request.
    ScriptedReply reply = Binary({});
    reply.SharedBody = std::move(bytes);
    return reply;
}

ScriptedReply ScriptedReply::WithStatus(int status) {
    ScriptedReply reply;
    reply.Status = status;
    reply.ContentType = "text/plain";
    return reply;
}

ScriptedReply ScriptedReply::Reset() {
    ScriptedReply reply;
    // Status, headers and body do not matter here, as Handle returns before it uses them.
    reply.Fault = FaultKind::Reset;
    return reply;
}

ScriptedReply ScriptedReply::CutShort(std::string body) {
    ScriptedReply reply = Json(std::move(body));
    // Handle announces the full length but sends only the first half of the body.
    reply.Fault = FaultKind::CutShort;
    return reply;
}

ScriptedReply ScriptedReply::Redirect(std::string location, int status) {
    ScriptedReply reply = WithStatus(status);
    reply.Headers.emplace_back("Location", std::move(location));
    return reply;
}

ScriptedReply& ScriptedReply::Delayed(std::chrono::milliseconds delay) {
    Delay = delay;
    return *this;
}

ScriptedReply& ScriptedReply::Encoded(ReplyEncoding encoding) {
    Encoding = encoding;
    return *this;
}

ScriptedReply& ScriptedReply::Header(std::string name, std::string value) {
    Headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

std::string RecordedRequest::HeaderValue(std::string_view name) const {
    // The first match wins. An absent header and an empty one both give an empty string; HasHeader
    // tells them apart.
    for (const auto& [key, value] : Headers)
        if (EqualsIgnoreCase(key, name)) return value;
    return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const {
    return std::any_of(Headers.begin(), Headers.end(), [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
}

// One address with its server, thread and registered answers. It lives on the heap because the
// server's callbacks hold a raw pointer to it.
struct LoopbackService::Host {
    std::string address;
    int port = 0;
    int listeningFd = -1;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;

    // Guards everything below it, and is also the mutex the delay wait releases while it sleeps.
    mutable std::mutex lock;
    std::condition_variable stopped;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, std::vector<ScriptedReply>> scripts;
    // How many replies each route has handed out. It is kept beside the scripts so that Script can
    // restart a route by erasing its entry.
    std::map<std::pair<std::string, std::string>, std::size_t> taken;
    std::vector<std::tuple<std::string, std::string, LoopbackService::Responder>> responders;
    std::vector<RecordedRequest> requests;

    Host(std::string addr, std::unique_ptr<httplib::Server> srv) : address(std::move(addr)), server(std::move(srv)) {}

    // The next scripted reply of (method, path), or none.
    bool Next(const std::string& method, const std::string& path, ScriptedReply& reply) {
        std::lock_guard guard(lock);
        const auto it = scripts.find({method, path});
        if (it == scripts.end() || it->second.empty()) return false;
        std::size_t& index = taken[{method, path}];
        // The index is clamped to the last reply, which then repeats: a script of 503, 200 answers
        // three requests with 503, 200, 200.
        reply = it->second[std::min(index, it->second.size() - 1)];
        ++index;
        return true;
    }

    LoopbackService::Responder FindResponder(const std::string& method, const std::string& path) {
        std::lock_guard guard(lock);
        for (const auto& [m, p, responder] : responders) {
            if (m != method) continue;
            if (p == path || (!p.empty() && p.back() == '*' && path.rfind(p.substr(0, p.size() - 1), 0) == 0))
                return responder;
        }
        return {};
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest record;
        record.Method = req.method;
        record.Path = req.path;
        record.Target = req.target;
        record.Body = req.body;
        record.LocalAddress = req.local_addr;
        record.Received = std::chrono::steady_clock::now();
        for (const auto& [name, value] : req.headers) record.Headers.emplace_back(name, value);
        {
            // Recorded before a reply is chosen, so requests that end in a 404, a delay or a reset
            // are counted as well.
            std::lock_guard guard(lock);
            requests.push_back(record);
        }

        ScriptedReply reply;
        // HEAD is answered with the GET script.
        const std::string method = req.method == "HEAD" ? "GET" : req.method;
        // Scripts come first, so a test can override a standing responder for one path.
        if (!Next(method, req.path, reply)) {
            const auto responder = FindResponder(method, req.path);
            if (!responder) {
                res.status = 404;
                res.set_content("no script for " + req.method + " " + req.path, "text/plain");
                return;
            }
            reply = responder(record);
        }
        if (reply.Delay.count() > 0) {
            std::unique_lock guard(lock);
            // Waiting on the condition instead of sleeping lets the destructor cut a long delay
            // short, and it frees the lock for other requests. The predicate also covers a stop
            // raised before the wait began.
            stopped.wait_for(guard, reply.Delay, [this] { return stopping; });
        }
        if (reply.Fault == ScriptedReply::FaultKind::Reset) {
            // Drop the connection under the TLS layer: no reply ever leaves.
            const int fd = req.ssl != nullptr ? SSL_get_fd(req.ssl) : -1;
            // Only a TLS request carries an SSL handle to take the socket from. On a plain http
            // host the client gets the 500 set below instead.
            if (fd >= 0) {
                // Zero linger makes close discard unsent data rather than deliver it. The shutdown
                // makes the library's own attempt to write the 500 fail, which is one reason
                // SIGPIPE is ignored.
                linger hard{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                shutdown(fd, SHUT_RDWR);
            }
            res.status = 500;
            return;
        }
        res.status = reply.Status;
        for (const auto& [name, value] : reply.Headers) res.set_header(name, value);
        if (reply.Encoding == ReplyEncoding::Gzip) res.set_header("Content-Encoding", "gzip");
        if (reply.Encoding == ReplyEncoding::Deflate) res.set_header("Content-Encoding", "deflate");
        if (reply.Encoding == ReplyEncoding::Brotli) res.set_header("Content-Encoding", "br");
        // Only an unencoded shared body is passed on as it is; everything else becomes a new
        // string for this request.
        auto bytes = reply.SharedBody && reply.Encoding == ReplyEncoding::Identity
                         ? reply.SharedBody
                         : std::make_shared<const std::string>(
                               EncodeBody(reply.SharedBody ? *reply.SharedBody : reply.Body, reply.Encoding));
        // An empty body goes out with status and headers alone, and ContentType is not applied.
        if (bytes->empty()) return;
        // second is the inclusive end of the range, negative when left open. For a 10-byte body,
        // bytes=4-20 qualifies because 20 >= 10, while bytes=4-9 and bytes=4- go to the provider.
        const bool rangePastEnd = req.ranges.size() == 1 && req.ranges[0].second >= 0 &&
                                  static_cast<std::size_t>(req.ranges[0].second) >= bytes->size();
        if (rangePastEnd && reply.Status == 200 && reply.Fault == ScriptedReply::FaultKind::None &&
            reply.Encoding == ReplyEncoding::Identity) {
            // cpp-httplib 0.11 announces a provider's range without clipping it
            // to the body, so a range past a shorter body would never end; a
            // plain body is cut to the range safely. Other ranges keep the
            // provider, which copies nothing of a large body.
            res.status = 206;
            res.set_content(*bytes, reply.ContentType);
            return;
        }
        // The provider runs after Handle has returned and reply is gone, so it captures the shared
        // pointer by value to keep the body alive.
        const bool cut = reply.Fault == ScriptedReply::FaultKind::CutShort;
        // A content provider keeps the library from compressing the body itself.
        res.set_content_provider(bytes->size(), reply.ContentType,
                                 [bytes, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     if (cut) {
                                         // A 10-byte body is announced as 10 bytes but only 5 are
                                         // written; returning false then makes the library give up
                                         // on the connection.
                                         sink.write(bytes->data(), bytes->size() / 2);
                                         return false;
                                     }
                                     // Only what was asked for: a ranged request gets its range.
                                     const std::size_t n = std::min(length, bytes->size() - std::min(offset, bytes->size()));
                                     // n is what remains of the body at most: offset 4 and length
                                     // 100 on 10 bytes write 6.
                                     sink.write(bytes->data() + offset, n);
                                     return true;
                                 });
    }
};

LoopbackService::LoopbackService(std::vector<std::string> addresses, Scheme scheme) : scheme_(scheme) {
    // Replies to dropped connections must not end the test process, and no
    // proxy from the environment may see loopback traffic.
    std::signal(SIGPIPE, SIG_IGN);
    // These settings hold for the whole process, replace existing values and are not restored by
    // the destructor.
    setenv("NO_PROXY", "127.0.0.0/8,localhost", 1);
    setenv("no_proxy", "127.0.0.0/8,localhost", 1);

    const auto& certificates = TestCertificates::Get();
    for (auto& address : addresses) {
        std::unique_ptr<httplib::Server> server;
        if (scheme == Scheme::Https)
            server = std::make_unique<httplib::SSLServer>(certificates.ServerCertificate(), certificates.ServerKey());
        else
            server = std::make_unique<httplib::Server>();
        auto host = std::make_unique<Host>(address, std::move(server));
        // An SSLServer is invalid when its certificate or key could not be loaded, so this fails
        // before a port is bound.
        if (!host->server->is_valid()) throw std::runtime_error("test HTTP server could not be set up");
        // Stays valid after the unique_ptr moves into hosts_, since only the pointer moves and not
        // the Host.
        Host* raw = host.get();
        const auto handler = [raw](const httplib::Request& req, httplib::Response& res) { raw->Handle(req, res); };
        // One pattern catches every path, as Handle does the routing itself. The library sends
        // HEAD requests to the GET handlers too.
        host->server->Get(".*", handler);
        host->server->Post(".*", handler);
        host->server->Put(".*", handler);
        host->server->Delete(".*", handler);
        // One request per connection: nothing lingers in keep-alive waits
        // when a test ends.
        host->server->set_keep_alive_max_count(1);
        // cpp-httplib 0.11 listens with a backlog of 5, so bursts of parallel
        // connects lose SYNs and wait a second for the retransmit; the
        // listening socket is kept here to enlarge the backlog after bind.
        host->server->set_socket_options([raw](int fd) {
            // This callback replaces the library's default socket options, so address reuse has to
            // be set here.
            int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (raw->listeningFd < 0) raw->listeningFd = fd;
        });
        // The port is chosen by the system, so tests can run side by side; clients must take it
        // from Port or BaseUrl.
        host->port = host->server->bind_to_any_port(address);
        if (host->port <= 0) throw std::runtime_error("could not listen on " + address);
        // Calling listen again on a listening socket only changes its backlog.
        if (host->listeningFd >= 0) ::listen(host->listeningFd, 128);
        host->thread = std::thread([raw] { raw->server->listen_after_bind(); });
        // A stop before the server runs is ignored by the library, and a
        // test that ends at once would then wait forever for the thread.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Gives up after ten seconds without an error, so the constructor cannot hang.
        while (!raw->server->is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hosts_.push_back(std::move(host));
    }
}

LoopbackService::~LoopbackService() {
    for (auto& host : hosts_) {
        {
            std::lock_guard guard(host->lock);
            // Set under the lock, so a handler between checking the flag and going to sleep cannot
            // miss the wake-up. It must come before stop and join, which would otherwise wait out
            // every pending delay.
            host->stopping = true;
        }
        host->stopped.notify_all();
        host->server->stop();
        if (host->thread.joinable()) host->thread.join();
    }
}

int LoopbackService::HostCount() const { return static_cast<int>(hosts_.size()); }

// at throws std::out_of_range for a bad host; a negative number turns into a huge index and throws
// too.
int LoopbackService::Port(int host) const { return hosts_.at(static_cast<std::size_t>(host))->port; }

std::string LoopbackService::BaseUrl(int host) const {
    const auto& h = *hosts_.at(static_cast<std::size_t>(host));
    // Ends in a slash, which is why Url strips leading slashes: "a" and "/a" give the same
    // address.
    return std::string(scheme_ == Scheme::Https ? "https://" : "http://") + h.address + ":" + std::to_string(h.port) + "/";
}

std::string LoopbackService::Url(int host, std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return BaseUrl(host) + std::string(path);
}

void LoopbackService::Script(int host, std::string method, std::string path, std::vector<ScriptedReply> replies) {
    auto& h = *hosts_.at(static_cast<std::size_t>(host));
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    std::lock_guard guard(h.lock);
    // Restarts the route at its first reply. It must run before the next statement, which moves
    // method and path away.
    h.taken.erase({method, path});
    h.scripts[{std::move(method), std::move(path)}] = std::move(replies);
}

void LoopbackService::Respond(int host, std::string method, std::string path, Responder responder) {
    auto& h = *hosts_.at(static_cast<std::size_t>(host));
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    std::lock_guard guard(h.lock);
    // Appended behind earlier entries, and the first match wins, so registering the same path
    // again does not replace the older responder.
    h.responders.emplace_back(std::move(method), std::move(path), std::move(responder));
}

void LoopbackService::ScriptEveryHost(const std::string& method, const std::string& path,
                                      const std::vector<ScriptedReply>& replies) {
    // Each host gets its own copy and its own position, so a request to one host does not use up
    // another's replies.
    for (int host = 0; host < HostCount(); ++host) Script(host, method, path, replies);
}

std::vector<RecordedRequest> LoopbackService::Requests(int host) const {
    const auto& h = *hosts_.at(static_cast<std::size_t>(host));
    std::lock_guard guard(h.lock);
    // Returns a copy made under the lock, so callers can read it while new requests arrive.
    return h.requests;
}

int LoopbackService::Count(int host, std::string_view method, std::string_view path) const {
    // Compared exactly: a star is no pattern here, and the query is not part of Path. A HEAD
    // request counts as HEAD although the GET script answers it.
    std::string wanted(path);
    if (wanted.empty() || wanted.front() != '/') wanted.insert(wanted.begin(), '/');
    int count = 0;
    for (const auto& request : Requests(host))
        if (request.Method == method && request.Path == wanted) ++count;
    return count;
}

int LoopbackService::CountEveryHost(std::string_view method, std::string_view path) const {
    int count = 0;
    for (int host = 0; host < HostCount(); ++host) count += Count(host, method, path);
    return count;
}

void LoopbackService::ClearRequests() {
    for (auto& host : hosts_) {
        std::lock_guard guard(host->lock);
        // Forgets the records only; scripts keep their position, so the next request continues
        // where the route stood.
        host->requests.clear();
    }
}

const std::filesystem::path& LoopbackService::CaFile() { return TestCertificates::Get().CaFile(); }

}  // namespace twtest
