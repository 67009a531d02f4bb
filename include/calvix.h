// SPDX-License-Identifier: MIT
/* Calvix: evaluate an arithmetic formula given as text.
 *
 * EXPRES, CHKEXPR and MATSTRLEN share one engine per process: variables
 * assigned in one call (x = 2*pi) are seen by every later call. A null text
 * counts as the empty text.
 *
 * The calvix_ functions give the exact typed result, the error and where it
 * is, variables set and read by the caller, and engines of the caller's
 * own. An engine serves one thread at a time; engines share nothing, so
 * each thread may run its own. The process-wide engine, the one the three
 * functions use, takes a lock around every call and may be used from any
 * thread. */
#ifndef CALVIX_H
#define CALVIX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define CALVIX_API __stdcall
#else
#define CALVIX_API
#endif

/* The formula's value as a float; 0.0 when it is no valid expression. */
float CALVIX_API EXPRES(const char *text);

/* -1 when the text is a valid numeric expression, 0 otherwise. The text is
 * evaluated in full, with all its effects, just as by EXPRES. */
short CALVIX_API CHKEXPR(const char *text);

/* The number of bytes before the terminating zero (modulo 65536). */
unsigned short CALVIX_API MATSTRLEN(const char *text);

#define CALVIX_VERSION_MAJOR 1
#define CALVIX_VERSION_MINOR 1
#define CALVIX_VERSION_PATCH 0
#define CALVIX_VERSION_NUMBER (CALVIX_VERSION_MAJOR * 10000 + CALVIX_VERSION_MINOR * 100 + CALVIX_VERSION_PATCH)

/* The library's version, as CALVIX_VERSION_NUMBER: 10100 for 1.1.0. */
int CALVIX_API calvix_version(void);

/* An engine: a variable table, a random generator and the state of one
 * evaluation. A null engine means the process-wide one. */
typedef struct calvix_engine calvix_engine;

/* Names an engine holds, the four constants pi, PI, Pi and e among them:
 * the language's ten by default, up to CALVIX_NAMES_MAX. The name heap is
 * sized to match (128 bytes a name, never less than the language's 2048),
 * so only the count bounds the names. A name has at most CALVIX_NAME_MAX
 * bytes. */
#define CALVIX_NAMES_DEFAULT 10
#define CALVIX_NAMES_MIN 4
#define CALVIX_NAMES_MAX 4096
#define CALVIX_NAME_MAX 127
/* Levels of nesting (parentheses, signs, calls, a function's arguments
 * after its first) a text may have; so also the most arguments a call of a
 * function of any number can pass. */
#define CALVIX_NEST_MAX 199

/* Codes the calls return: 0 for success, 1 to 15 for the language's
 * errors (13 too many variables, 14 memory overflow: the engine's table or
 * name heap is full), 16 and 17 for errors that only what an engine's
 * maker turned on can give, or one of the refusals below, which change
 * nothing. */
#define CALVIX_UNKNOWNVAR 16 /* strict names: a name read that nobody assigned */
#define CALVIX_FUNCFAILED 17 /* a function of the caller's own failed */
#define CALVIX_EARG (-1)     /* a required pointer is null */
#define CALVIX_ENAME (-2)    /* not a name the language reads as a variable */
#define CALVIX_ENOVAR (-3)   /* no variable of that name, no such slot */
#define CALVIX_ESIZE (-4)    /* a count or a buffer size out of range */
#define CALVIX_ENOMEM (-5)   /* no memory for a new engine */
#define CALVIX_EUSED (-6)    /* the name is already a variable's or a function's */
#define CALVIX_EHANDLE (-7)  /* a handle of another engine, or from before a reset */
#define CALVIX_EBUSY (-8)    /* called from inside one of the engine's own functions */
#define CALVIX_ESHARED (-9)  /* not for the process-wide engine */

/* The text of a code: the language's message for 1 to 17, a description
 * of a refusal, null for 0, "unknown error" for anything else. */
const char *CALVIX_API calvix_message(int code);

typedef struct calvix_options {
  int names; /* names the table holds; 0 for CALVIX_NAMES_DEFAULT */
} calvix_options;

