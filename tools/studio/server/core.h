// SPDX-License-Identifier: MIT
// The Studio's core: a request (method, route, parameters, body) in, a
// status and a body out, with nothing of HTTP in between, so the same core
// can answer a page where there is no server. Who may ask, and the limits
// of a connection, are the HTTP adapter's (http.h).
//
// The routes, each of which may name the page's view with client= and
// form= (see studioresolve):
//   GET  /api/state                 the clients, their modes and forms, the view's form
//   GET  /api/props?ctl=NAME        every property of a control
//   POST /api/do                    one action (actions.h)
//   POST /api/open?name=FILE        the body is a form file to open
//   GET  /api/save                  the view's form as a form file
//   GET  /api/form.png[?download=1] the view's form as a picture
//   GET  /api/toolbox.png?pic=up|down
//   GET  /api/form.ppm, /api/toolbox.ppm  the same pictures as raw pixels; the
//                                   .png routes are there only with a PNG edge
//                                   (studiosess::png)
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "session.h"

struct studioreq {
  std::string method;  // "GET" or "POST"
  std::string route;   // "/api/state", ...
  std::vector<std::pair<std::string, std::string>> params;  // decoded, in order
  std::string body;
};

struct studiores {
  int status = 200;      // 200, or 400, 404, 405, 500 with a JSON reason
  std::string type;      // the body's media type
  std::string body;
  std::string filename;  // offered for download under this name when not empty
};

// Answers one request under the session's lock. Never throws.
studiores studioanswer(studiosess &ss, const studioreq &rq);

// A JSON answer {"ok": false, "error": why} with that status.
studiores studioerror(int status, const std::string &why);
