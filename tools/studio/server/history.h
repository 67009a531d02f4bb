// SPDX-License-Identifier: MIT
// The Studio's design history: every change to a form (a control placed,
// removed, moved, sized, a property set, a form made, opened, closed,
// renamed or resized) as a step that can be undone and redone, across the
// forms of a client; and each form's version, so a change made against a
// form that has changed since is refused, and what is not saved is known.
//
// Steps work on the platform directly, never through command lines. A
// control comes back from its snapshot (geometry and every writable
// property, read without a message, so taking one evaluates nothing); a form
// from the file the platform writes of it, which is read without a message
// too.
#pragma once
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hostcmd.h"

struct studioctlsnap {
  std::string cls, name;
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<std::pair<std::string, std::string>> props;  // writable ones, list order
};

struct studioformsnap {
  std::string name;
  std::string file;  // the form file as the platform wrote it
};

struct studioop {
  enum kind { ctlmade, ctlgone, geometry, propset, formmade, formgone } what;
  std::string form;        // the form it happened on (its name then)
  studioctlsnap ctl;       // ctlmade, ctlgone: the control; geometry: before
  studioctlsnap after;     // geometry: after
  std::string name, prop, from, to;  // prop: the control's name before and the values
  studioformsnap snap;     // formmade, formgone
};

struct studiostep {
  std::string label;   // "move Calvix1", shown by the page
  std::string client;  // whose forms
  unsigned long id = 0;  // the page's step: requests with one id are one step
  std::vector<studioop> ops;
};

struct studiosess;
struct studioview;

struct studiohist {
  std::vector<studiostep> undo, redo;
  std::map<HFORM, unsigned long> version, saved;  // each form's version, and the one last saved
  unsigned long next = 1;                          // versions are never reused
  std::string tmpdir;                              // where form files pass through
};

// The form's version (a form not yet seen gets a fresh one).
unsigned long studioversion(studiohist &h, HFORM f);
// The form has changed: a new version.
void studiobump(studiohist &h, HFORM f);
// The form as it is now is saved (or was just opened or made).
void studiosaved(studiohist &h, HFORM f);
bool studiodirty(studiohist &h, HFORM f);

studioctlsnap studiosnapctl(HCTL c);
// False with the reason in error when the platform cannot write it.
bool studiosnapform(studiohist &h, HFORM f, studioformsnap &out, std::string &error);

// Adds an op to the step the request belongs to: a new step, or the last
// one when id is that step's (and not 0). Redo is forgotten.
void studiorecord(studiohist &h, const hostsession &s, unsigned long id, const std::string &label, studioop op);

// A request's part in the history: what the change is made on, taken
// before the action runs, and recorded with what the host then has. Only
// changes that succeeded are recorded.
struct studiopre {
  bool change = false;  // a design change of a form
  std::string cmd, label;
  HFORM form = 0;
  studioctlsnap ctl;    // the control before
  studioformsnap snap;  // the form before (close)
  std::string prop, from;
};
studiopre studiobefore(studiosess &ss, const studioview &v, const std::string &cmd, const std::vector<std::string> &args);
void studioafter(studiosess &ss, const studioview &v, const studiopre &pre, const std::vector<std::string> &args,
                 const nlohmann::json &answer);
// A form opened from a file: undone by closing it.
void studioopened(studiosess &ss, const studioview &v);

// The design changes a page sends the version of the form with; false for
// a request made against another version than the form's now.
bool studiochanges(const std::string &cmd);

// The history's actions: undo, redo; and the form's own properties
// (Name, Width, Height), which the page sets as formset PROP VALUE.
nlohmann::json studioactundo(studiosess &ss, studioview &v, const std::vector<std::string> &a);
nlohmann::json studioactredo(studiosess &ss, studioview &v, const std::vector<std::string> &a);
nlohmann::json studioactformset(studiosess &ss, studioview &v, const std::vector<std::string> &a);

// Undoes or redoes the last step; false with the reason when there is none
// or the platform refuses (the step is then dropped: the forms are as the
// ops left them). select gets the controls the step touched that exist
// after it, label its label.
bool studioundo(studiohist &h, hostsession &s, bool redo, std::vector<std::string> &select, std::string &label,
                std::string &error);
