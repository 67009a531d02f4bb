// SPDX-License-Identifier: MIT
// The Studio's session: the host session it drives, the one lock every
// request takes, the private folder uploads and downloads pass through, and
// which client and form a request means. Nothing here knows of HTTP.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>

#include "history.h"
#include "hostcmd.h"
#include "picture.h"

// What a request may carry and what a form may hold. A text of a mebibyte
// must pass, and JSON may spell each of its bytes in six.
constexpr size_t studiomaxbody = 8u << 20;
constexpr size_t studiomaxtext = 1u << 20;
constexpr int studiomaxctls = 256;
constexpr int studiomaxforms = 16;
constexpr int studiomaxformside = 4096;  // what a form file may say

struct studiosess {
  hostsession *s = nullptr;
  std::mutex lock;          // the platform and the engine serve one caller at a time
  unsigned long stamp = 0;  // changes with every action, so a page knows to fetch
  std::string tmpdir;       // private (0700): uploads and downloads pass through it
  studiopixels toolup, tooldown;  // the toolbox pictures, read once at start
  // The PNG edge: libpng's encoder in the server (studiopng). Null in the
  // page, which asks for the raw pixels (the .ppm routes) and makes its
  // picture on a canvas; the .png routes are then not there.
  bool (*png)(const studiopixels &, std::string &) = nullptr;
  int janitor = -1;         // the pipe the folder's janitor waits on
  pid_t janitorpid = -1;
  studiohist hist;          // every form's design changes, to undo and redo
  unsigned long step = 0;   // the request's undo step: 0 for one of its own
  std::string boot;         // this run's own mark: a page sees that the Studio started again
};

// A request no page would send: refused with a status (400, 404, ...) and
// the reason, before anything changes.
struct studiobad {
  int status;
  std::string why;
};

// Makes the session for s: the private folder and the toolbox pictures.
// With janitor, a small process is forked that removes the folder should
// this one die without doing it (a kill, a crash): call it before any
// thread starts. False with the reason in error.
bool studioopen(studiosess &ss, hostsession &s, bool janitor, std::string &error);
// Removes the folder and ends the janitor.
void studioclose(studiosess &ss);

// The client and form a request is about. A page names both with every
// request, so two pages edit their own forms; a request that names neither
// (a script) means the session's current ones, as calvix-host's commands
// do. own tells which.
struct studioview {
  hostclient *client = nullptr;
  HFORM form = 0;
  bool own = false;
};

// The view a request names: client is null when not named, form is null
// when not named and points to "" for "no form". A client or form that is
// not there is refused (studiobad 400, or, with lenient, the client's
// current form stands in for a form closed meanwhile).
studioview studioresolve(studiosess &ss, const std::string *client, const std::string *form, bool lenient);
// Makes a view the session's current one: what a request that names none
// means, after an action that named none, or one that moved a page's view.
void studiokeep(studiosess &ss, const studioview &v);

// A private file for one upload or download, removed when done.
struct studioscratch {
  std::string path;
  explicit studioscratch(const std::string &dir);
  ~studioscratch();
  studioscratch(const studioscratch &) = delete;
  studioscratch &operator=(const studioscratch &) = delete;
};
