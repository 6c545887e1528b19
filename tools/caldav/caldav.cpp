// SPDX-License-Identifier: GPL-3.0-or-later
// CalDAV requests through libcurl, their answers through libxml2.
#include "tools/caldav/caldav.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "tools/notes/notetext.h"

#define DAV_NS "DAV:"
#define CALDAV_NS "urn:ietf:params:xml:ns:caldav"

/* A calendar-multiget names at most this many hrefs, so that no single
   answer grows without bound. */
#define FETCH_BATCH 500

/* A sync-collection answer that the server cuts short is continued at
   most this many times. */
#define SYNC_ROUNDS 1000

/* A calendar-query that the server cuts short is asked again in halves,
   down to time ranges of this many seconds. */
#define QUERY_SHORTEST (24 * 3600L)

#define CONNECT_SECONDS 20L

/* One answer of the server. */
typedef struct DavReply {
    long status;
    std::string body;
    std::string etag;
    int tooLarge; /* the answer passed DAV_ANSWER_MAX_BYTES */
    int noMemory; /* there was no memory to keep it */
} DavReply;

/* One response element of a multistatus, with the properties that came
   with status 200. */
typedef struct DavResponse {
    std::string href;
    long status; /* of the response itself, 0 when it gives its status per property */
    std::string etag;
    std::string data;
    std::string syncToken;
    std::string displayName;
    std::string principal; /* current-user-principal */
    std::string home;      /* calendar-home-set */
    int isCalendar;
    int offersSync;
    int hasData;
} DavResponse;

/* libcurl's write callback: the answer is kept up to its bound. No C++
   exception may leave it, since libcurl is C. */
static size_t CollectBody(char* data, size_t size, size_t count, void* out)
{
    DavReply* reply = static_cast<DavReply*>(out);
    const size_t n = size * count;
    if (reply->body.size() + n > static_cast<size_t>(DAV_ANSWER_MAX_BYTES)) {
        reply->tooLarge = 1;
        return 0; /* libcurl stops the transfer */
    }
    try {
        reply->body.append(data, n);
    } catch (...) {
        reply->noMemory = 1;
        return 0;
    }
    return n;
}

/* Where a URL leads, as libcurl reads it. */
typedef struct UrlParts {
    std::string scheme, host, port, path;
    int hasUser, hasQuery;
} UrlParts;

static std::string TakePart(CURLU* url, CURLUPart part, unsigned flags)
{
    char* text = nullptr;
    std::string result;
    if (curl_url_get(url, part, &text, flags) == CURLUE_OK && text != nullptr) {
        result = text;
    }
    curl_free(text);
    return result;
}

/* Reads ref, resolved against base when base is not null (RFC 3986: dot
   segments removed). 0 when it is no URL. */
static int ReadUrl(const char* base, const std::string& ref, UrlParts* parts)
{
    CURLU* url = curl_url();
    if (url == nullptr) {
        return 0;
    }
    int ok = (base == nullptr || curl_url_set(url, CURLUPART_URL, base, 0) == CURLUE_OK) &&
             curl_url_set(url, CURLUPART_URL, ref.c_str(), 0) == CURLUE_OK;
    if (ok) {
        parts->scheme = TakePart(url, CURLUPART_SCHEME, 0);
        parts->host = TakePart(url, CURLUPART_HOST, 0);
        parts->port = TakePart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        parts->path = TakePart(url, CURLUPART_PATH, 0);
        char* text = nullptr;
        parts->hasUser = curl_url_get(url, CURLUPART_USER, &text, 0) == CURLUE_OK ||
                         curl_url_get(url, CURLUPART_PASSWORD, &text, 0) == CURLUE_OK;
        curl_free(text);
        parts->hasQuery = !TakePart(url, CURLUPART_QUERY, 0).empty();
        ok = !parts->scheme.empty() && !parts->host.empty() && !parts->path.empty();
    }
    curl_url_cleanup(url);
    return ok;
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

/* Where on the server an href leads, resolved against the collection's
   URL. The path goes to path. null when it stays on the collection's
   scheme, host and port (and, with inside, inside the collection's path),
   else why it is refused. */
static const char* Resolve(const DavServer* server, const std::string& href, int inside,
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

/* Whether text is an ETag as RFC 9110 writes it: W/ or not, then quoted
   visible characters (or those of 0x80 and up); nothing else may enter a
   header line. */
static int IsEtag(const std::string& text)
{
    const size_t open = text.compare(0, 2, "W/") == 0 ? 2 : 0;
    if (text.size() < open + 2 || text[open] != '"' || text.back() != '"') {
        return 0;
    }
    for (size_t i = open + 1; i + 1 < text.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!(c == 0x21 || (c >= 0x23 && c <= 0x7E) || c >= 0x80)) {
            return 0;
        }
    }
    return 1;
}

/* The netrc file: refused when others than its owner may read it. */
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
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        server->error = "others may read the netrc file " + DavShown(path) +
                        ": allow it to its owner only (chmod 600)";
        return DAV_FAILED;
    }
    return DAV_OK;
}

