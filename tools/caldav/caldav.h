// SPDX-License-Identifier: GPL-3.0-or-later
// One CalDAV calendar collection (RFC 4791) over HTTP: the requests that
// sync makes, through libcurl, and their WebDAV answers, read with libxml2.
// Credentials come only from a netrc file; nothing secret is printed.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

/* Results of the requests below. */
#define DAV_OK 0
#define DAV_FAILED (-1)        /* the reason is in DavServer.error */
#define DAV_PRECONDITION (-2)  /* 412: the resource is not as If-Match or If-None-Match said */
#define DAV_TOKEN_INVALID (-3) /* the server no longer knows the sync token */
#define DAV_TRUNCATED (-4)     /* a listing that the server cut short: what it holds is read */
#define DAV_CONFLICT (-5)      /* 409, or 403 for a UID the collection holds at another href */

typedef struct DavServer {
    CURL* curl;
    std::string url;    /* the collection, ending in "/" */
    std::string origin; /* scheme, host and port of url */
    std::string path;   /* of the collection, as the server names it */
    std::string error;  /* why the last request failed, for a message */
} DavServer;

/* What the collection says of itself. */
typedef struct DavCollection {
    int isCalendar;
    int offersSync;        /* it lists the sync-collection report */
    std::string syncToken; /* empty when it has none */
} DavCollection;

/* One member of the collection. gone: removed (in a sync-collection
   answer). data: the calendar text, when it was asked for. */
typedef struct DavResource {
    std::string href;
    std::string etag;
    std::string data;
    int gone;
} DavResource;

/* Sets up the connection to the collection at url (http or https). netrc
   names the netrc file, or null for ~/.netrc; cacert names a file of CA
   certificates to trust instead of the system's, or null. DAV_OK, or
   DAV_FAILED when url cannot be one (error says why). */
int DavOpen(DavServer* server, const char* url, const char* netrc, const char* cacert);
void DavClose(DavServer* server);

/* PROPFIND of Depth 0 on the collection. When it is no calendar, the
   calendars one level below it are named in error. */
int DavDescribe(DavServer* server, DavCollection* collection);

/* calendar-query REPORT: the events that overlap the UTC times start to
   end ("YYYYMMDDTHHMMSSZ"), with their ETags and, with withData, their
   calendar text. DAV_TRUNCATED when the server says that it left some
   out (a 507 for the collection, RFC 4918; number-of-matches-within-
   limits): found then holds those it gave. */
int DavQueryRange(DavServer* server, const std::string& start, const std::string& end, int withData,
                  std::vector<DavResource>* found);

/* sync-collection REPORT (RFC 6578): the members changed or removed since
   token, and the token that now stands. DAV_TOKEN_INVALID when the server
   no longer knows token; DAV_TRUNCATED as for DavQueryRange. */
int DavChangesSince(DavServer* server, const std::string& token, std::vector<DavResource>* changed,
                    std::string* newToken);

/* calendar-multiget REPORT: the ETag and calendar text of each href. */
int DavFetch(DavServer* server, const std::vector<std::string>& hrefs,
             std::vector<DavResource>* found);

/* PUT of a calendar text. With etag empty the resource must not exist yet
   (If-None-Match: *), else it must still have that ETag (If-Match). The
   new ETag goes to newEtag, empty when the server gives none.
   DAV_CONFLICT when the server refuses it for its UID or state. */
int DavPut(DavServer* server, const std::string& href, const std::string& text,
           const std::string& etag, std::string* newEtag);

/* DELETE of the resource, when it still has etag (If-Match). A resource
   that is gone already counts as deleted. */
int DavDelete(DavServer* server, const std::string& href, const std::string& etag);

/* The members in a multistatus answer body to a request on the collection
   and its sync-token: what the REPORTs above read. */
int DavReadMembers(DavServer* server, const std::string& body, std::vector<DavResource>* found,
                   std::string* syncToken);

/* The href of a new member of the collection named after uid. */
std::string DavMemberHref(const DavServer* server, const std::string& uid);
