// SPDX-License-Identifier: GPL-3.0-or-later
// The CalDAV client's requests: PROPFIND and the discovery of a user's
// calendars, the REPORTs of a listing, PUT and DELETE.
#include "tools/caldav/caldav.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "tools/caldav/davanswer.h"
#include "tools/caldav/davhttp.h"
#include "tools/caldav/davurl.h"
#include "tools/caldav/syncbudget.h"
#include "tools/notes/notetext.h"

/* A calendar-multiget names at most this many hrefs, so that no single
   answer grows without bound. */
#define FETCH_BATCH 500

/* A sync-collection answer that the server cuts short is continued at
   most this many times. */
#define SYNC_ROUNDS 1000

/* A calendar-query that the server cuts short is asked again in halves,
   down to time ranges of this many seconds. */
#define QUERY_SHORTEST (24 * 3600L)

#define XML_HEAD "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
#define XML_TYPE "application/xml; charset=utf-8"

/* DavReadMultistatus of the answer to method on href; DAV_FAILED, with
   error saying why, when it is no multistatus. */
static int ReadAnswer(DavServer* server, const char* method, const std::string& href,
                      const std::string& body, std::vector<DavResponse>* responses,
                      std::string* syncToken, int* cut)
{
    const char* why = DavReadMultistatus(body, responses, syncToken, cut);
    if (why != nullptr) {
        DavFailed(server, method, href, why);
        return DAV_FAILED;
    }
    return DAV_OK;
}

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
    if (DavSend(server, method, href, onOrigin, depth, body, XML_TYPE, "", &reply) != DAV_OK) {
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
        return DavRefused(server, method, href, reply.status);
    }
    return ReadAnswer(server, method, href, reply.body, responses, syncToken, cut);
}

/* DavKeepMembers, the members of the answer spent of the budget first:
   DAV_FAILED when they pass it. */
static int KeepMembers(DavServer* server, const std::vector<DavResponse>& responses,
                       DavListing* listing, int* cut)
{
    if (server->budget != nullptr && SyncBudgetMembers(server->budget, responses.size()) != 0) {
        return DavOverBudget(server);
    }
    DavKeepMembers(server, responses, listing, cut);
    return DAV_OK;
}