int DavOpen(DavServer* server, const char* url, const char* netrc, const char* cacert)
{
    server->curl = nullptr;
    server->error.clear();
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
    server->curl = curl_easy_init();
    if (server->curl == nullptr) {
        server->error = "libcurl cannot start";
        return DAV_FAILED;
    }
    CURL* curl = server->curl;
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is never followed, and credentials go to no other host.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_REQUIRED));
    if (netrc != nullptr) {
        curl_easy_setopt(curl, CURLOPT_NETRC_FILE, netrc);
    }
    // Over https the credentials of the netrc file go with the first
    // request, without a round trip to learn the scheme; a server that asks
    // for Digest gets it from then on (Send). Over plain http nothing goes
    // before the server's challenge, so that a server that takes Digest
    // never sees the password in the clear.
    const bool secure = parts.scheme == "https";
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH,
                     static_cast<long>(secure ? CURLAUTH_BASIC : CURLAUTH_ANY));
    if (cacert != nullptr) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, cacert);
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, CONNECT_SECONDS);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, DAV_REQUEST_SECONDS);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, DAV_MIN_BYTES_PER_SECOND);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, DAV_SLOW_SECONDS);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(DAV_ANSWER_MAX_BYTES));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vorlix-admin");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    return DAV_OK;
}

void DavClose(DavServer* server)
{
    if (server->curl != nullptr) {
        curl_easy_cleanup(server->curl);
        server->curl = nullptr;
    }
}

/* The request's reason for a message: the method, what it went to, the
   status. No header and no credential enters it. */
static void Failed(DavServer* server, const char* method, const std::string& href,
                   const std::string& why)
{
    server->error = std::string(method) + " " + DavShown(href) + ": " + why;
}

/* A failure of libcurl that may be gone at the next try: the connection
   was refused, lost or cut short. */
static int LostConnection(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return 1;
    default:
        return 0;
    }
}

/* Sends one request to href, which must lie inside the collection (or,
   with onOrigin, anywhere on its server); DAV_OK when the server answered,
   whatever its status. */