/* Make an engine (options may be null for the defaults), as the language's
 * engine starts: the constants, no created names, the generator's sequence
 * from its start. All its memory is taken here; evaluating allocates
 * nothing. Returns 0 with *out set, CALVIX_ESIZE for names outside
 * CALVIX_NAMES_MIN to CALVIX_NAMES_MAX, CALVIX_ENOMEM, or CALVIX_EARG. */
int CALVIX_API calvix_new(const calvix_options *options, calvix_engine **out);

/* Every option of an engine, in a record that grows at its end as the
 * library does (calvix_options stays as 1.1 had it). size says how much of
 * it the caller knows: start from CALVIX_CONFIG_INIT and set what you
 * need, so a caller built against an older header keeps its meaning. */
typedef struct calvix_config {
  size_t size; /* sizeof(calvix_config) as the caller was compiled */
  int names;   /* as calvix_options.names */
  int strict;  /* nonzero: reading a name the table lacks is error 16 */
} calvix_config;
#define CALVIX_CONFIG_INIT {sizeof(calvix_config), 0, 0} /* every field: grows with the record */

/* calvix_new with a config (null for the defaults). size must cover at
 * least size itself and names, and may be larger than this library's
 * record as long as the part it does not know is zero; else
 * CALVIX_ESIZE. */
int CALVIX_API calvix_create(const calvix_config *config, calvix_engine **out);

/* Free an engine made by calvix_new or calvix_create, its functions with
 * it. Null, the process-wide engine and an engine running one of its own
 * functions (a call from inside that function) are left alone. */
void CALVIX_API calvix_free(calvix_engine *engine);

/* The process-wide engine, the one EXPRES and CHKEXPR use. */
calvix_engine *CALVIX_API calvix_shared(void);

enum { CALVIX_ERROR = 0, CALVIX_INT = 1, CALVIX_DOUBLE = 2 };

/* An evaluation's result, or a variable's value. */
typedef struct calvix_result {
  int type;            /* CALVIX_INT, CALVIX_DOUBLE or CALVIX_ERROR */
  int32_t ival;        /* the value when type is CALVIX_INT */
  double dval;         /* the value when type is CALVIX_DOUBLE */
  int error;           /* 1 to 15 when type is CALVIX_ERROR, else 0 */
  const char *message; /* the error's text (static), null for a value */
  /* The bytes of the token at which the evaluation stopped: the offending
   * token for an error (length 0 at the end of the text), the text's end
   * for a value. 0 for a variable's value. */
  size_t offset;
  size_t length;
} calvix_result;

/* The value of a result as a double whatever its type: dval, ival
 * converted (exactly), NaN for an error or a null result. */
double CALVIX_API calvix_double(const calvix_result *result);

/* Evaluate a zero-terminated text (null is the empty text) with all its
 * effects. Returns the error (0 for a value) and fills *result; CALVIX_EARG
 * when result is null. */
int CALVIX_API calvix_eval(calvix_engine *engine, const char *text, calvix_result *result);

/* The same for the length bytes at text; a zero byte among them ends the
 * text as the terminator does. text may be null when length is 0. */
int CALVIX_API calvix_evaln(calvix_engine *engine, const char *text, size_t length, calvix_result *result);

/* Set the variable called name, created when there is none. Returns 0,
 * CALVIX_ENAME for a name the language could not read as a variable (empty,
 * a number, a function's name, longer than CALVIX_NAME_MAX, any byte but
 * letters and digits), 13 or 14 when a new name does not fit. */
int CALVIX_API calvix_setint(calvix_engine *engine, const char *name, int32_t value);
int CALVIX_API calvix_setdouble(calvix_engine *engine, const char *name, double value);

/* Read the variable called name into *value, creating nothing. Returns 0
 * or CALVIX_ENOVAR. Names that string functions made (ucase(12) makes "12")
 * are found too. */
int CALVIX_API calvix_get(calvix_engine *engine, const char *name, calvix_result *value);

/* The number of names in the table; slots 0 to count - 1 hold them in the
 * order they were made, the four constants first. */
int CALVIX_API calvix_count(calvix_engine *engine);

/* Slot slot's name, copied zero-terminated into name (size bytes; a name
 * needs at most CALVIX_NAME_MAX + 1), and its value. Returns 0,
 * CALVIX_ENOVAR for no such slot, CALVIX_ESIZE when the name does not fit. */
int CALVIX_API calvix_slot(calvix_engine *engine, int slot, char *name, size_t size, calvix_result *value);

