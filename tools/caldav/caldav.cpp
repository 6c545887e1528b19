// SPDX-License-Identifier: GPL-3.0-or-later
// CalDAV requests through libcurl, their answers through libxml2.
#include "tools/caldav/caldav.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

#define DAV_NS "DAV:"
#define CALDAV_NS "urn:ietf:params:xml:ns:caldav"

/* A calendar-multiget names at most this many hrefs, so that no single
   answer grows without bound. */
#define FETCH_BATCH 500

/* A server that sends nothing for this long is taken for gone. */
#define CONNECT_SECONDS 20L
#define STALL_SECONDS 60L

/* One answer of the server. */
typedef struct DavReply {
    long status;
    std::string body;
    std::string etag;
} DavReply;

/* One response element of a multistatus, with the properties that came
   with status 200. */
typedef struct DavResponse {
    std::string href;
    long status; /* of the response itself, 0 when it gives its status per property */
    std::string etag;
    std::string data;
    std::string syncToken;
    int isCalendar;
    int offersSync;
} DavResponse;

static size_t CollectBody(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

int DavOpen(DavServer* server, const char* url, const char* netrc, const char* cacert)
{
    server->curl = nullptr;
    server->error.clear();
    CURLU* parsed = curl_url();
    char* scheme = nullptr;
    char* user = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    char* path = nullptr;
    int result = DAV_FAILED;
    if (parsed == nullptr || curl_url_set(parsed, CURLUPART_URL, url, 0) != CURLUE_OK ||
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        server->error = "no URL: " + std::string(url);
    } else if (strcmp(scheme, "http") != 0 && strcmp(scheme, "https") != 0) {
        server->error = "the URL must begin with http:// or https://";
    } else if (curl_url_get(parsed, CURLUPART_USER, &user, 0) == CURLUE_OK) {
        // A name or password in the URL would show in the process list.
        server->error = "the URL holds a user name: the credentials belong in the netrc file";
    } else {
        server->origin = std::string(scheme) + "://" + host;
        if (curl_url_get(parsed, CURLUPART_PORT, &port, 0) == CURLUE_OK) {
            server->origin += std::string(":") + port;
        }
        curl_url_get(parsed, CURLUPART_PATH, &path, 0);
        server->path = path != nullptr ? path : "/";
        if (server->path.back() != '/') {
            server->path += '/';
        }
        server->url = server->origin + server->path;
        result = DAV_OK;
    }
    curl_free(scheme);
    curl_free(user);
    curl_free(host);
    curl_free(port);
    curl_free(path);
    curl_url_cleanup(parsed);
    if (result != DAV_OK) {
        return result;
    }
    server->curl = curl_easy_init();
    if (server->curl == nullptr) {
        server->error = "libcurl cannot start";
        return DAV_FAILED;
    }
    CURL* curl = server->curl;
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_REQUIRED));
    if (netrc != nullptr) {
        curl_easy_setopt(curl, CURLOPT_NETRC_FILE, netrc);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    if (cacert != nullptr) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, cacert);
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, CONNECT_SECONDS);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, STALL_SECONDS);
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

/* The full URL of an href that the server gave or that DavMemberHref made. */
static std::string UrlOf(const DavServer* server, const std::string& href)
{
    if (href.compare(0, 7, "http://") == 0 || href.compare(0, 8, "https://") == 0) {
        return href;
    }
    return server->origin + href;
}

/* The request's reason for a message: the method, what it went to, the
   status. No header and no credential enters it. */
static void Failed(DavServer* server, const char* method, const std::string& href,
                   const std::string& why)
{
    server->error = std::string(method) + " " + href + ": " + why;
}

/* Sends one request; DAV_OK when the server answered, whatever its status. */
static int Send(DavServer* server, const char* method, const std::string& href, const char* depth,
                const std::string& body, const char* type, const char* condition, DavReply* reply)
{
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
    if (condition != nullptr) {
        headers = curl_slist_append(headers, condition);
    }
    const std::string url = UrlOf(server, href);
    reply->status = 0;
    reply->body.clear();
    reply->etag.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply->body);
    curl_easy_setopt(curl, CURLOPT_NOBODY, strcmp(method, "HEAD") == 0 ? 1L : 0L);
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
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (code != CURLE_OK) {
        Failed(server, method, url, curl_easy_strerror(code));
        return DAV_FAILED;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply->status);
    struct curl_header* etag = nullptr;
    if (curl_easy_header(curl, "ETag", 0, CURLH_HEADER, -1, &etag) == CURLHE_OK) {
        reply->etag = etag->value;
    }
    return DAV_OK;
}

