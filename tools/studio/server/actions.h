// SPDX-License-Identifier: MIT
// The page's actions: an allowlist of what a page may ask the host to do,
// each a call of the host's own operations (hostcmd.h) or of the platform,
// with typed arguments; nothing is written out as a command and read again.
#pragma once
#include <nlohmann/json.hpp>

#include "session.h"

// Runs one action, the request {"cmd": C, "args": [...], "client": C,
// "form": F} (client and form name the page's view; without them the
// session's current ones), then lets the message pump paint. The answer is
// {"ok": true, ...} or {"ok": false, "error": why} for what the host
// refuses; a request no page would send throws studiobad. The caller holds
// the session's lock.
nlohmann::json studioact(studiosess &ss, const nlohmann::json &req);

// A text or number argument, checked: no byte 0, at most studiomaxtext
// bytes; a whole number written as one (digits and a leading minus, no
// blanks, no plus), from lo to hi. Throw studiobad 400 with the reason.
void studiochecktext(const std::string &t);
int studionumber(const std::string &t, const char *what, int lo, int hi);

// The view as the answers give it back: {"client": NAME, "form": NAME|null}.
nlohmann::json studioviewjson(const studioview &v);