static int Send(DavServer* server, const char* method, const std::string& href, int onOrigin,
                const char* depth, const std::string& body, const char* type,
                const std::string& condition, DavReply* reply)
{
    server->passing = 0;
    std::string path;
    const char* refused = Resolve(server, href, !onOrigin, &path);
    if (refused != nullptr) {
        Failed(server, method, href, std::string("refused: ") + refused);
        return DAV_FAILED;
    }
    CURL* curl = server->curl;
    struct curl_slist* headers = nullptr;
    std::string depthLine = depth != nullptr ? std::string("Depth: ") + depth : "";
    if (depth != nullptr) {
        headers = curl_slist_append(headers, depthLine.c_str());
    }
    std::string typeLine = std::string("Content-Type: ") + (type != nullptr ? type : "");
    if (type != nullptr) {
        headers = curl_slist_append(headers, typeLine.c_str());
    }
    if (!condition.empty()) {
        headers = curl_slist_append(headers, condition.c_str());
    }
    const std::string url = server->origin + path;
    *reply = DavReply{0, "", "", 0, 0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply);
    if (!body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    }
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    long offered = 0;
    if (code == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
        status == 401 && curl_easy_getinfo(curl, CURLINFO_HTTPAUTH_AVAIL, &offered) == CURLE_OK &&
        (offered & CURLAUTH_DIGEST) != 0) {
        // Digest answers a challenge of the server, so this request goes
        // again; libcurl keeps to Digest for the requests that follow.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_DIGEST));
        reply->body.clear();
        code = curl_easy_perform(curl);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (reply->tooLarge || reply->noMemory || code == CURLE_FILESIZE_EXCEEDED) {
        reply->body.clear();
        reply->body.shrink_to_fit();
        Failed(server, method, url,
               reply->noMemory ? "there is no memory for the answer"
                               : "the answer is larger than 64 MB");
        return DAV_FAILED;
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        Failed(server, method, url,
               "the server was too slow (no answer within 5 minutes, or less than 100 bytes a "
               "second for 30 seconds)");
        server->passing = 1;
        return DAV_FAILED;
    }
    if (code != CURLE_OK) {
        Failed(server, method, url, curl_easy_strerror(code));
        server->passing = LostConnection(code);
        return DAV_FAILED;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply->status);
    struct curl_header* etag = nullptr;
    if (curl_easy_header(curl, "ETag", 0, CURLH_HEADER, -1, &etag) == CURLHE_OK &&
        IsEtag(etag->value)) {
        reply->etag = etag->value;
    }
    return DAV_OK;
}

/* Turns a status that is no success into a message. */
static int Refused(DavServer* server, const char* method, const std::string& href, long status)
{
    std::string why;
    if (status == 401) {
        why = "the server refused the credentials (401): check the netrc file";
    } else if (status >= 300 && status < 400) {
        char* location = nullptr;
        curl_easy_getinfo(server->curl, CURLINFO_REDIRECT_URL, &location);
        why = "the server sends the request elsewhere (" + std::to_string(status) +
              (location != nullptr ? ", to " + DavShown(location) : std::string()) +
              "): give the URL it names";
    } else {
        why = "the server answered " + std::to_string(status);
    }
    Failed(server, method, href, why);
    server->passing = status >= 500 || status == 408 || status == 429;
    return DAV_FAILED;
}

static int IsElement(const xmlNode* node, const char* ns, const char* name)
{
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
           strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

static const xmlNode* Child(const xmlNode* node, const char* ns, const char* name)
{
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (IsElement(child, ns, name)) {
            return child;
        }
    }
    return nullptr;
}

static std::string TextOf(const xmlNode* node)
{
    if (node == nullptr) {
        return std::string();
    }
    xmlChar* text = xmlNodeGetContent(node);
    std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return result;
}

/* A text without the white space around it. */
static std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos
               ? std::string()
               : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

/* The code of a status line "HTTP/1.1 404 Not Found", 0 when none. */
static long StatusOf(const xmlNode* node)
{
    std::string line = TextOf(node);
    size_t space = line.find(' ');
    return space == std::string::npos ? 0 : strtol(line.c_str() + space + 1, nullptr, 10);
}

/* 1 when a descendant of node is the element. */
static int Holds(const xmlNode* node, const char* ns, const char* name)
{
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (IsElement(child, ns, name) || Holds(child, ns, name)) {
            return 1;
        }
    }
    return 0;
}

static void ReadProps(const xmlNode* prop, DavResponse* response)
{
    for (const xmlNode* p = prop->children; p != nullptr; p = p->next) {
        if (IsElement(p, DAV_NS, "getetag")) {
            response->etag = Trimmed(TextOf(p));
        } else if (IsElement(p, CALDAV_NS, "calendar-data")) {
            response->data = TextOf(p);
            response->hasData = 1;
        } else if (IsElement(p, DAV_NS, "sync-token")) {
            response->syncToken = TextOf(p);
        } else if (IsElement(p, DAV_NS, "displayname")) {
            response->displayName = TextOf(p);
        } else if (IsElement(p, DAV_NS, "current-user-principal")) {
            response->principal = Trimmed(TextOf(Child(p, DAV_NS, "href")));
        } else if (IsElement(p, CALDAV_NS, "calendar-home-set")) {
            response->home = Trimmed(TextOf(Child(p, DAV_NS, "href")));
        } else if (IsElement(p, DAV_NS, "resourcetype")) {
            response->isCalendar = Child(p, CALDAV_NS, "calendar") != nullptr;
        } else if (IsElement(p, DAV_NS, "supported-report-set")) {
            response->offersSync = Holds(p, DAV_NS, "sync-collection");
        }
    }
}

/* The parser's SAX handler for a DOCTYPE: no WebDAV answer needs one, and
   what it declares (entities) is never read. */
static void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    xmlParserCtxt* parser = static_cast<xmlParserCtxt*>(context);
    parser->_private = parser;
    xmlStopParser(parser);
}

