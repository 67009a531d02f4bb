// SPDX-License-Identifier: MIT
// Calvix Studio over HTTP: calvix-host --serve. A thin adapter on Debian's
// libmicrohttpd, which bounds connections (all, and per client address),
// their idle time and their memory; this file adds who may ask (the Host,
// the token, the origin), a bound on each request's whole time, the body's
// limit, the page's files, and hands every request to the core (core.h).
#pragma once
#include <string>

#include "hostcmd.h"

// Serves the session until SIGINT or SIGTERM. The first line written to
// standard output is the page's address with the run's token; the second a
// one-time address for a browser, which trades it for a cookie. port 0
// takes a free one. webdir holds the page's files. Returns the exit
// status; error says why when it is not 0. With a tokenfile, the token and
// the cookie are the ones kept there (made there the first time), so the
// page of an earlier run on the same port is answered again (tokenfile.h).
int studioserve(hostsession &s, int port, const std::string &webdir, const std::string &tokenfile, std::string &error);

// Where the page's files are: share/calvix/studio under the program's
// prefix, installed or in the build tree.
std::string studiowebdir();
