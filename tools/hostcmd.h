// SPDX-License-Identifier: MIT
// The command language of calvix-host: a session of host clients with the
// control library loaded, driven one command line at a time.
//
// A line holds one command and its words, separated by blanks. A word may be
// quoted ("a b", with \" \\ \n \r \t and \xHH inside). The last argument of
// set, expres, chkexpr, matstrlen and echo is the rest of the line as typed
// (trailing blanks dropped), or one quoted word. Empty lines and lines
// starting with # do nothing.
//
// Commands that read something print exactly one line, but for help and
// props, which print one line per entry; the others print nothing. The
// commands are listed by "help" (hostcmd.cpp, cmds[]).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

struct hostclient {
  std::string name;  // "design" or "run"
  HCLIENT client = 0;
  HINSTANCE lib = 0;
  std::vector<HFORM> forms;  // the forms it opened, in order
  HFORM form = 0;            // the current one; 0 when it has none
};

struct hostsession {
  std::vector<hostclient> clients;
  size_t current = 0;  // index into clients
  bool done = false;   // quit was given
  // The loaded library's exports, called by expres, chkexpr and matstrlen.
  float (*expres)(const char *) = nullptr;
  short (*chkexpr)(const char *) = nullptr;
  unsigned short (*matstrlen)(const char *) = nullptr;
};

// Starts a design-environment client, a run-time client or both (design
// first, and current), loads the library for each and opens the form file in
// each; without a file each gets an empty form "Form1". False with the
// reason in error when any of that fails; the session is then stopped.
bool hoststart(hostsession &s, const std::string &libpath, bool design, bool run,
               const std::string &formfile, std::string &error);

// Runs one command line. What it prints, line feed included, is appended to
// out. A bad command returns false with a one-line reason in error and
// changes nothing that the command did not get to; the session goes on.
bool hostexec(hostsession &s, const std::string &line, std::string &out, std::string &error);

// What the commands do, on a client, form or control named by the caller
// rather than the session's current ones, so that the Studio takes the same
// path to the platform and gets the same refusals. Each returns false with a
// one-line reason in error and changes nothing then.

// Sets a property by name (any case); a read-only one is refused with the
// reason: the one place that decides what may be written.
bool hostsetprop(HCTL h, const std::string &prop, const std::string &value, std::string &error);
// Moves or sizes a control, keeping the other two numbers of its place.
bool hostmovectl(HCTL h, INT x, INT y, std::string &error);
bool hostsizectl(HCTL h, INT cx, INT cy, std::string &error);
// Switches the client to "design", "run" or "break" (any case).
bool hostsetmode(hostclient &c, const std::string &mode, std::string &error);
// A new empty form, or one read from a form file, added to the client's
// forms; the client's current form stays as it was.
HFORM hostnewform(hostclient &c, const std::string &name, INT cx, INT cy, std::string &error);
HFORM hostopenform(hostclient &c, const std::string &path, std::string &error);
// Destroys one of the client's forms; when it was the current one, the one
// opened last becomes current.
void hostcloseform(hostclient &c, HFORM f);
// The client's form of that name (any case), or 0.
HFORM hostfindform(const hostclient &c, const std::string &name);

// The command names that begin with prefix, sorted.
std::vector<std::string> hostcmdnames(std::string_view prefix);

// Ends every client (each calls VBTERMCC) and releases the library.
void hoststop(hostsession &s);