/* The responses of a 207 multistatus body and its own sync-token; cut: 1
   when the server says it cut the answer short (507 for the collection, or
   number-of-matches-within-limits). DAV_FAILED when the body is no
   multistatus. */
static int ReadMultistatus(DavServer* server, const char* method, const std::string& href,
                           const std::string& body, std::vector<DavResponse>* responses,
                           std::string* syncToken, int* cut)
{
    // No network access, no entity ever expanded, and no DTD at all: the
    // answer is data.
    xmlParserCtxt* parser = xmlNewParserCtxt();
    if (parser == nullptr) {
        Failed(server, method, href, "libxml2 cannot start");
        return DAV_FAILED;
    }
    parser->sax->internalSubset = RefuseDoctype;
    xmlDoc* doc = xmlCtxtReadMemory(parser, body.data(), static_cast<int>(body.size()), nullptr,
                                    nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const int doctype = parser->_private != nullptr ||
                        (doc != nullptr && doc->intSubset != nullptr);
    xmlFreeParserCtxt(parser);
    const xmlNode* root = doc != nullptr && !doctype ? xmlDocGetRootElement(doc) : nullptr;
    if (root == nullptr || !IsElement(root, DAV_NS, "multistatus")) {
        xmlFreeDoc(doc);
        Failed(server, method, href,
               doctype ? "the answer declares a DOCTYPE, which no WebDAV answer needs"
                       : "the answer is no WebDAV multistatus");
        return DAV_FAILED;
    }
    responses->clear();
    *cut = Holds(root, DAV_NS, "number-of-matches-within-limits");
    for (const xmlNode* node = root->children; node != nullptr; node = node->next) {
        if (IsElement(node, DAV_NS, "sync-token") && syncToken != nullptr) {
            *syncToken = Trimmed(TextOf(node));
        }
        if (!IsElement(node, DAV_NS, "response")) {
            continue;
        }
        DavResponse response = {};
        response.href = Trimmed(TextOf(Child(node, DAV_NS, "href")));
        response.status = StatusOf(Child(node, DAV_NS, "status"));
        for (const xmlNode* stat = node->children; stat != nullptr; stat = stat->next) {
            const xmlNode* prop = IsElement(stat, DAV_NS, "propstat") ? Child(stat, DAV_NS, "prop")
                                                                      : nullptr;
            if (prop != nullptr && StatusOf(Child(stat, DAV_NS, "status")) == 200) {
                ReadProps(prop, &response);
            }
        }
        responses->push_back(response);
    }
    xmlFreeDoc(doc);
    return DAV_OK;
}

/* A text as XML character data. */
static std::string XmlText(const std::string& text)
{
    xmlChar* escaped =
        xmlEncodeSpecialChars(nullptr, reinterpret_cast<const xmlChar*>(text.c_str()));
    std::string result = escaped != nullptr ? reinterpret_cast<const char*>(escaped) : "";
    xmlFree(escaped);
    return result;
}

#define XML_HEAD "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
#define XML_TYPE "application/xml; charset=utf-8"

/* Sends a request whose answer is a multistatus and reads it. A 507 for
   the whole request counts as an answer cut short with nothing in it, and
   so does an answer that passes DAV_ANSWER_MAX_BYTES when the caller can
   ask for less (tooLarge not null: it is set then). */
static int AskMultistatus(DavServer* server, const char* method, const std::string& href,
                          int onOrigin, const char* depth, const std::string& body,
                          std::vector<DavResponse>* responses, std::string* syncToken, int* cut,
                          int* tooLarge = nullptr)
{
    DavReply reply;
    *cut = 0;
    if (Send(server, method, href, onOrigin, depth, body, XML_TYPE, "", &reply) != DAV_OK) {
        if (tooLarge != nullptr && reply.tooLarge) {
            *tooLarge = 1;
            *cut = 1;
            responses->clear();
            return DAV_OK;
        }
        return DAV_FAILED;
    }
    if (reply.status == 507) {
        responses->clear();
        *cut = 1;
        return DAV_OK;
    }
    if (reply.status != 207) {
        return Refused(server, method, href, reply.status);
    }
    return ReadMultistatus(server, method, href, reply.body, responses, syncToken, cut);
}

/* Adds the members of a multistatus to listing: each response's href
   resolved and checked, its ETag and text checked; the collection itself
   is left out, and its 507 marks the answer as cut short. A member that
   is there already is replaced. */
static void KeepMembers(const DavServer* server, const std::vector<DavResponse>& responses,
                        DavListing* listing, int* cut)
{
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < listing->members.size(); i++) {
        at[listing->members[i].href] = i;
    }
    for (const DavResponse& response : responses) {
        std::string path;
        const char* why = Resolve(server, response.href, 0, &path);
        const std::string collection = Unescaped(server->path);
        if (why == nullptr &&
            (Unescaped(path) == collection || Unescaped(path) + "/" == collection)) {
            // The collection itself, with or without its closing slash.
            *cut = *cut || response.status == 507;
            continue;
        }
        if (why == nullptr) {
            why = Resolve(server, response.href, 1, &path);
        }
        if (why != nullptr) {
            listing->refused.push_back(DavShown(response.href) + ": " + why);
            continue;
        }
        DavResource member = {path, response.etag, response.data, response.status == 404, ""};
        if (!member.gone && !member.etag.empty() && !IsEtag(member.etag)) {
            member.refused = "its ETag is not of the form an ETag has";
        } else if (member.data.size() > DAV_OBJECT_MAX_BYTES) {
            member.refused = "its calendar text is larger than 1 MB";
        }
        if (!member.refused.empty()) {
            listing->refused.push_back(DavShown(path) + ": " + member.refused);
            member.etag.clear();
            member.data.clear();
        }
        auto known = at.find(path);
        if (known != at.end()) {
            listing->members[known->second] = member;
        } else {
            at[path] = listing->members.size();
            listing->members.push_back(member);
        }
    }
}

