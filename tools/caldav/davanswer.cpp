// SPDX-License-Identifier: GPL-3.0-or-later
// The server's WebDAV answers, read with libxml2.
#include "tools/caldav/davanswer.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "tools/caldav/davurl.h"
#include "tools/notes/notetext.h"

namespace {

struct XmlTextFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// Freeing the document frees its whole tree, so the xmlNode pointers that DavReadMultistatus walks
// die with it; what must outlast the parse is copied into strings first.
struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

struct XmlParserFree {
    void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};

} // namespace

/* A text libxml2 gave, as a string ("" for none). */
static std::string Taken(xmlChar* text)
{
    // Ownership is taken before the copy, so the text is freed even when building the string
    // throws.
    const std::unique_ptr<xmlChar, XmlTextFree> owned(text);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Compares the URI of the namespace and not its prefix, so D:href and a bare href under the
// default namespace DAV: both match. An element without a namespace matches nothing.
static int IsElement(const xmlNode* node, const char* ns, const char* name)
{
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
           strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Looks at direct children and gives the first match. node must not be null, but the null this may
// return can go straight into TextOf, which makes an empty string of it.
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
    return node != nullptr ? Taken(xmlNodeGetContent(node)) : std::string();
}

/* A text without the white space around it. */
static std::string Trimmed(const std::string& text)
{
    // For " /a/\n" first is 1 and the last kept character is at 3, so substr takes 3 - 1 + 1 = 3
    // characters. White space alone gives npos and returns before that subtraction.
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos
               ? std::string()
               : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

/* The code of a status line "HTTP/1.1 404 Not Found", 0 when none. */
static long StatusOf(const xmlNode* node)
{
    std::string line = TextOf(node);
    size_t space = line.find(' ');
    // In "HTTP/1.1 404 Not Found" the space is at 8, so strtol starts at 9 and stops behind 404. A
    // missing status element arrives as an empty line and gives 0.
    return space == std::string::npos ? 0 : strtol(line.c_str() + space + 1, nullptr, 10);
}

/* 1 when a descendant of node is the element. */
static int Holds(const xmlNode* node, const char* ns, const char* name)
{
    // libxml2 bounds the nesting of a document parsed without XML_PARSE_HUGE, and that bounds this
    // recursion.
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (IsElement(child, ns, name) || Holds(child, ns, name)) {
            return 1;
        }
    }
    return 0;
}

// Runs once for each propstat of status 200 and leaves a field alone when its element is absent,
// so several propstats add up in one response. A property that comes twice keeps its last value.
static void ReadProps(const xmlNode* prop, DavResponse* response)
{
    for (const xmlNode* p = prop->children; p != nullptr; p = p->next) {
        if (IsElement(p, DAV_NS, "getetag")) {
            response->etag = Trimmed(TextOf(p));
        } else if (IsElement(p, CALDAV_NS, "calendar-data")) {
            response->data = TextOf(p);
            // Tells an empty calendar-data from one that did not come, since data is empty in both
            // cases.
            response->hasData = 1;
        } else if (IsElement(p, DAV_NS, "sync-token")) {
            response->syncToken = TextOf(p);
        } else if (IsElement(p, DAV_NS, "displayname")) {
            response->displayName = TextOf(p);
        } else if (IsElement(p, DAV_NS, "current-user-principal")) {
            response->principal = Trimmed(TextOf(Child(p, DAV_NS, "href")));
        } else if (IsElement(p, CALDAV_NS, "calendar-home-set")) {
            response->home = Trimmed(TextOf(Child(p, DAV_NS, "href")));
        } else if (IsElement(p, DAV_NS, "resourcetype")) {
            response->isCalendar = Child(p, CALDAV_NS, "calendar") != nullptr;
        } else if (IsElement(p, DAV_NS, "supported-report-set")) {
            // sync-collection sits deeper, inside supported-report and report, so a search of the
            // direct children would miss it.
            response->offersSync = Holds(p, DAV_NS, "sync-collection");
        }
    }
}

/* The parser's SAX handler for a DOCTYPE: no WebDAV answer needs one, and
   what it declares (entities) is never read. */
static void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    // libxml2 hands its SAX handlers the parser context unless other user data is set. _private is
    // left to the application: a non-null value there tells DavReadMultistatus that a DOCTYPE
    // stopped the parse.
    xmlParserCtxt* parser = static_cast<xmlParserCtxt*>(context);
    parser->_private = parser;
    xmlStopParser(parser);
}

