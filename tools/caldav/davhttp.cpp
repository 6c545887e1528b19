// SPDX-License-Identifier: GPL-3.0-or-later
// The CalDAV client's HTTP exchange through libcurl.
#include "tools/caldav/davhttp.h"

#include <algorithm>
#include <memory>

#include "tools/caldav/davtls.h"
#include "tools/caldav/davurl.h"
#include "tools/caldav/syncbudget.h"
#include "tools/notes/notetext.h"

// Bounds the connection phase alone; DavSend sets the limit for the whole request.
#define CONNECT_SECONDS 20L

namespace {

struct HeadersFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// Owns the header list of one request, so each way out of DavSend frees it.
typedef std::unique_ptr<curl_slist, HeadersFree> Headers;

} // namespace

/* libcurl's write callback: the answer is kept up to its bound. No C++
   exception may leave it, since libcurl is C. */
static size_t CollectBody(char* data, size_t size, size_t count, void* out)
{
    DavReply* reply = static_cast<DavReply*>(out);
    const size_t n = size * count;
    // The budget is charged before the size is checked, so a piece that is then dropped as too
    // large has still been spent.
    if (reply->budget != nullptr && SyncBudgetBytes(reply->budget, n) != 0) {
        reply->overBudget = 1;
        return 0;
    }
    // An answer of exactly the bound is kept; one byte more is refused. Returning 0 for a piece
    // that is not empty makes libcurl fail with a write error, so the flag is what tells DavSend
    // the real cause.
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

// Sets up the one handle that the requests of this server share, so options set here hold for each
// DavSend. DavSend uses the handle without a null check: it may run only after this returned
// DAV_OK and before DavClose.
int DavOpen(DavServer* server, const char* url, const char* netrc, const char* cacert)
{
    server->curl.reset();
    server->error.clear();
    if (DavSetCollection(server, url, netrc) != DAV_OK) {
        return DAV_FAILED;
    }
    server->curl.reset(curl_easy_init());
    if (server->curl == nullptr) {
        server->error = "libcurl cannot start";
        return DAV_FAILED;
    }
    CURL* curl = server->curl.get();
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is never followed.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    DavSetCredentials(server, netrc);
    if (cacert != nullptr) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, cacert);
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host that was asked for; VERIFYPEER alone checks
    // just the chain of trust.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, CONNECT_SECONDS);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, DAV_MIN_BYTES_PER_SECOND);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, DAV_SLOW_SECONDS);
    // Lets libcurl refuse by the length the server announces; CollectBody counts the bytes that
    // really arrive, for answers that announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(DAV_ANSWER_MAX_BYTES));
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vorlix-admin");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    return DAV_OK;
}

void DavClose(DavServer* server)
{
    server->curl.reset();
}

// Only href goes through DavShown here. A caller that puts text from the server into why passes it
// through DavShown itself, as DavRefused does with the redirect's target.
void DavFailed(DavServer* server, const char* method, const std::string& href,
               const std::string& why)
{
    server->error = std::string(method) + " " + DavShown(href) + ": " + why;
}

int DavOverBudget(DavServer* server)
{
    server->error = SyncBudgetLine(server->budget);
    server->passing = 0;
    return DAV_FAILED;
}

/* A failure of libcurl that may be gone at the next try: the connection
   was refused, lost or cut short. */
