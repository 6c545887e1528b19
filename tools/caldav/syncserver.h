// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar as a sync reads and writes it: the requests of the CalDAV
// client behind one interface, which the real server (DavRemote) and a
// server kept in memory both offer.
#pragma once

#include <string>
#include <vector>

#include "tools/caldav/caldav.h"

class SyncServer {
public:
    virtual ~SyncServer() = default;
    /* As DavDescribe and the other requests of caldav.h, with their
       results. */
    virtual int Describe(DavCollection* collection) = 0;
    virtual int QueryRange(const std::string& start, const std::string& end, int withData,
                           DavListing* listing) = 0;
    virtual int ChangesSince(const std::string& token, DavListing* listing) = 0;
    virtual int Fetch(const std::vector<std::string>& hrefs, DavListing* listing) = 0;
    virtual int Put(const std::string& href, const std::string& text, const std::string& etag,
                    std::string* newEtag) = 0;
    virtual int Delete(const std::string& href, const std::string& etag) = 0;
    virtual std::string MemberHref(const std::string& uid) = 0;
    /* Why the last request failed. */
    virtual std::string Error() = 0;
};

/* The real server, through the CalDAV client. */
class DavRemote : public SyncServer {
public:
    explicit DavRemote(DavServer* server) : server_(server) {}
    int Describe(DavCollection* collection) override;
    int QueryRange(const std::string& start, const std::string& end, int withData,
                   DavListing* listing) override;
    int ChangesSince(const std::string& token, DavListing* listing) override;
    int Fetch(const std::vector<std::string>& hrefs, DavListing* listing) override;
    int Put(const std::string& href, const std::string& text, const std::string& etag,
            std::string* newEtag) override;
    int Delete(const std::string& href, const std::string& etag) override;
    std::string MemberHref(const std::string& uid) override;
    std::string Error() override;

private:
    DavServer* server_;
};
