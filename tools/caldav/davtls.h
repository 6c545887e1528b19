// SPDX-License-Identifier: GPL-3.0-or-later
// Why the server's certificate was refused, in words that tell the user
// what to do: from libcurl's result of the verification, which its
// OpenSSL backend (Debian's libcurl4) gives as OpenSSL's verify code.
#pragma once

#include <curl/curl.h>

#include <string>

/* The reason of a request on curl that ended with code, for a message,
   when code is a refusal of the server's certificate or of the CA file:
   expired, not valid yet, self-signed, of an unknown issuer, made for
   another host name, naming --cacert FILE where that helps. detail is
   libcurl's error text of the request (shown made safe where no code
   says more). Empty for any other code. */
std::string DavCertificateRefused(CURL* curl, CURLcode code, const char* detail);
