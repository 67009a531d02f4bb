/* Calvix: evaluate an arithmetic formula given as text.
 *
 * The three functions share one engine per process: variables assigned in
 * one call (x = 2*pi) are seen by every later call. A null text counts as
 * the empty text. */
#ifndef CALVIX_H
#define CALVIX_H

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

#ifdef __cplusplus
}
#endif

#endif