static void StartListing(DavListing* listing)
{
    listing->members.clear();
    listing->refused.clear();
    listing->syncToken.clear();
    listing->complete = 1;
}

int DavReadMembers(DavServer* server, const std::string& body, DavListing* listing)
{
    StartListing(listing);
    std::vector<DavResponse> responses;
    int cut = 0;
    if (ReadMultistatus(server, "REPORT", server->path, body, &responses, &listing->syncToken,
                        &cut) != DAV_OK) {
        return DAV_FAILED;
    }
    KeepMembers(server, responses, listing, &cut);
    listing->complete = !cut;
    return DAV_OK;
}

/* The calendars in a home collection, as "URL ("name")" each. */
static std::string CalendarsIn(DavServer* server, const std::string& home)
{
    const std::string body = XML_HEAD "<D:propfind xmlns:D=\"DAV:\"><D:prop>"
                                      "<D:resourcetype/><D:displayname/></D:prop></D:propfind>";
    std::vector<DavResponse> responses;
    int cut;
    std::string found;
    if (AskMultistatus(server, "PROPFIND", home, 1, "1", body, &responses, nullptr, &cut) !=
        DAV_OK) {
        return found;
    }
    for (const DavResponse& response : responses) {
        std::string path;
        if (response.isCalendar && Resolve(server, response.href, 0, &path) == nullptr) {
            found += (found.empty() ? " " : ", ") + DavShown(server->origin + path);
            if (!response.displayName.empty()) {
                found += " (\"" + DavShown(response.displayName) + "\")";
            }
        }
    }
    return found;
}

int DavDescribe(DavServer* server, DavCollection* collection)
{
    const std::string body = XML_HEAD "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"" CALDAV_NS
                                      "\"><D:prop><D:resourcetype/><D:sync-token/>"
                                      "<D:supported-report-set/><D:current-user-principal/>"
                                      "<C:calendar-home-set/></D:prop></D:propfind>";
    std::vector<DavResponse> responses;
    int cut;
    if (AskMultistatus(server, "PROPFIND", server->path, 0, "0", body, &responses, nullptr, &cut) !=
        DAV_OK) {
        return DAV_FAILED;
    }
    *collection = DavCollection{0, 0, ""};
    DavResponse self = {};
    if (!responses.empty()) {
        self = responses[0];
        collection->isCalendar = self.isCalendar;
        collection->offersSync = self.offersSync;
        collection->syncToken = self.syncToken;
    }
    if (collection->isCalendar) {
        return DAV_OK;
    }
    // The standard way to a user's calendars (RFC 4791 6.2.1, RFC 5397):
    // the principal of the user, its calendar home, the calendars there.
    // A URL that names neither may be a home itself.
    std::string home = self.home;
    if (home.empty() && !self.principal.empty() &&
        AskMultistatus(server, "PROPFIND", self.principal, 1, "0", body, &responses, nullptr,
                       &cut) == DAV_OK &&
        !responses.empty()) {
        home = responses[0].home;
    }
    const std::string calendars = CalendarsIn(server, home.empty() ? server->path : home);
    server->error = DavShown(server->url) + " is no calendar collection" +
                    (calendars.empty() ? std::string() : "; the user's calendars:" + calendars);
    server->passing = 0;
    return DAV_FAILED;
}

