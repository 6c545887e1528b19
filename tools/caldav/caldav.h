// SPDX-License-Identifier: GPL-3.0-or-later
// One CalDAV calendar collection (RFC 4791) over HTTP: the requests that
// sync makes, through libcurl, and their WebDAV answers, read with libxml2.
// Credentials come only from a netrc file; nothing secret is printed.
//
// The server is outside input. Every request goes to the collection's own
// scheme, host and port, to the collection or a member inside its path; an
// href that leads anywhere else is refused and never requested. Answers are
// bounded in size and time, and every text of the server that enters a
// message is made safe for a terminal.
//
// The client's parts: davurl (the collection's URL, where a request may go
// and who gets the credentials), davhttp (one exchange through libcurl),
// davanswer (the answers read with libxml2) and davmethods (the requests).
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

/* Results of the requests below. */
#define DAV_OK 0
#define DAV_FAILED (-1)        /* the reason is in DavServer.error */
#define DAV_PRECONDITION (-2)  /* 412: the resource is not as If-Match or If-None-Match said */
#define DAV_TOKEN_INVALID (-3) /* the server no longer knows the sync token */
#define DAV_CONFLICT (-5)      /* 409, or a UID the collection holds at another href */

/* The largest answer the server may give to one request; a longer one is
   stopped when it passes this. */
#define DAV_ANSWER_MAX_BYTES (64L * 1024 * 1024)
/* The largest calendar text of one member, as import's largest event: a
   longer one is refused before it is parsed. */
#define DAV_OBJECT_MAX_BYTES (1024 * 1024)
/* The longest ETag and href of a member that the sync keeps: a longer one
   is refused, and never requested or stored. */
#define DAV_ETAG_MAX_BYTES 256
#define DAV_ETAG_MAX_TEXT "256"
#define DAV_HREF_MAX_BYTES 1024
#define DAV_HREF_MAX_TEXT "1024"
/* Each request as a whole ends after this, and when it moves less than
   DAV_MIN_BYTES_PER_SECOND for DAV_SLOW_SECONDS. */
#define DAV_REQUEST_SECONDS 300L
#define DAV_MIN_BYTES_PER_SECOND 100L
#define DAV_SLOW_SECONDS 30L

struct SyncBudget;

/* Frees the libcurl handle of a DavServer. */
struct DavCurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

typedef struct DavServer {
    std::unique_ptr<CURL, DavCurlFree> curl;
    std::string url;    /* the collection, ending in "/" */
    std::string origin; /* scheme, host and port of url */
    std::string path;   /* of the collection */
    std::string error;  /* why the last request failed, for a message */
    /* 1 when that failure may pass by itself, so that the same request
       made again later can succeed: a lost connection, a time-out, a 5xx,
       408 or 429. 0 for one that stays until someone mends it: a refused
       login or certificate, a wrong URL, an answer refused. */
    int passing;
    /* What the requests spend, or nullptr for no bound but each answer's.
       A request the budget refuses fails with its line as the error. */
    SyncBudget* budget = nullptr;
} DavServer;

/* What the collection says of itself. */
typedef struct DavCollection {
    int isCalendar;
    int offersSync;        /* it lists the sync-collection report */
    std::string syncToken; /* empty when it has none */
} DavCollection;

/* One member of the collection. href: its path on the collection's origin,
   resolved from what the server gave. gone: removed (in a sync-collection
   answer). data: the calendar text, when it was asked for. refused: why
   the member cannot be used (its ETag is malformed, its text too large);
   empty when it can. A refused member is there, but is never requested,
   written or read. */
typedef struct DavResource {
    std::string href;
    std::string etag;
    std::string data;
    int gone;
    std::string refused;
} DavResource;

/* The answer of a listing. complete: 0 when the server cut the listing
   short and it could not be continued, so that a member it leaves out may
   still be there (it must not be taken for deleted). refused: a line for
   each response that was refused (an href off the collection, a member
   refused as above), safe for a terminal. */
typedef struct DavListing {
    std::vector<DavResource> members;
    std::vector<std::string> refused;
    std::string syncToken;
    int complete;
} DavListing;

/* Sets up the connection to the collection at url (http or https). netrc
   names the netrc file, or null for ~/.netrc; one that others than its
   owner may read is refused. cacert names a file of CA certificates to
   trust instead of the system's, or null. DAV_OK, or DAV_FAILED when url
   cannot be one (error says why). */
int DavOpen(DavServer* server, const char* url, const char* netrc, const char* cacert);
/* Ends the connection (before curl_global_cleanup). */
void DavClose(DavServer* server);

/* PROPFIND of Depth 0 on the collection. When it is no calendar, the
   calendars of its user are found the standard way (the current user's
   principal, its calendar home, the calendars there) and named in error
   with their display names. */
int DavDescribe(DavServer* server, DavCollection* collection);

/* calendar-query REPORT: the events that overlap the UTC times start to
   end ("YYYYMMDDTHHMMSSZ"), with their ETags and, with withData, their
   calendar text. A listing the server cuts short is asked again in
   smaller time ranges. */
int DavQueryRange(DavServer* server, const std::string& start, const std::string& end, int withData,
                  DavListing* listing);

/* sync-collection REPORT (RFC 6578): the members changed or removed since
   token, and the token that now stands. An answer the server cuts short
   is continued from the token it gives. DAV_TOKEN_INVALID when the server
   no longer knows token. */
int DavChangesSince(DavServer* server, const std::string& token, DavListing* listing);

/* calendar-multiget REPORT: the ETag and calendar text of each href. */
int DavFetch(DavServer* server, const std::vector<std::string>& hrefs, DavListing* listing);

/* PUT of a calendar text. With etag empty the resource must not exist yet
   (If-None-Match: *), else it must still have that ETag (If-Match). The
   new ETag goes to newEtag, empty when the server gives none (or none of
   the form of an ETag). DAV_CONFLICT when the server refuses it for its
   UID or its state (error says why). */
int DavPut(DavServer* server, const std::string& href, const std::string& text,
           const std::string& etag, std::string* newEtag);

/* DELETE of the resource, when it still has etag (If-Match). A resource
   that is gone already counts as deleted. */
int DavDelete(DavServer* server, const std::string& href, const std::string& etag);

/* The members in a multistatus answer body to a request on the collection:
   what the REPORTs above read. */
int DavReadMembers(DavServer* server, const std::string& body, DavListing* listing);

/* The href of a new member of the collection named after uid. */
std::string DavMemberHref(const DavServer* server, const std::string& uid);
