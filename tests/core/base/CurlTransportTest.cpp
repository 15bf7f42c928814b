/*
 * Checks how libcurl results become the program's own errors. A result code is first sorted into a
 * failure class, then a wording table supplied by the caller turns that class into an error kind,
 * a message and perhaps an inner error. The last test covers the header lists passed to libcurl.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/base/CurlTransport.h"

using VuVereZaz::CurlFailure;
using VuVereZaz::ErrorKind;

TEST(CurlTransport, ResultsFallIntoTheirClasses) {
    // Several codes may share a class, such as a failed lookup and a refused connection.
    // CURLE_PARTIAL_FILE stands for results that fall into Other.
    const std::pair<CURLcode, CurlFailure> cases[] = {
        {CURLE_OK, CurlFailure::None},
        {CURLE_URL_MALFORMAT, CurlFailure::BadAddress},
        {CURLE_UNSUPPORTED_PROTOCOL, CurlFailure::RefusedProtocol},
        {CURLE_COULDNT_RESOLVE_HOST, CurlFailure::Unreachable},
        {CURLE_COULDNT_CONNECT, CurlFailure::Unreachable},
        {CURLE_RECV_ERROR, CurlFailure::ConnectionLost},
        {CURLE_GOT_NOTHING, CurlFailure::ConnectionLost},
        {CURLE_PEER_FAILED_VERIFICATION, CurlFailure::Tls},
        {CURLE_SSL_CONNECT_ERROR, CurlFailure::Tls},
        {CURLE_OPERATION_TIMEDOUT, CurlFailure::TimedOut},
        {CURLE_TOO_MANY_REDIRECTS, CurlFailure::TooManyRedirects},
        {CURLE_WRITE_ERROR, CurlFailure::WriteStopped},
        {CURLE_FILESIZE_EXCEEDED, CurlFailure::TooLarge},
        {CURLE_HTTP_RETURNED_ERROR, CurlFailure::HttpStatus},
        {CURLE_PARTIAL_FILE, CurlFailure::Other},
    };
    for (const auto& [code, failure] : cases) EXPECT_EQ(VuVereZaz::ClassifyCurlResult(code), failure) << code;
}

TEST(CurlTransport, FailuresReadInTheCallersWording) {
    const auto easy = VuVereZaz::NewCurlEasy(ErrorKind::Http, "no handle");
    VuVereZaz::CurlFailureWording wording;
    // Used for classes without an entry of their own. CURLE_RECV_ERROR is ConnectionLost, which
    // has none below, so it gets this message and an IO inner error.
    wording.Other = {ErrorKind::Http, "Sending failed.", ErrorKind::IO};
    // Here the detail is joined to the message, "Timed out: " plus "after 5 ms", and there is no
    // inner error.
    wording.Classes[CurlFailure::TimedOut] = {ErrorKind::Timeout, "Timed out: ", std::nullopt, true};
    // Here the message stays fixed and the detail, such as "refused", moves into an inner error of
    // kind Socket.
    wording.Classes[CurlFailure::Unreachable] = {ErrorKind::Http, "Sending failed.", ErrorKind::Socket};
    wording.Classes[CurlFailure::TooManyRedirects] = {ErrorKind::Http, "Too many redirects.", std::nullopt, false, true};

    // When inner is nullopt the error must have no inner error, and innerMessage is not looked at.
    struct Case {
        CURLcode code;
        const char* errorBuffer;
        ErrorKind kind;
        std::string message;
        std::optional<ErrorKind> inner;
        std::string innerMessage;
    };
    const Case cases[] = {
        {CURLE_OPERATION_TIMEDOUT, "after 5 ms", ErrorKind::Timeout, "Timed out: after 5 ms", std::nullopt, ""},
        // An empty error buffer gives libcurl's standard text.
        {CURLE_OPERATION_TIMEDOUT, "", ErrorKind::Timeout, std::string("Timed out: ") + curl_easy_strerror(CURLE_OPERATION_TIMEDOUT),
         std::nullopt, ""},
        {CURLE_COULDNT_CONNECT, "refused", ErrorKind::Http, "Sending failed.", ErrorKind::Socket, "refused"},
        {CURLE_RECV_ERROR, "reset", ErrorKind::Http, "Sending failed.", ErrorKind::IO, "reset"},
        {CURLE_TOO_MANY_REDIRECTS, "", ErrorKind::Http, "Too many redirects.", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto error = VuVereZaz::CurlResultToError(easy.get(), c.code, c.errorBuffer, wording);
        EXPECT_EQ(error.Kind(), c.kind) << c.code;
        EXPECT_EQ(error.Message(), c.message) << c.code;
        // A fatal check, because the lines below dereference the inner error.
        ASSERT_EQ(error.Inner() != nullptr, c.inner.has_value()) << c.code;
        if (c.inner) {
            EXPECT_EQ(error.Inner()->Kind(), *c.inner) << c.code;
            EXPECT_EQ(error.Inner()->Message(), c.innerMessage) << c.code;
        }
    }
}

TEST(CurlTransport, HeaderListsGrowAndOwnTheirLines) {
    // Starts as an empty list; the first append has to create the head and store it back here.
    VuVereZaz::CurlList list;
    VuVereZaz::AppendCurlHeader(list, "Accept:", ErrorKind::Http, "no list");
    VuVereZaz::AppendCurlHeader(list, "X-One: 1", ErrorKind::Http, "no list");
    ASSERT_NE(list, nullptr);
    // The order of appending is kept. In libcurl a name with nothing after the colon removes a
    // header it would otherwise send by itself.
    EXPECT_STREQ(list->data, "Accept:");
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->data, "X-One: 1");
    // The null link ends the list, so nothing extra was added.
    EXPECT_EQ(list->next->next, nullptr);
}