/* "YYYYMMDDTHHMMSSZ" as a time and back. */
static time_t TimeOf(const std::string& text)
{
    struct tm when = {};
    if (sscanf(text.c_str(), "%4d%2d%2dT%2d%2d%2dZ", &when.tm_year, &when.tm_mon, &when.tm_mday,
               &when.tm_hour, &when.tm_min, &when.tm_sec) != 6) {
        return 0;
    }
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    return timegm(&when);
}

static std::string TextOfTime(time_t time)
{
    struct tm when;
    char text[32];
    gmtime_r(&time, &when);
    strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &when);
    return text;
}

/* One calendar-query of start to end; a range the server cuts short, or
   whose answer is too large, is asked again in halves. */
static int QueryPart(DavServer* server, const std::string& start, const std::string& end,
                     int withData, DavListing* listing)
{
    std::string body = XML_HEAD "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"" CALDAV_NS "\">"
                                "<D:prop><D:getetag/>";
    body += withData ? "<C:calendar-data/>" : "";
    body += "</D:prop><C:filter><C:comp-filter name=\"VCALENDAR\"><C:comp-filter name=\"VEVENT\">"
            "<C:time-range start=\"" +
            XmlText(start) + "\" end=\"" + XmlText(end) +
            "\"/></C:comp-filter></C:comp-filter></C:filter></C:calendar-query>";
    std::vector<DavResponse> responses;
    int cut, tooLarge = 0;
    if (AskMultistatus(server, "REPORT", server->path, 0, "1", body, &responses, nullptr, &cut,
                       &tooLarge) != DAV_OK) {
        return DAV_FAILED;
    }
    KeepMembers(server, responses, listing, &cut);
    const time_t from = TimeOf(start), to = TimeOf(end);
    if (!cut) {
        return DAV_OK;
    }
    if (tooLarge && to - from <= QUERY_SHORTEST) {
        return DAV_FAILED; /* the reason is in server->error */
    }
    if (to - from <= QUERY_SHORTEST) {
        listing->complete = 0;
        return DAV_OK;
    }
    const std::string middle = TextOfTime(from + (to - from) / 2 / 3600 * 3600);
    if (QueryPart(server, start, middle, withData, listing) != DAV_OK) {
        return DAV_FAILED;
    }
    return QueryPart(server, middle, end, withData, listing);
}

int DavQueryRange(DavServer* server, const std::string& start, const std::string& end, int withData,
                  DavListing* listing)
{
    StartListing(listing);
    return QueryPart(server, start, end, withData, listing);
}

int DavChangesSince(DavServer* server, const std::string& token, DavListing* listing)
{
    StartListing(listing);
    std::string since = token;
    for (int round = 0;; round++) {
        const std::string body = XML_HEAD "<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>" +
                                 XmlText(since) +
                                 "</D:sync-token><D:sync-level>1</D:sync-level>"
                                 "<D:prop><D:getetag/></D:prop></D:sync-collection>";
        DavReply reply;
        if (Send(server, "REPORT", server->path, 0, "0", body, XML_TYPE, "", &reply) != DAV_OK) {
            return DAV_FAILED;
        }
        // RFC 6578 names the precondition; servers answer it with 403 or 409.
        if ((reply.status == 403 || reply.status == 409) &&
            reply.body.find("valid-sync-token") != std::string::npos) {
            return DAV_TOKEN_INVALID;
        }
        if (reply.status != 207) {
            return Refused(server, "REPORT", server->path, reply.status);
        }
        std::vector<DavResponse> responses;
        int cut;
        std::string next;
        if (ReadMultistatus(server, "REPORT", server->path, reply.body, &responses, &next, &cut) !=
            DAV_OK) {
            return DAV_FAILED;
        }
        KeepMembers(server, responses, listing, &cut);
        listing->syncToken = next;
        if (!cut) {
            return DAV_OK;
        }
        // A server that cut its answer short gives the token to go on from.
        if (next.empty() || next == since || round + 1 == SYNC_ROUNDS) {
            listing->complete = 0;
            return DAV_OK;
        }
        since = next;
    }
}

