/*
 * Splits absolute URI text into its parts, resolves references against them and writes them back
 * as text. Parsing lowercases scheme and host, so later comparisons are plain string equality, and
 * it keeps "@", "?" and "#" with their parts, so ToString mostly just joins them. Resolve copies
 * the base and swaps in the reference's parts, but parses anew when the reference brings its own
 * scheme or authority. Bad input gives nullopt from TryParseAbsolute and a UriFormat error from
 * ParseAbsolute and Resolve.
 */
#include "service/Uri.h"

#include <cctype>

#include "core/base/TwError.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsSchemeStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Length of the scheme when the text begins with "scheme:", else 0.
std::size_t SchemeLength(std::string_view text) {
    if (text.empty() || !IsSchemeStart(text[0])) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ':') return i;
        // A slash before the first colon ends the search, so "a/b:c" counts as a relative
        // reference.
        if (!IsSchemeChar(text[i])) return 0;
    }
    return 0;
}

// The views point into the text given to SplitHierarchical and must not outlive it. hasAuthority
// tells an empty authority after "//" from none at all.
struct Parts {
    bool hasAuthority = false;
    std::string_view authority;
    std::string_view path;
    std::string_view query;     // with '?'
    std::string_view fragment;  // with '#'
};

// Splits everything after "scheme:" (or a whole relative reference).
Parts SplitHierarchical(std::string_view rest) {
    Parts parts;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto end = rest.find_first_of("/?#");
        parts.hasAuthority = true;
        parts.authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    // The fragment is taken off before the query, because a "?" behind "#" belongs to the
    // fragment: "a#b?c" has the path "a" and no query.
    const auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = rest.substr(hash);
        rest = rest.substr(0, hash);
    }
    const auto question = rest.find('?');
    if (question != std::string_view::npos) {
        parts.query = rest.substr(question);
        rest = rest.substr(0, question);
    }
    parts.path = rest;
    return parts;
}

bool HasForbiddenChar(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Rejects blanks, control characters and backslashes. Bytes from 0x80 up pass, so UTF-8
        // text is accepted.
        if (u <= 0x20 || u == 0x7f || c == '\\') return true;
    }
    return false;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.substr(0, 3) == "../") {
            input.remove_prefix(3);
        } else if (input.substr(0, 2) == "./") {
            input.remove_prefix(2);
        } else if (input.substr(0, 3) == "/./") {
            // Removes two of the three characters, so the second slash stays to begin the next
            // segment.
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.substr(0, 4) == "/../" || input == "/..") {
            // Drops the last segment already written. For "/a/b/../c" the output is "/a/b" when
            // "/../c" is reached; it shrinks to "/a" and the result is "/a/c". With nothing
            // written yet, the output stays empty, so a path cannot climb above its root.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const auto slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Searching from index 1 keeps a leading slash with its segment and makes each pass
            // consume at least one character, so the loop ends.
            const auto next = input.find('/', 1);
            const auto segment = input.substr(0, next);
            output += segment;
            input.remove_prefix(segment.size());
        }
    }
    return output;
}

}  // namespace

