// SPDX-License-Identifier: GPL-3.0-or-later
// The collection's URL, the hrefs a request may go to, and the netrc file.
#include "tools/caldav/davurl.h"

#include <sys/stat.h>

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <memory>

#include "tools/notes/notetext.h"

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};

/* Where a URL leads, as libcurl reads it. */
typedef struct UrlParts {
    std::string scheme, host, port, path;
    int hasUser, hasQuery;
} UrlParts;

} // namespace

/* Puts the part of url into value ("" when it has none); whether libcurl
   found the part. */
static int TakePart(CURLU* url, CURLUPart part, unsigned flags, std::string* value)
{
    char* text = nullptr;
    const int found = curl_url_get(url, part, &text, flags) == CURLUE_OK;
    const std::unique_ptr<char, CurlFree> owned(text);
    *value = found && text != nullptr ? text : "";
    return found;
}

/* Reads ref, resolved against base when base is not null (RFC 3986: dot
   segments removed). 0 when it is no URL. */
static int ReadUrl(const char* base, const std::string& ref, UrlParts* parts)
{
    const std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (url == nullptr) {
        return 0;
    }
    if ((base != nullptr && curl_url_set(url.get(), CURLUPART_URL, base, 0) != CURLUE_OK) ||
        curl_url_set(url.get(), CURLUPART_URL, ref.c_str(), 0) != CURLUE_OK) {
        return 0;
    }
    TakePart(url.get(), CURLUPART_SCHEME, 0, &parts->scheme);
    TakePart(url.get(), CURLUPART_HOST, 0, &parts->host);
    TakePart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, &parts->port);
    TakePart(url.get(), CURLUPART_PATH, 0, &parts->path);
    std::string other;
    parts->hasUser = TakePart(url.get(), CURLUPART_USER, 0, &other) ||
                     TakePart(url.get(), CURLUPART_PASSWORD, 0, &other);
    TakePart(url.get(), CURLUPART_QUERY, 0, &other);
    parts->hasQuery = !other.empty();
    return !parts->scheme.empty() && !parts->host.empty() && !parts->path.empty();
}

/* A path with its escapes decoded, or "" when it holds a NUL. */
static std::string Unescaped(const std::string& path)
{
    std::string plain;
    for (size_t i = 0; i < path.size(); i++) {
        if (path[i] == '%' && i + 2 < path.size() &&
            isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            plain += static_cast<char>(strtol(path.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            plain += path[i];
        }
    }
    return plain.find('\0') == std::string::npos ? plain : "";
}

/* 1 when a decoded path has a segment "." or "..", a backslash or a NUL:
   a server that decodes it might take it elsewhere than it reads. */
static int HasDotSegment(const std::string& plain)
{
    if (plain.empty() || plain.find('\\') != std::string::npos) {
        return 1;
    }
    size_t start = 0;
    while (start <= plain.size()) {
        size_t end = plain.find('/', start);
        end = end == std::string::npos ? plain.size() : end;
        const std::string segment = plain.substr(start, end - start);
        if (segment == "." || segment == "..") {
            return 1;
        }
        start = end + 1;
    }
    return 0;
}

const char* DavResolve(const DavServer* server, const std::string& href, int inside,
                       std::string* path)
{
    UrlParts base, target;
    if (!ReadUrl(nullptr, server->url, &base) || !ReadUrl(server->url.c_str(), href, &target)) {
        return "it is no URL";
    }
    if (target.hasUser) {
        return "it holds a user name";
    }
    if (target.scheme != base.scheme || strcasecmp(target.host.c_str(), base.host.c_str()) != 0 ||
        target.port != base.port) {
        return "it leads to another server";
    }
    const std::string plain = Unescaped(target.path);
    if (HasDotSegment(plain) || target.hasQuery) {
        return "it is no plain path";
    }
    if (inside && plain.compare(0, Unescaped(server->path).size(), Unescaped(server->path)) != 0) {
        return "it lies outside the calendar";
    }
    *path = target.path;
    return nullptr;
}

int DavIsCollection(const DavServer* server, const std::string& path)
{
    const std::string collection = Unescaped(server->path);
    return Unescaped(path) == collection || Unescaped(path) + "/" == collection;
}

/* The netrc file: refused when others than its owner may read it, and
   when it is no regular file: a named pipe would hold the sync until a
   signal, a device or a folder is no netrc. */
static int CheckNetrc(DavServer* server, const char* netrc)
{
    std::string path;
    if (netrc != nullptr) {
        path = netrc;
    } else if (getenv("HOME") != nullptr) {
        path = std::string(getenv("HOME")) + "/.netrc";
    } else {
        return DAV_OK;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return DAV_OK; /* the login is then refused, or the caller said why */
    }
    if (!S_ISREG(st.st_mode)) {
        server->error = "the netrc file " + DavShown(path) + " is no regular file";
        return DAV_FAILED;
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        server->error = "others may read the netrc file " + DavShown(path) +
                        ": allow it to its owner only (chmod 600)";
        return DAV_FAILED;
    }
    return DAV_OK;
}

int DavSetCollection(DavServer* server, const char* url, const char* netrc)
{
    UrlParts parts;
    if (!ReadUrl(nullptr, url, &parts)) {
        server->error = "no URL: " + DavShown(url);
        return DAV_FAILED;
    }
    if (parts.scheme != "http" && parts.scheme != "https") {
        server->error = "the URL must begin with http:// or https://";
        return DAV_FAILED;
    }
    if (parts.hasUser) {
        // A name or password in the URL would show in the process list.
        server->error = "the URL holds a user name: the credentials belong in the netrc file";
        return DAV_FAILED;
    }
    if (CheckNetrc(server, netrc) != DAV_OK) {
        return DAV_FAILED;
    }
    const int defaultPort = (parts.scheme == "http" && parts.port == "80") ||
                            (parts.scheme == "https" && parts.port == "443");
    const int bracket = parts.host.find(':') != std::string::npos && parts.host[0] != '[';
    server->origin = parts.scheme + "://" + (bracket ? "[" + parts.host + "]" : parts.host) +
                     (defaultPort ? "" : ":" + parts.port);
    server->path = parts.path;
    if (server->path.back() != '/') {
        server->path += '/';
    }
    server->url = server->origin + server->path;
    return DAV_OK;
}

void DavSetCredentials(DavServer* server, const char* netrc)
{
    CURL* curl = server->curl.get();
    // Credentials go to no other host.
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_REQUIRED));
    if (netrc != nullptr) {
        curl_easy_setopt(curl, CURLOPT_NETRC_FILE, netrc);
    }
    // Over https the credentials of the netrc file go with the first
    // request, without a round trip to learn the scheme; a server that asks
    // for Digest gets it from then on (DavSend). Over plain http nothing
    // goes before the server's challenge, so that a server that takes
    // Digest never sees the password in the clear.
    const bool secure = server->origin.compare(0, 8, "https://") == 0;
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH,
                     static_cast<long>(secure ? CURLAUTH_BASIC : CURLAUTH_ANY));
}

std::string DavMemberHref(const DavServer* server, const std::string& uid)
{
    // Only characters that no server escapes in the hrefs it gives back.
    std::string name;
    for (unsigned char c : uid) {
        const int plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        name += plain ? static_cast<char>(c) : '_';
    }
    return server->path + name + ".ics";
}
