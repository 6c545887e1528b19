// SPDX-License-Identifier: GPL-3.0-or-later
// Where the CalDAV client's requests may go, and who gets the credentials:
// the collection's URL, each href resolved against it and kept to its
// scheme, host and port (a member's also to its path), and the netrc file,
// whose credentials go to the collection's server only and, over plain
// http, never before the server's challenge.
#pragma once

#include <string>

#include "tools/caldav/caldav.h"

/* Takes url (http or https, with no user name in it) as the collection of
   server: its url, origin and path. netrc names the netrc file, or null
   for ~/.netrc; one that others than its owner may read is refused.
   DAV_OK, or DAV_FAILED with error saying why. */
int DavSetCollection(DavServer* server, const char* url, const char* netrc);

/* Has the libcurl handle of server send the credentials of the netrc file
   (null for ~/.netrc) to the collection's server only, as its scheme
   allows. */
void DavSetCredentials(DavServer* server, const char* netrc);

/* Where on the server an href leads, resolved against the collection's
   URL. The path goes to path. null when it stays on the collection's
   scheme, host and port (and, with inside, inside the collection's path),
   else why it is refused. */
const char* DavResolve(const DavServer* server, const std::string& href, int inside,
                       std::string* path);

/* Whether a path that DavResolve gave is the collection itself, with or
   without its closing slash. */
int DavIsCollection(const DavServer* server, const std::string& path);