std::optional<Uri> Uri::TryParseAbsolute(std::string_view text) {
    const auto schemeLength = SchemeLength(text);
    if (schemeLength == 0 || HasForbiddenChar(text)) return std::nullopt;
    Uri uri;
    uri.scheme_ = Lower(text.substr(0, schemeLength));
    const Parts parts = SplitHierarchical(text.substr(schemeLength + 1));
    uri.hasAuthority_ = parts.hasAuthority;
    if (parts.hasAuthority) {
        std::string_view authority = parts.authority;
        // Splits at the last "@", so an earlier one stays in the user info. The "@" itself is
        // stored too, for ToString.
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            uri.userInfo_ = std::string(authority.substr(0, at + 1));
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority;
        std::string_view port;
        // Colons inside brackets belong to an IPv6 host, so a port is looked for only behind "]".
        // The brackets stay part of the host.
        if (!authority.empty() && authority[0] == '[') {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            const auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        // Five digits at most keep std::stoi from overflowing, here and in Port. "99999" passes
        // this test and is refused by the range check below.
        if (port.size() > 5) return std::nullopt;
        for (char c : port)
            if (std::isdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
        if (!port.empty() && std::stoi(std::string(port)) > 65535) return std::nullopt;
        uri.host_ = Lower(host);
        // Kept as written rather than as a number, so ToString repeats it. A colon with nothing
        // behind it leaves this empty, the same as no port.
        uri.port_ = std::string(port);
    }
    if ((uri.scheme_ == "http" || uri.scheme_ == "https") && uri.host_.empty()) return std::nullopt;
    uri.path_ = std::string(parts.path);
    // Makes a web address without a path equal to one ending in "/".
    if (uri.hasAuthority_ && uri.path_.empty() && (uri.scheme_ == "http" || uri.scheme_ == "https"))
        uri.path_ = "/";
    uri.query_ = std::string(parts.query);
    uri.fragment_ = std::string(parts.fragment);
    return uri;
}

Uri Uri::ParseAbsolute(std::string_view text, std::string_view what) {
    auto uri = TryParseAbsolute(text);
    if (!uri) {
        VuVereZaz::Throw(ErrorKind::UriFormat,
                         "Invalid " + std::string(what) + ": '" + std::string(text) + "' is not an absolute URI.");
    }
    return *std::move(uri);
}

int Uri::Port() const {
    if (!port_.empty()) return std::stoi(port_);
    if (scheme_ == "https") return 443;
    if (scheme_ == "http") return 80;
    // No default port is known for other schemes.
    return -1;
}

std::string Uri::PathAndQuery() const {
    std::string text = path_ + query_ + fragment_;
    return text.empty() ? "/" : text;
}

bool Uri::SameAuthority(const Uri& other) const {
    // Compares effective ports, so https with an explicit 443 matches https without a port. User
    // info plays no part.
    return scheme_ == other.scheme_ && host_ == other.host_ && Port() == other.Port();
}

Uri Uri::Resolve(std::string_view reference) const {
    if (SchemeLength(reference) != 0) {
        Uri target = ParseAbsolute(reference);
        target.path_ = RemoveDotSegments(target.path_);
        return target;
    }
    if (HasForbiddenChar(reference)) {
        VuVereZaz::Throw(ErrorKind::UriFormat, "Invalid URI: '" + std::string(reference) + "' holds a blank or a control character.");
    }
    const Parts ref = SplitHierarchical(reference);
    if (ref.hasAuthority) {
        // Only the scheme comes from the base; parsing the joined text applies the same host and
        // port checks as for any absolute URI.
        return ParseAbsolute(scheme_ + ":" + std::string(reference));
    }
    Uri target = *this;
    target.fragment_ = std::string(ref.fragment);
    // Without a path the base's path stays, and its query too unless the reference has one: "#x"
    // changes the fragment alone, "?b" replaces the query as well.
    if (ref.path.empty()) {
        if (!ref.query.empty()) target.query_ = std::string(ref.query);
        return target;
    }
    target.query_ = std::string(ref.query);
    if (ref.path[0] == '/') {
        target.path_ = RemoveDotSegments(ref.path);
    } else {
        std::string merged;
        if (hasAuthority_ && path_.empty()) {
            merged = "/" + std::string(ref.path);
        } else {
            // The reference replaces whatever follows the base's last slash: "list" against
            // "/api/v1" gives "/api/list", but against "/api/v1/" it gives "/api/v1/list".
            const auto slash = path_.rfind('/');
            merged = (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) + std::string(ref.path);
        }
        target.path_ = RemoveDotSegments(merged);
    }
    return target;
}

std::string Uri::ToString() const {
    std::string text = scheme_ + ":";
    if (hasAuthority_) {
        text += "//" + userInfo_ + host_;
        if (!port_.empty()) text += ":" + port_;
    }
    return text + path_ + query_ + fragment_;
}

std::string Uri::ToDisplayString() const {
    Uri shown = *this;
    // Works on a copy, so the URI keeps its user info for real use. Query and fragment still
    // appear in this form.
    shown.userInfo_.clear();
    return shown.ToString();
}

std::string Uri::ToDiagnosticString() const {
    Uri shown = *this;
    shown.userInfo_.clear();
    // Query and fragment are left out as well, which leaves scheme, host, port and path.
    shown.query_.clear();
    shown.fragment_.clear();
    return shown.ToString();
}

}  // namespace tw