/* Back to the state at load: the constants with their values, no created
 * names, the generator's sequence from its start; the engine's options and
 * its functions stay. Every handle of it stops working. Returns 0, or
 * CALVIX_EBUSY. */
int CALVIX_API calvix_reset(calvix_engine *engine);

/* A variable's handle: its slot, good for that engine until it is reset
 * or freed. Any other value (0 never is one) is refused with
 * CALVIX_EHANDLE, never misread. */
typedef uint64_t calvix_var;

/* The handle of the variable called name, made (as the integer 0) when
 * there is none, even with strict names, refused as calvix_setint refuses
 * (CALVIX_ENAME, 13, 14). */
int CALVIX_API calvix_lookup(calvix_engine *engine, const char *name, calvix_var *out);

/* Set or read a variable by its handle, in constant time: 0 or
 * CALVIX_EHANDLE. */
int CALVIX_API calvix_hsetint(calvix_engine *engine, calvix_var var, int32_t value);
int CALVIX_API calvix_hsetdouble(calvix_engine *engine, calvix_var var, double value);
int CALVIX_API calvix_hget(calvix_engine *engine, calvix_var var, calvix_result *value);

/* A value handed to or returned by a function of the caller's own: type
 * CALVIX_INT with ival or CALVIX_DOUBLE with dval. In an argument dval is
 * the value as a double whatever its type. */
typedef struct calvix_value {
  int type;
  int32_t ival;
  double dval;
} calvix_value;

#define CALVIX_ARGS_MAX 8  /* arguments of a function of a fixed count */
#define CALVIX_VARARGS (-1) /* the count of a function of any number */

/* A function of the caller's own: n arguments at args; returns null with
 * the value in *out (its type set: *out starts as no value), or a message
 * to fail the evaluation with error 17 (CALVIX_FUNCFAILED) at the
 * function's name. The message is copied (up to 127 bytes) and is the
 * result's message. It must not call the library on the same engine
 * (those calls refuse with CALVIX_EBUSY) and must not throw. */
typedef const char *(CALVIX_API *calvix_func)(void *ctx, int n, const calvix_value *args, calvix_value *out);

/* Add function name to a private engine, taking nargs arguments (0 to
 * CALVIX_ARGS_MAX) or any number (CALVIX_VARARGS), called as fn(ctx, ...).
 * Its calls allocate nothing. Returns 0, CALVIX_ENAME for a name that is
 * not one (a built-in function's among them), CALVIX_EUSED for a name
 * already a variable's or a function's, CALVIX_ESIZE for nargs,
 * CALVIX_ESHARED for the process-wide engine, CALVIX_ENOMEM, CALVIX_EBUSY,
 * CALVIX_EARG. It lasts as long as the engine, resets included. */
int CALVIX_API calvix_addfunc(calvix_engine *engine, const char *name, int nargs, calvix_func fn, void *ctx);

/* Programs: a text compiled once for an engine and run any number of
 * times. Running a program gives exactly what evaluating its text in that
 * engine at that moment gives: the value and its type, the error and its
 * span, the names made (in the same order) and the variables set, the
 * random draws. Every text compiles, valid or not: a text that fails, run,
 * does what evaluating it does up to the failure, then fails the same way.
 * Compiling reads nothing of the engine and changes nothing in it, and
 * keeps no pointer into the text; running allocates nothing. A program
 * stays valid across calvix_reset and every set; it belongs to its engine
 * (runs on the engine's thread, takes the lock of the process-wide one) and
 * is freed before it. */
typedef struct calvix_program calvix_program;

/* Compile the length bytes at text (a zero byte among them ends the text,
 * as for calvix_evaln; text may be null when length is 0) for engine (null
 * for the process-wide one). Returns 0 with *out set, CALVIX_EARG, or
 * CALVIX_ENOMEM (also for a text of about 2 GB or more). */
int CALVIX_API calvix_compile(calvix_engine *engine, const char *text, size_t length, calvix_program **out);

/* Run a program in its engine: returns the error (0 for a value) and fills
 * *result as calvix_evaln would; CALVIX_EARG when either is null. */
int CALVIX_API calvix_run(calvix_program *program, calvix_result *result);

/* Free a program; null is left alone. */
void CALVIX_API calvix_progfree(calvix_program *program);

#ifdef __cplusplus
}
#endif

#endif
