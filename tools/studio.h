// SPDX-License-Identifier: MIT
// Calvix Studio: the design environment as a web page. calvix-host --serve
// serves the page and its requests on 127.0.0.1 and drives the session with
// the same commands a script would give (hostcmd.h).
#pragma once
#include <string>

#include "hostcmd.h"

// Serves the session until SIGINT or SIGTERM. The page's address, with the
// run's token, is the first line written to standard output. port 0 takes a
// free one. webdir holds the page's files. Returns the exit status; error
// says why when it is not 0.
int studioserve(hostsession &s, int port, const std::string &webdir, std::string &error);

// Where the page's files are: share/calvix/studio under the program's
// prefix, installed or in the build tree.
std::string studiowebdir();
