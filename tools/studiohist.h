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

// Undoes or redoes the last step; false with the reason when there is none
// or the platform refuses (the step is then dropped: the forms are as the
// ops left them). select gets the controls the step touched that exist
// after it, label its label.
bool studioundo(studiohist &h, hostsession &s, bool redo, std::vector<std::string> &select, std::string &label,
                std::string &error);
