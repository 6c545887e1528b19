// SPDX-License-Identifier: GPL-3.0-or-later
// The real server behind the sync's interface.
#include "tools/caldav/syncserver.h"

// Passes each request of the sync unchanged to the CalDAV client's function for it, together with
// the one server_ that they all share, and hands back that function's result as it is. server_ is
// borrowed, never freed here, so it must outlive this object.
int DavRemote::Describe(DavCollection* collection)
{
    return DavDescribe(server_, collection);
}

int DavRemote::QueryRange(const std::string& start, const std::string& end, int withData,
                          DavListing* listing)
{
    return DavQueryRange(server_, start, end, withData, listing);
}

int DavRemote::ChangesSince(const std::string& token, DavListing* listing)
{
    return DavChangesSince(server_, token, listing);
}

int DavRemote::Fetch(const std::vector<std::string>& hrefs, DavListing* listing)
{
    return DavFetch(server_, hrefs, listing);
}

int DavRemote::Put(const std::string& href, const std::string& text, const std::string& etag,
                   std::string* newEtag)
{
    return DavPut(server_, href, text, etag, newEtag);
}

int DavRemote::Delete(const std::string& href, const std::string& etag)
{
    return DavDelete(server_, href, etag);
}

std::string DavRemote::MemberHref(const std::string& uid)
{
    return DavMemberHref(server_, uid);
}

std::string DavRemote::Error()
{
    // Copied from the shared server_, so ask for it right after the failed call, before another
    // request uses the same server_.
    return server_->error;
}
