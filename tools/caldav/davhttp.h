// SPDX-License-Identifier: GPL-3.0-or-later
// One HTTP exchange of the CalDAV client with its server, through libcurl:
// a request to an href that davurl allows, no redirect followed, the
// answer kept up to DAV_ANSWER_MAX_BYTES, the time limits of caldav.h,
// and the messages of a request that failed.
#pragma once

#include <string>

#include "tools/caldav/caldav.h"

/* One answer of the server. */
typedef struct DavReply {
    long status;
    std::string body;
    std::string etag;   /* the ETag header as the server gave it, unchecked */
    int tooLarge;       /* the answer passed DAV_ANSWER_MAX_BYTES */
    int noMemory;       /* there was no memory to keep it */
    SyncBudget* budget; /* the server's, which the answer's bytes spend */
    int overBudget;     /* the answer passed the budget's bytes */
} DavReply;

/* Sends one request to href, which must lie inside the collection (or,
   with onOrigin, anywhere on its server), with the Depth header depth, the
   Content-Type type and the header line condition where they are not null
   or empty. DAV_OK when the server answered, whatever its status; else
   DAV_FAILED, with error and passing set; also when the server's budget
   is spent, before the request or during its answer. */
int DavSend(DavServer* server, const char* method, const std::string& href, int onOrigin,
            const char* depth, const std::string& body, const char* type,
            const std::string& condition, DavReply* reply);

/* Turns a status of the last answer that is no success into the message
   in error, and whether it may pass; DAV_FAILED. */
int DavRefused(DavServer* server, const char* method, const std::string& href, long status);

/* The request's reason for a message: the method, what it went to, why it
   failed. No header and no credential enters it. */
void DavFailed(DavServer* server, const char* method, const std::string& href,
               const std::string& why);

/* A request that the budget of the sync refuses, or an answer past it:
   the error is the budget's line, which no other run of the same request
   mends (passing 0); DAV_FAILED. */
int DavOverBudget(DavServer* server);
