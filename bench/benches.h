// SPDX-License-Identifier: MIT
// The benchmark families. Each registers its benchmarks under names
// "ROW/COLUMN" that the table looks up; a family that cannot run in this
// build registers nothing and its cells stay empty.
#pragma once

// EXPRES, a private engine and the floor for every formula, the growth
// chains, and the throughput of 1 to PARMAX threads on engines of their
// own and on the process-wide one, each thread making PARCALLS calls; and
// the texts that read one variable (varcases.h).
enum { PARMAX = 8, PARCALLS = 20000 };
void regengine();

// muparser's one-shot: a fresh parser, and a reused one given the text anew.
void regmuparser();

// A get- and a set-property message through the stand-in host, and one
// EXPRES of the same text through the loaded library.
void regmessages();

// Opening a form file of 1,000 and of 10,000 controls through the stand-in host.
void regforms();

// The allocations of one call, measured while the benchmarks run: the table
// shows them beside the times.
void countallocs(void *state, long before);