int DavReadMembers(DavServer* server, const std::string& body, DavListing* listing)
{
    DavStartListing(listing);
    std::vector<DavResponse> responses;
    int cut = 0;
    if (ReadAnswer(server, "REPORT", server->path, body, &responses, &listing->syncToken, &cut) !=
            DAV_OK ||
        KeepMembers(server, responses, listing, &cut) != DAV_OK) {
        return DAV_FAILED;
    }
    DavEndListing(listing);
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
        if (response.isCalendar && DavResolve(server, response.href, 0, &path) == nullptr) {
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

/* A REPORT of Depth 1 on the collection whose members go to listing; cut
   and tooLarge as AskMultistatus sets them. */
static int AskMembers(DavServer* server, const std::string& body, DavListing* listing, int* cut,
                      int* tooLarge)
{
    std::vector<DavResponse> responses;
    if (AskMultistatus(server, "REPORT", server->path, 0, "1", body, &responses, nullptr, cut,
                       tooLarge) != DAV_OK) {
        return DAV_FAILED;
    }
    return KeepMembers(server, responses, listing, cut);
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
            DavXmlText(start) + "\" end=\"" + DavXmlText(end) +
            "\"/></C:comp-filter></C:comp-filter></C:filter></C:calendar-query>";
    int cut, tooLarge = 0;
    if (AskMembers(server, body, listing, &cut, &tooLarge) != DAV_OK) {
        return DAV_FAILED;
    }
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
    DavStartListing(listing);
    if (QueryPart(server, start, end, withData, listing) != DAV_OK) {
        return DAV_FAILED;
    }
    DavEndListing(listing);
    return DAV_OK;
}

int DavChangesSince(DavServer* server, const std::string& token, DavListing* listing)
{
    DavStartListing(listing);
    std::string since = token;
    for (int round = 0;; round++) {
        const std::string body = XML_HEAD "<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>" +
                                 DavXmlText(since) +
                                 "</D:sync-token><D:sync-level>1</D:sync-level>"
                                 "<D:prop><D:getetag/></D:prop></D:sync-collection>";
        DavReply reply;
        if (DavSend(server, "REPORT", server->path, 0, "0", body, XML_TYPE, "", &reply) != DAV_OK) {
            return DAV_FAILED;
        }
        // RFC 6578 names the precondition; servers answer it with 403 or 409.
        if ((reply.status == 403 || reply.status == 409) &&
            reply.body.find("valid-sync-token") != std::string::npos) {
            return DAV_TOKEN_INVALID;
        }
        if (reply.status != 207) {
            return DavRefused(server, "REPORT", server->path, reply.status);
        }
        std::vector<DavResponse> responses;
        int cut;
        std::string next;
        if (ReadAnswer(server, "REPORT", server->path, reply.body, &responses, &next, &cut) !=
            DAV_OK) {
            return DAV_FAILED;
        }
        if (KeepMembers(server, responses, listing, &cut) != DAV_OK) {
            return DAV_FAILED;
        }
        listing->syncToken = next;
        // A server that cut its answer short gives the token to go on from.
        if (!cut || next.empty() || next == since || round + 1 == SYNC_ROUNDS) {
            listing->complete = !cut;
            DavEndListing(listing);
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
        body += "<D:href>" + DavXmlText(hrefs[i]) + "</D:href>";
    }
    body += "</C:calendar-multiget>";
    int cut, tooLarge = 0;
    if (AskMembers(server, body, listing, &cut, &tooLarge) != DAV_OK) {
        return DAV_FAILED;
    }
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
    DavStartListing(listing);
    for (size_t first = 0; first < hrefs.size(); first += FETCH_BATCH) {
        if (FetchPart(server, hrefs, first, std::min(hrefs.size(), first + FETCH_BATCH), listing) !=
            DAV_OK) {
            return DAV_FAILED;
        }
    }
    DavEndListing(listing);
    return DAV_OK;
}

/* The condition header of a write on a resource that has etag. */
static int Condition(DavServer* server, const char* method, const std::string& href,
                     const std::string& etag, std::string* line)
{
    if (!DavIsEtag(etag)) {
        DavFailed(server, method, href, "no ETag of the form an ETag has");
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
    if (DavSend(server, "PUT", href, 0, nullptr, text, "text/calendar; charset=utf-8", condition,
                &reply) != DAV_OK) {
        return DAV_FAILED;
    }
    if (reply.status == 412) {
        return DAV_PRECONDITION;
    }
    // RFC 4791 names the precondition of a UID held at another href;
    // servers answer it with 403, 409 or (Xandikos) 207.
    if (reply.status == 409 || reply.body.find("no-uid-conflict") != std::string::npos) {
        DavRefused(server, "PUT", href, reply.status);
        return DAV_CONFLICT;
    }
    if (reply.status != 200 && reply.status != 201 && reply.status != 204) {
        return DavRefused(server, "PUT", href, reply.status);
    }
    // An ETag of another form is no ETag: none may enter a condition.
    *newEtag = DavIsEtag(reply.etag) ? reply.etag : "";
    return DAV_OK;
}

int DavDelete(DavServer* server, const std::string& href, const std::string& etag)
{
    std::string condition;
    if (Condition(server, "DELETE", href, etag, &condition) != DAV_OK) {
        return DAV_FAILED;
    }
    DavReply reply;
    if (DavSend(server, "DELETE", href, 0, nullptr, "", nullptr, condition, &reply) != DAV_OK) {
        return DAV_FAILED;
    }
    if (reply.status == 412) {
        return DAV_PRECONDITION;
    }
    if (reply.status != 200 && reply.status != 204 && reply.status != 404) {
        return DavRefused(server, "DELETE", href, reply.status);
    }
    return DAV_OK;
}