/* Turns a status that is no success into a message. */
static int Refused(DavServer* server, const char* method, const std::string& href, long status)
{
    char why[96];
    if (status == 401) {
        snprintf(why, sizeof why, "the server refused the credentials (401): check the netrc file");
    } else if (status >= 300 && status < 400) {
        snprintf(why, sizeof why,
                 "the server sends the request elsewhere (%ld): give the URL it names", status);
    } else {
        snprintf(why, sizeof why, "the server answered %ld", status);
    }
    Failed(server, method, href, why);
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
            response->etag = TextOf(p);
        } else if (IsElement(p, CALDAV_NS, "calendar-data")) {
            response->data = TextOf(p);
        } else if (IsElement(p, DAV_NS, "sync-token")) {
            response->syncToken = TextOf(p);
        } else if (IsElement(p, DAV_NS, "resourcetype")) {
            response->isCalendar = Child(p, CALDAV_NS, "calendar") != nullptr;
        } else if (IsElement(p, DAV_NS, "supported-report-set")) {
            response->offersSync = Holds(p, DAV_NS, "sync-collection");
        }
    }
}

/* The responses of a 207 multistatus body and its own sync-token.
   DAV_FAILED when the body is no multistatus. */
static int ReadMultistatus(DavServer* server, const char* method, const std::string& href,
                           const std::string& body, std::vector<DavResponse>* responses,
                           std::string* syncToken)
{
    // No network access and no entities from a DTD: the answer is data.
    xmlDoc* doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const xmlNode* root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    if (root == nullptr || !IsElement(root, DAV_NS, "multistatus")) {
        xmlFreeDoc(doc);
        Failed(server, method, href, "the answer is no WebDAV multistatus");
        return DAV_FAILED;
    }
    responses->clear();
    for (const xmlNode* node = root->children; node != nullptr; node = node->next) {
        if (IsElement(node, DAV_NS, "sync-token") && syncToken != nullptr) {
            *syncToken = TextOf(node);
        }
        if (!IsElement(node, DAV_NS, "response")) {
            continue;
        }
        DavResponse response = {TextOf(Child(node, DAV_NS, "href")),
                                StatusOf(Child(node, DAV_NS, "status")),
                                "",
                                "",
                                "",
                                0,
                                0};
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

/* Sends a request whose answer is a multistatus and reads it. */
static int AskMultistatus(DavServer* server, const char* method, const std::string& href,
                          const char* depth, const std::string& body,
                          std::vector<DavResponse>* responses, std::string* syncToken, long* status)
{
    DavReply reply;
    if (Send(server, method, href, depth, body, XML_TYPE, nullptr, &reply) != DAV_OK) {
        return DAV_FAILED;
    }
    *status = reply.status;
    if (reply.status != 207) {
        return Refused(server, method, href, reply.status);
    }
    return ReadMultistatus(server, method, href, reply.body, responses, syncToken);
}

/* The path of the collection, as the server names its members. */
static std::string CollectionPath(const DavServer* server)
{
    return server->path;
}

int DavDescribe(DavServer* server, DavCollection* collection)
{
    const std::string body = XML_HEAD "<D:propfind xmlns:D=\"DAV:\"><D:prop>"
                                      "<D:resourcetype/><D:sync-token/><D:supported-report-set/>"
                                      "</D:prop></D:propfind>";
    std::vector<DavResponse> responses;
    long status;
    const std::string path = CollectionPath(server);
    if (AskMultistatus(server, "PROPFIND", path, "0", body, &responses, nullptr, &status) !=
        DAV_OK) {
        return DAV_FAILED;
    }
    *collection = DavCollection{0, 0, ""};
    if (!responses.empty()) {
        // Members are named below the collection's own href.
        if (!responses[0].href.empty() && responses[0].href[0] == '/') {
            server->path = responses[0].href;
            if (server->path.back() != '/') {
                server->path += '/';
            }
        }
        collection->isCalendar = responses[0].isCalendar;
        collection->offersSync = responses[0].offersSync;
        collection->syncToken = responses[0].syncToken;
    }
    if (collection->isCalendar) {
        return DAV_OK;
    }
    // Name the calendars one level down, so that the user can choose.
    std::string below;
    if (AskMultistatus(server, "PROPFIND", path, "1", body, &responses, nullptr, &status) ==
        DAV_OK) {
        for (const DavResponse& response : responses) {
            if (response.isCalendar) {
                below += " " + UrlOf(server, response.href);
            }
        }
    }
    server->error = server->url + " is no calendar collection" +
                    (below.empty() ? std::string() : "; calendars below it:" + below);
    return DAV_FAILED;
}

/* Keeps the members of a collection's answer, dropping the collection.
   DAV_TRUNCATED when the collection's own response says 507 (RFC 4918,
   RFC 6578 section 3.6), else DAV_OK. */
static int KeepMembers(const DavServer* server, const std::vector<DavResponse>& responses,
                       std::vector<DavResource>* found)
{
    const std::string path = CollectionPath(server);
    int result = DAV_OK;
    for (const DavResponse& response : responses) {
        if (response.href == path || response.href == server->url) {
            result = response.status == 507 ? DAV_TRUNCATED : result;
            continue;
        }
        found->push_back(
            DavResource{response.href, response.etag, response.data, response.status == 404});
    }
    return result;
}

/* A listing whose body names the limit the server put on it. */
static int Limited(const std::string& body, int result)
{
    return body.find("number-of-matches-within-limits") != std::string::npos ? DAV_TRUNCATED
                                                                             : result;
}

int DavReadMembers(DavServer* server, const std::string& body, std::vector<DavResource>* found,
                   std::string* syncToken)
{
    std::vector<DavResponse> responses;
    if (ReadMultistatus(server, "REPORT", CollectionPath(server), body, &responses, syncToken) !=
        DAV_OK) {
        return DAV_FAILED;
    }
    found->clear();
    KeepMembers(server, responses, found);
    return DAV_OK;
}

int DavQueryRange(DavServer* server, const std::string& start, const std::string& end, int withData,
                  std::vector<DavResource>* found)
{
    std::string body = XML_HEAD "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"" CALDAV_NS "\">"
                                "<D:prop><D:getetag/>";
    body += withData ? "<C:calendar-data/>" : "";
    body += "</D:prop><C:filter><C:comp-filter name=\"VCALENDAR\"><C:comp-filter name=\"VEVENT\">"
            "<C:time-range start=\"" +
            XmlText(start) + "\" end=\"" + XmlText(end) +
            "\"/></C:comp-filter></C:comp-filter></C:filter></C:calendar-query>";
    DavReply reply;
    const std::string path = CollectionPath(server);
    if (Send(server, "REPORT", path, "1", body, XML_TYPE, nullptr, &reply) != DAV_OK) {
        return DAV_FAILED;
    }
    // A server may refuse a listing too long for it with the precondition.
    if (reply.status == 403 || reply.status == 507) {
        if (reply.body.find("number-of-matches-within-limits") != std::string::npos) {
            found->clear();
            return DAV_TRUNCATED;
        }
    }
    if (reply.status != 207) {
        return Refused(server, "REPORT", path, reply.status);
    }
    std::vector<DavResponse> responses;
    if (ReadMultistatus(server, "REPORT", path, reply.body, &responses, nullptr) != DAV_OK) {
        return DAV_FAILED;
    }
    found->clear();
    return Limited(reply.body, KeepMembers(server, responses, found));
}

int DavChangesSince(DavServer* server, const std::string& token, std::vector<DavResource>* changed,
                    std::string* newToken)
{
    const std::string body = XML_HEAD "<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>" +
                             XmlText(token) +
                             "</D:sync-token><D:sync-level>1</D:sync-level>"
                             "<D:prop><D:getetag/></D:prop></D:sync-collection>";
    DavReply reply;
    const std::string path = CollectionPath(server);
    if (Send(server, "REPORT", path, "0", body, XML_TYPE, nullptr, &reply) != DAV_OK) {
        return DAV_FAILED;
    }
    // RFC 6578 names the precondition; servers answer it with 403 or 409.
    if ((reply.status == 403 || reply.status == 409) &&
        reply.body.find("valid-sync-token") != std::string::npos) {
        return DAV_TOKEN_INVALID;
    }
    if (reply.status != 207) {
        return Refused(server, "REPORT", path, reply.status);
    }
    std::vector<DavResponse> responses;
    if (ReadMultistatus(server, "REPORT", path, reply.body, &responses, newToken) != DAV_OK) {
        return DAV_FAILED;
    }
    changed->clear();
    return Limited(reply.body, KeepMembers(server, responses, changed));
}

int DavFetch(DavServer* server, const std::vector<std::string>& hrefs,
             std::vector<DavResource>* found)
{
    found->clear();
    for (size_t first = 0; first < hrefs.size(); first += FETCH_BATCH) {
        std::string body = XML_HEAD "<C:calendar-multiget xmlns:D=\"DAV:\" xmlns:C=\"" CALDAV_NS
                                    "\">"
                                    "<D:prop><D:getetag/><C:calendar-data/></D:prop>";
        for (size_t i = first; i < hrefs.size() && i < first + FETCH_BATCH; i++) {
            body += "<D:href>" + XmlText(hrefs[i]) + "</D:href>";
        }
        body += "</C:calendar-multiget>";
        std::vector<DavResponse> responses;
        long status;
        if (AskMultistatus(server, "REPORT", CollectionPath(server), "1", body, &responses, nullptr,
                           &status) != DAV_OK) {
            return DAV_FAILED;
        }
        KeepMembers(server, responses, found);
    }
    return DAV_OK;
}

int DavPut(DavServer* server, const std::string& href, const std::string& text,
           const std::string& etag, std::string* newEtag)
{
    const std::string condition = etag.empty() ? "If-None-Match: *" : "If-Match: " + etag;
    DavReply reply;
    if (Send(server, "PUT", href, nullptr, text, "text/calendar; charset=utf-8", condition.c_str(),
             &reply) != DAV_OK) {
        return DAV_FAILED;
    }
    if (reply.status == 412) {
        return DAV_PRECONDITION;
    }
    if (reply.status == 409 ||
        (reply.status == 403 && reply.body.find("no-uid-conflict") != std::string::npos)) {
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
    const std::string condition = "If-Match: " + etag;
    DavReply reply;
    if (Send(server, "DELETE", href, nullptr, "", nullptr, condition.c_str(), &reply) != DAV_OK) {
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
    return CollectionPath(server) + name + ".ics";
}
