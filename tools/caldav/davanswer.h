// SPDX-License-Identifier: GPL-3.0-or-later
// The WebDAV and CalDAV answers of the server, read with libxml2: a 207
// multistatus (never one that declares a DOCTYPE) and its responses, the
// members among them with their hrefs checked against the collection,
// and the form of an ETag. Also the escape of a text into a request's XML.
#pragma once

#include <string>
#include <vector>

#include "tools/caldav/caldav.h"

#define DAV_NS "DAV:"
#define CALDAV_NS "urn:ietf:params:xml:ns:caldav"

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

/* The responses of a 207 multistatus body and its own sync-token (when
   syncToken is not null); cut: 1 when the server says it cut the answer
   short (number-of-matches-within-limits). null when they were read, else
   why the body is no answer. */
const char* DavReadMultistatus(const std::string& body, std::vector<DavResponse>* responses,
                               std::string* syncToken, int* cut);

/* An empty listing, complete until a part of it is cut short. */
void DavStartListing(DavListing* listing);

/* Adds the members of a multistatus to listing: each response's href
   resolved and checked, its ETag and text checked; the collection itself
   is left out, and its 507 marks the answer as cut short. */
void DavKeepMembers(const DavServer* server, const std::vector<DavResponse>& responses,
                    DavListing* listing, int* cut);

/* Ends a listing that DavKeepMembers added to: of the members with the
   same href only the last one added stays. */
void DavEndListing(DavListing* listing);

/* Whether text is an ETag as RFC 9110 writes it: W/ or not, then quoted
   visible characters (or those of 0x80 and up), DAV_ETAG_MAX_BYTES at
   most; nothing else may enter a header line. */
int DavIsEtag(const std::string& text);

/* A text as XML character data. */
std::string DavXmlText(const std::string& text);