static int LostConnection(CURLcode code)
{
    // Timeouts do not reach this switch: DavSend handles them earlier and sets passing itself.
    // Errors not listed, such as a host name that does not resolve, count as lasting.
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

/* Adds line to headers; 0 when there is no memory for it. */
static int AddHeader(Headers* headers, const std::string& line)
{
    // The list is released first because curl_slist_append returns the same head for a list that
    // is not empty, and reset with the pointer already held would free it. When the append fails
    // the old list is intact and goes back to its owner.
    curl_slist* list = headers->release();
    curl_slist* longer = curl_slist_append(list, line.c_str());
    headers->reset(longer != nullptr ? longer : list);
    return longer != nullptr;
}

int DavSend(DavServer* server, const char* method, const std::string& href, int onOrigin,
            const char* depth, const std::string& body, const char* type,
            const std::string& condition, DavReply* reply)
{
    // Cleared first, so a request refused before it reaches the network is not reported as one
    // that may pass.
    server->passing = 0;
    // Charged once for each call; the second try for Digest below does not count as another
    // request.
    if (server->budget != nullptr && SyncBudgetRequest(server->budget) != 0) {
        return DavOverBudget(server);
    }
    std::string path;
    // The flag of DavResolve is the reverse of onOrigin: 1 demands an href inside the collection,
    // 0 accepts the whole server.
    const char* refused = DavResolve(server, href, !onOrigin, &path);
    if (refused != nullptr) {
        DavFailed(server, method, href, std::string("refused: ") + refused);
        return DAV_FAILED;
    }
    CURL* curl = server->curl.get();
    Headers headers;
    if ((depth != nullptr && !AddHeader(&headers, std::string("Depth: ") + depth)) ||
        (type != nullptr && !AddHeader(&headers, std::string("Content-Type: ") + type)) ||
        (!condition.empty() && !AddHeader(&headers, condition))) {
        DavFailed(server, method, href, "there is no memory for the request");
        return DAV_FAILED;
    }
    // Built from the server's own origin and the resolved path, not from href as it was given.
    const std::string url = server->origin + path;
    *reply = DavReply{0, "", "", 0, 0, server->budget, 0};
    // A request in flight ends with the time of the budget too.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT,
                     server->budget != nullptr
                         ? std::min(DAV_REQUEST_SECONDS, SyncBudgetSecondsLeft(server->budget))
                         : DAV_REQUEST_SECONDS);
    char detail[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply);
    if (!body.empty()) {
        // libcurl keeps this pointer and makes no copy, so body must live until the transfer, and
        // a possible second one, has ended.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        // The handle remembers the body of the request before, so a DELETE after a REPORT has to
        // drop it. Setting POSTFIELDS also selects POST, hence HTTPGET after it and then the
        // method's name again.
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
        // CollectBody has already stored the body of the 401 answer, and the next one would be
        // appended to it.
        reply->body.clear();
        code = curl_easy_perform(curl);
    }
    // headers and detail are locals while the handle lives on, so it must not keep pointers to
    // them.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // These causes are asked before the general errors, because a stop by CollectBody reaches code
    // as a mere write error. A timeout counts as the budget's only when the budget's time is
    // really over.
    if (reply->overBudget || (code == CURLE_OPERATION_TIMEDOUT && server->budget != nullptr &&
                              SyncBudgetTimeOver(server->budget))) {
        reply->body.clear();
        reply->body.shrink_to_fit();
        return DavOverBudget(server);
    }
    if (reply->tooLarge || reply->noMemory || code == CURLE_FILESIZE_EXCEEDED) {
        reply->body.clear();
        reply->body.shrink_to_fit();
        DavFailed(server, method, url,
                  reply->noMemory ? "there is no memory for the answer"
                                  : "the answer is larger than 64 MB");
        return DAV_FAILED;
    }
    // libcurl gives this one code for the total limit and for the low speed limit, so the message
    // names both.
    if (code == CURLE_OPERATION_TIMEDOUT) {
        DavFailed(server, method, url,
                  "the server was too slow (no answer within 5 minutes, or less than 100 bytes a "
                  "second for 30 seconds)");
        server->passing = 1;
        return DAV_FAILED;
    }
    if (code != CURLE_OK) {
        const std::string refused = DavCertificateRefused(curl, code, detail);
        DavFailed(server, method, url, refused.empty() ? curl_easy_strerror(code) : refused);
        server->passing = LostConnection(code);
        return DAV_FAILED;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply->status);
    struct curl_header* etag = nullptr;
    // Index 0 and request -1 take the first ETag of the last request, so after a Digest retry the
    // header of the 401 is not read. The struct belongs to libcurl, so its value is copied.
    if (curl_easy_header(curl, "ETag", 0, CURLH_HEADER, -1, &etag) == CURLHE_OK) {
        reply->etag = etag->value;
    }
    return DAV_OK;
}

int DavRefused(DavServer* server, const char* method, const std::string& href, long status)
{
    std::string why;
    if (status == 401) {
        why = "the server refused the credentials (401): check the netrc file";
    } else if (status >= 300 && status < 400) {
        char* location = nullptr;
        // The address belongs to the handle's last transfer, so this has to run before the next
        // DavSend; libcurl owns the string.
        curl_easy_getinfo(server->curl.get(), CURLINFO_REDIRECT_URL, &location);
        why = "the server sends the request elsewhere (" + std::to_string(status) +
              (location != nullptr ? ", to " + DavShown(location) : std::string()) +
              "): give the URL it names";
    } else {
        why = "the server answered " + std::to_string(status);
    }
    DavFailed(server, method, href, why);
    // Server errors, 408 and 429 may pass: 503 gives 1, while 404 gives 0.
    server->passing = status >= 500 || status == 408 || status == 429;
    return DAV_FAILED;
}
