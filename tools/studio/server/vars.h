// SPDX-License-Identifier: MIT
// The variables of the process-wide engine, the one EXPRES, the controls
// and the Immediate pane share, through the loaded library's calvix_ API:
// listed (reading them evaluates nothing) and reset to the state at load.
#pragma once
#include <string>
#include <vector>

#include "hostcmd.h"

struct studiovar {
  std::string name;
  std::string type;   // "Integer" or "Double"
  std::string value;  // as the calvix tool prints it
  bool constant;      // one of the four the engine starts with
};

// The names in the order they were made, and how many the table holds.
bool studiovars(HINSTANCE lib, std::vector<studiovar> &out, int &max, std::string &error);
// Back to the state at load: the constants, no other names.
bool studioreset(HINSTANCE lib, std::string &error);