const char* DavReadMultistatus(const std::string& body, std::vector<DavResponse>* responses,
                               std::string* syncToken, int* cut)
{
    // No network access, no entity ever expanded, and no DTD at all: the
    // answer is data.
    const std::unique_ptr<xmlParserCtxt, XmlParserFree> parser(xmlNewParserCtxt());
    if (parser == nullptr) {
        return "libxml2 cannot start";
    }
    parser->sax->internalSubset = RefuseDoctype;
    const std::unique_ptr<xmlDoc, XmlDocFree> doc(
        xmlCtxtReadMemory(parser.get(), body.data(), static_cast<int>(body.size()), nullptr,
                          nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // Both signs are asked because a stopped parse may give no document at all; without the flag
    // the caller would read the wrong reason.
    const int doctype = parser->_private != nullptr ||
                        (doc != nullptr && doc->intSubset != nullptr);
    const xmlNode* root = doc != nullptr && !doctype ? xmlDocGetRootElement(doc.get()) : nullptr;
    // A failure here leaves responses, syncToken and cut as the caller had them. The reasons
    // returned are string literals, so nobody frees them.
    if (root == nullptr || !IsElement(root, DAV_NS, "multistatus")) {
        return doctype ? "the answer declares a DOCTYPE, which no WebDAV answer needs"
                       : "the answer is no WebDAV multistatus";
    }
    responses->clear();
    *cut = Holds(root, DAV_NS, "number-of-matches-within-limits");
    for (const xmlNode* node = root->children; node != nullptr; node = node->next) {
        if (IsElement(node, DAV_NS, "sync-token") && syncToken != nullptr) {
            *syncToken = Trimmed(TextOf(node));
        }
        if (!IsElement(node, DAV_NS, "response")) {
            continue;
        }
        DavResponse response = {};
        response.href = Trimmed(TextOf(Child(node, DAV_NS, "href")));
        response.status = StatusOf(Child(node, DAV_NS, "status"));
        // A response may hold one propstat of 200 and another of 404. With getetag under the first
        // and calendar-data under the second, etag is filled and hasData stays 0.
        for (const xmlNode* stat = node->children; stat != nullptr; stat = stat->next) {
            const xmlNode* prop = IsElement(stat, DAV_NS, "propstat") ? Child(stat, DAV_NS, "prop")
                                                                      : nullptr;
            if (prop != nullptr && StatusOf(Child(stat, DAV_NS, "status")) == 200) {
                ReadProps(prop, &response);
            }
        }
        responses->push_back(response);
    }
    return nullptr;
}

void DavStartListing(DavListing* listing)
{
    // DavKeepMembers appends and may run many times for one listing, so this comes before the
    // first of those calls and not between them.
    listing->members.clear();
    listing->refused.clear();
    listing->syncToken.clear();
    listing->complete = 1;
}

void DavKeepMembers(const DavServer* server, const std::vector<DavResponse>& responses,
                    DavListing* listing, int* cut)
{
    for (const DavResponse& response : responses) {
        std::string path;
        // With 0 the href may lie anywhere on the server, so the collection's own response can be
        // recognised. The second call, with 1, then demands a place inside the collection.
        const char* why = DavResolve(server, response.href, 0, &path);
        if (why == nullptr && DavIsCollection(server, path)) {
            // The collection itself, with or without its closing slash.
            *cut = *cut || response.status == 507;
            continue;
        }
        if (why == nullptr) {
            why = DavResolve(server, response.href, 1, &path);
        }
        if (why == nullptr && path.size() > DAV_HREF_MAX_BYTES) {
            why = "its href is longer than " DAV_HREF_MAX_TEXT " bytes";
        }
        // An href refused here leaves a line in refused and no member. A bad ETag or text, further
        // down, keeps the member with its reason but empties etag and data.
        if (why != nullptr) {
            listing->refused.push_back(DavShown(response.href) + ": " + why);
            continue;
        }
        DavResource member = {path, response.etag, response.data, response.status == 404, ""};
        if (member.etag.size() > DAV_ETAG_MAX_BYTES) {
            member.refused = "its ETag is longer than " DAV_ETAG_MAX_TEXT " bytes";
        } else if (!member.gone && !member.etag.empty() && !DavIsEtag(member.etag)) {
            member.refused = "its ETag is not of the form an ETag has";
        } else if (member.data.size() > DAV_OBJECT_MAX_BYTES) {
            member.refused = "its calendar text is larger than 1 MB";
        }
        if (!member.refused.empty()) {
            listing->refused.push_back(DavShown(path) + ": " + member.refused);
            member.etag.clear();
            member.data.clear();
        }
        listing->members.push_back(std::move(member));
    }
}

// A query asked again in halves can bring one event twice, and a later sync round can bring a
// newer state of an href. For a, b, a the first a is marked, b moves to 0, the second a to 1, and
// the size becomes 2.
void DavEndListing(DavListing* listing)
{
    std::vector<DavResource>& members = listing->members;
    std::vector<char> later(members.size(), 0); /* a member of the same href follows */
    {
        // The keys are views into the hrefs of members, so the map ends with this block, before
        // the loop below moves those strings.
        std::unordered_map<std::string_view, size_t> last;
        last.reserve(members.size());
        for (size_t i = 0; i < members.size(); i++) {
            auto [at, fresh] = last.try_emplace(members[i].href, i);
            if (!fresh) {
                later[at->second] = 1;
                at->second = i;
            }
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < members.size(); i++) {
        if (!later[i]) {
            // Moving an element onto itself could lose its strings.
            if (kept != i) {
                members[kept] = std::move(members[i]);
            }
            kept++;
        }
    }
    members.resize(kept);
}

int DavIsEtag(const std::string& text)
{
    const size_t open = text.compare(0, 2, "W/") == 0 ? 2 : 0;
    // The length is checked before text[open] is read, and open + 2 asks for two separate quotes:
    // a lone quote has size 1 and fails. An ETag with nothing between its quotes passes.
    if (text.size() > DAV_ETAG_MAX_BYTES || text.size() < open + 2 || text[open] != '"' ||
        text.back() != '"') {
        return 0;
    }
    for (size_t i = open + 1; i + 1 < text.size(); i++) {
        // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Leaves out the quote (0x22), the space, 0x7F and the control characters, so no line
        // break can enter the If-Match line built from an ETag.
        if (!(c == 0x21 || (c >= 0x23 && c <= 0x7E) || c >= 0x80)) {
            return 0;
        }
    }
    return 1;
}

// Quotes are escaped too, so the result also fits an attribute value, as in the time-range of a
// query. The text ends at its first NUL byte, and Taken frees what libxml2 allocated.
std::string DavXmlText(const std::string& text)
{
    return Taken(xmlEncodeSpecialChars(nullptr, reinterpret_cast<const xmlChar*>(text.c_str())));
}
