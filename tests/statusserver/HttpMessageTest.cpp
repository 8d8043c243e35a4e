/*
 * Pins down how a request head is cut into method, path and host, where a head ends in the
 * received bytes, and how an answer's head is written. The functions are called directly on
 * strings, with no socket involved. A table of named cases covers the parsing, and fixed strings
 * cover the rest.
 */
#include "statusserver/HttpMessage.h"

#include <gtest/gtest.h>

namespace {

struct HeadCase {
    const char* name;
    std::string head;
    http::RequestHead expected;
};

TEST(HttpMessage, ParsesTheRequestLineAndHost) {
    const HeadCase cases[] = {
        {"plain", "GET /status.json HTTP/1.1\r\nHost: a:8765", {"GET", "/status.json", "a:8765"}},
        {"query cut", "GET /status.json?t=123?x HTTP/1.1", {"GET", "/status.json", std::nullopt}},
        {"method only", "GET", {"GET", "/", std::nullopt}},
        {"several spaces", "GET    /index.html     HTTP/1.1", {"GET", "/index.html", std::nullopt}},
        {"lower-case method kept", "get / HTTP/1.1", {"get", "/", std::nullopt}},
        {"empty", "", {"", "/", std::nullopt}},
        {"absolute form unchanged", "GET http://x/status.json HTTP/1.1", {"GET", "http://x/status.json", std::nullopt}},
        {"not percent-decoded", "GET /status%2Ejson HTTP/1.1", {"GET", "/status%2Ejson", std::nullopt}},
        {"empty lines dropped", "\r\n\r\nHEAD / HTTP/1.1", {"HEAD", "/", std::nullopt}},
        {"host any case, trimmed, first wins", "GET / HTTP/1.1\r\nhOsT:   b.local  \r\nHost: c",
         {"GET", "/", "b.local"}},
        {"bare LF ends no line", "GET / HTTP/1.1\nHost: a", {"GET", "/", std::nullopt}},
        {"invalid UTF-8 replaced", "GET /\xff\xfe HTTP/1.1", {"GET", "/\xEF\xBF\xBD\xEF\xBF\xBD", std::nullopt}},
    };
    for (const HeadCase& c : cases) {
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
        EXPECT_EQ(http::parseHead(c.head), c.expected) << c.name;
    }
}

TEST(HttpMessage, FindsTheEndOfTheHead) {
    // The result is the offset of the terminator itself, not of the body: "GET / HTTP/1.1" is 14
    // bytes long, while the body starts at 18.
    EXPECT_EQ(http::findHeadEnd("GET / HTTP/1.1\r\n\r\nbody"), 14u);
    EXPECT_EQ(http::findHeadEnd("GET / HTTP/1.1\n\n"), std::string::npos);
    EXPECT_EQ(http::findHeadEnd("\r\n\r"), std::string::npos);
    // A terminator split across two reads is found when the search starts three bytes back.
    const std::string buffer = "GET /\r\n\r\n";
    // The buffer is 9 bytes, so the search starts at 9 - 4 - 3 + 1 = 3; the result 5 still counts
    // from the start of the buffer.
    EXPECT_EQ(http::findHeadEnd(buffer, buffer.size() - 4 - 3 + 1), 5u);
}

TEST(HttpMessage, FormatsAnswersWithLengthCacheAndClose) {
    const StatusResponse notFound = StatusResponse::text("Nicht gefunden", 404);
    EXPECT_EQ(http::formatHead(notFound), "HTTP/1.1 404 Not Found\r\n"
                                          "Content-Type: text/plain; charset=utf-8\r\n"
                                          "Content-Length: 14\r\n"
                                          "Cache-Control: no-store\r\n"
                                          "Connection: close\r\n"
                                          "\r\n");
    // The length counts bytes, not characters.
    const StatusResponse page{200, "text/html; charset=utf-8", "<html>äö</html>"};
    // Each umlaut takes two bytes in UTF-8: 6 for the opening tag, 4 for the letters and 7 for the
    // closing tag make 17.
    EXPECT_NE(http::formatHead(page).find("Content-Length: 17\r\n"), std::string::npos);

    EXPECT_EQ(http::reasonPhrase(200), "OK");
    EXPECT_EQ(http::reasonPhrase(405), "Method Not Allowed");
    EXPECT_EQ(http::reasonPhrase(500), "OK");
}

} // namespace
