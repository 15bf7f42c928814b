// Absolute URIs as the service client needs them: parse, compare the
// scheme-host-port part, and resolve a relative reference against a base.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

class Uri {
public:
    // An absolute URI ("scheme:" followed by the rest), or nothing when the
    // text has no scheme or a malformed authority.
    static std::optional<Uri> TryParseAbsolute(std::string_view text);
    // As TryParseAbsolute, but a UriFormat failure naming `what` when it fails.
    static Uri ParseAbsolute(std::string_view text, std::string_view what = "URI");

    const std::string& Scheme() const { return scheme_; }  // lower case
    const std::string& Host() const { return host_; }      // lower case, brackets kept for IPv6
    bool HasAuthority() const { return hasAuthority_; }
    // The explicit port, or the scheme's default (443, 80), or -1.
    int Port() const;
    const std::string& Path() const { return path_; }
    // Query and fragment with their leading '?' and '#', empty when absent.
    const std::string& Query() const { return query_; }
    const std::string& Fragment() const { return fragment_; }

    // Path, query and fragment; "/" when all three are empty.
    std::string PathAndQuery() const;

    // Scheme, host and port equal, ignoring case.
    bool SameAuthority(const Uri& other) const;

    // RFC 3986 reference resolution against this URI.
    Uri Resolve(std::string_view reference) const;

    std::string ToString() const;
    // As ToString, without any user name or password, for messages and logs.
    std::string ToDisplayString() const;
    // For failure texts and logs: also without query and fragment, where
    // signed download tokens travel.
    std::string ToDiagnosticString() const;

private:
    std::string scheme_;
    bool hasAuthority_ = false;
    std::string userInfo_;  // with trailing '@' when present
    std::string host_;
    std::string port_;      // digits only
    std::string path_;
    std::string query_;
    std::string fragment_;
};

}  // namespace tw
