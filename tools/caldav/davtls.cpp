// SPDX-License-Identifier: GPL-3.0-or-later
// The reasons of a refused certificate.
#include "tools/caldav/davtls.h"

#include <cstring>

#include "tools/notes/notetext.h"

namespace {

/* OpenSSL's verify codes (X509_V_ERR_* of openssl/x509_vfy.h), as
   libcurl's OpenSSL backend gives them. */
enum OpenSslVerify : long {
    VERIFIED = 0,
    UNSPECIFIED = 1,             /* what libcurl gives when its check of the host name fails */
    ISSUER_UNKNOWN = 2,          /* UNABLE_TO_GET_ISSUER_CERT */
    NOT_YET_VALID = 9,           /* CERT_NOT_YET_VALID */
    EXPIRED = 10,                /* CERT_HAS_EXPIRED */
    SELF_SIGNED = 18,            /* DEPTH_ZERO_SELF_SIGNED_CERT */
    SELF_SIGNED_IN_CHAIN = 19,   /* SELF_SIGNED_CERT_IN_CHAIN */
    ISSUER_UNKNOWN_LOCALLY = 20, /* UNABLE_TO_GET_ISSUER_CERT_LOCALLY */
    LEAF_UNVERIFIABLE = 21,      /* UNABLE_TO_VERIFY_LEAF_SIGNATURE */
    REVOKED = 23,                /* CERT_REVOKED */
    HOST_MISMATCH = 62,          /* HOSTNAME_MISMATCH */
};

/* The reason for OpenSSL's verify code, null for one of no words here. */
const char* OpenSslReason(long verify)
{
    switch (verify) {
    case VERIFIED:
    case UNSPECIFIED:
    case HOST_MISMATCH:
        // OpenSSL checks the chain in the handshake, before libcurl checks
        // the name; with neither a pinned key nor OCSP asked for, a chain
        // that passed leaves only the name.
        return "is made for another host name than the URL's: give the URL with a name the "
               "certificate names";
    case EXPIRED:
        return "has expired: the server needs a new one";
    case NOT_YET_VALID:
        return "is not valid yet: check the clock of this computer and of the server";
    case SELF_SIGNED:
        return "is self-signed: if it is the server's own, pass --cacert FILE with that "
               "certificate";
    case SELF_SIGNED_IN_CHAIN:
    case ISSUER_UNKNOWN:
    case ISSUER_UNKNOWN_LOCALLY:
    case LEAF_UNVERIFIABLE:
        return "is signed by an unknown issuer, none of the system's certificate authorities: "
               "for an authority of your own, pass --cacert FILE with its certificate";
    case REVOKED:
        return "has been revoked by its issuer: the server needs a new one";
    default:
        return nullptr;
    }
}

} // namespace

std::string DavCertificateRefused(CURL* curl, CURLcode code, const char* detail)
{
    const std::string shown = detail[0] != '\0' ? " (" + DavShown(detail) + ")" : std::string();
    if (code == CURLE_SSL_CACERT_BADFILE) {
        return "the certificate authorities to check the server's certificate against cannot be "
               "read" +
               shown + ": --cacert FILE names a file of PEM certificates";
    }
    if (code != CURLE_PEER_FAILED_VERIFICATION) {
        return "";
    }
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    long verify = -1;
    const char* reason = nullptr;
    if (version->ssl_version != nullptr && strncmp(version->ssl_version, "OpenSSL", 7) == 0 &&
        curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify) == CURLE_OK) {
        reason = OpenSslReason(verify);
    }
    if (reason == nullptr) {
        return "the server's certificate was refused" + shown +
               "; for a server with a certificate of its own, pass --cacert FILE with the "
               "certificate of its authority";
    }
    return std::string("the server's certificate ") + reason;
}