/* One calendar-multiget of hrefs[first, last); a batch the server cuts
   short, or whose answer is too large, is asked again in halves. */
static int FetchPart(DavServer* server, const std::vector<std::string>& hrefs, size_t first,
                     size_t last, DavListing* listing)
{
    std::string body = XML_HEAD "<C:calendar-multiget xmlns:D=\"DAV:\" xmlns:C=\"" CALDAV_NS "\">"
                                "<D:prop><D:getetag/><C:calendar-data/></D:prop>";
    for (size_t i = first; i < last; i++) {
        body += "<D:href>" + XmlText(hrefs[i]) + "</D:href>";
    }
    body += "</C:calendar-multiget>";
    std::vector<DavResponse> responses;
    int cut, tooLarge = 0;
    if (AskMultistatus(server, "REPORT", server->path, 0, "1", body, &responses, nullptr, &cut,
                       &tooLarge) != DAV_OK) {
        return DAV_FAILED;
    }
    KeepMembers(server, responses, listing, &cut);
    if (!cut) {
        return DAV_OK;
    }
    if (tooLarge && last - first == 1) {
        return DAV_FAILED; /* the reason is in server->error */
    }
    if (last - first == 1) {
        listing->complete = 0;
        return DAV_OK;
    }
    const size_t middle = first + (last - first) / 2;
    if (FetchPart(server, hrefs, first, middle, listing) != DAV_OK) {
        return DAV_FAILED;
    }
    return FetchPart(server, hrefs, middle, last, listing);
}

int DavFetch(DavServer* server, const std::vector<std::string>& hrefs, DavListing* listing)
{
    StartListing(listing);
    for (size_t first = 0; first < hrefs.size(); first += FETCH_BATCH) {
        if (FetchPart(server, hrefs, first, std::min(hrefs.size(), first + FETCH_BATCH), listing) !=
            DAV_OK) {
            return DAV_FAILED;
        }
    }
    return DAV_OK;
}

/* The condition header of a write on a resource that has etag. */
static int Condition(DavServer* server, const char* method, const std::string& href,
                     const std::string& etag, std::string* line)
{
    if (!IsEtag(etag)) {
        Failed(server, method, href, "no ETag of the form an ETag has");
        return DAV_FAILED;
    }
    *line = "If-Match: " + etag;
    return DAV_OK;
}

int DavPut(DavServer* server, const std::string& href, const std::string& text,
           const std::string& etag, std::string* newEtag)
{
    std::string condition = "If-None-Match: *";
    if (!etag.empty() && Condition(server, "PUT", href, etag, &condition) != DAV_OK) {
        return DAV_FAILED;
    }
    DavReply reply;
    if (Send(server, "PUT", href, 0, nullptr, text, "text/calendar; charset=utf-8", condition,
             &reply) != DAV_OK) {
        return DAV_FAILED;
    }
    if (reply.status == 412) {
        return DAV_PRECONDITION;
    }
    // RFC 4791 names the precondition of a UID held at another href;
    // servers answer it with 403, 409 or (Xandikos) 207.
    if (reply.status == 409 || reply.body.find("no-uid-conflict") != std::string::npos) {
        Refused(server, "PUT", href, reply.status);
        return DAV_CONFLICT;
    }
    if (reply.status != 200 && reply.status != 201 && reply.status != 204) {
        return Refused(server, "PUT", href, reply.status);
    }
    *newEtag = reply.etag;
    return DAV_OK;
}

int DavDelete(DavServer* server, const std::string& href, const std::string& etag)
{
    std::string condition;
    if (Condition(server, "DELETE", href, etag, &condition) != DAV_OK) {
        return DAV_FAILED;
    }
    DavReply reply;
    if (Send(server, "DELETE", href, 0, nullptr, "", nullptr, condition, &reply) != DAV_OK) {
        return DAV_FAILED;
    }
    if (reply.status == 412) {
        return DAV_PRECONDITION;
    }
    if (reply.status != 200 && reply.status != 204 && reply.status != 404) {
        return Refused(server, "DELETE", href, reply.status);
    }
    return DAV_OK;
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
