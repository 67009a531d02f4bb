// Line input of the interactive calculator: a prompt with line editing and
// history (libedit) where the build has it, plain lines otherwise.
#pragma once
#include <string>

// Start reading lines from the terminal on standard input. histfile keeps
// the history between sessions; an empty name keeps none.
void editopen(const char *prog, const std::string &histfile);

// Show the prompt and read one line, without its line feed. False at the
// end of input (Ctrl-D on an empty line). Ctrl-C drops the line being typed
// and yields an empty one.
bool editread(const char *prompt, std::string &line);

// Add a line to the history and to the history file.
void editkeep(const std::string &line);

// Restore the terminal.
void editclose();
