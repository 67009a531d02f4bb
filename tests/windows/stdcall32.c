/* SPDX-License-Identifier: MIT */
#include "stdcall32.h"

/* In assembly because C cannot see what the callee did to the stack: a
 * compiler that addresses locals through EBP hides a wrong pop until the
 * stack runs out, far from the call. */
__asm__(
    ".text\n"
    ".globl _vbcall\n"
    "_vbcall:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  movl 8(%ebp), %eax\n"  /* fn */
    "  movl 12(%ebp), %ecx\n" /* arg */
    /* 4 mod 16 at the call, so the callee enters 4 bytes off the alignment
     * that code built for a 16-byte stack expects */
    "  andl $-16, %esp\n"
    "  subl $8, %esp\n"
    "  pushl %ecx\n"
    "  movl %esp, %esi\n"
    "  call *%eax\n"
    "  movl %esp, %ebx\n"
    "  subl %esi, %ebx\n"     /* the bytes the callee popped */
    "  movl 20(%ebp), %ecx\n" /* ret */
    "  cmpl $0, 16(%ebp)\n"   /* isfloat */
    "  je 1f\n"
    "  fstps (%ecx)\n"        /* a float comes back in st(0) */
    "  jmp 2f\n"
    "1:\n"
    "  movl %eax, (%ecx)\n"
    "2:\n"
    "  movl %ebx, %eax\n"
    "  leal -8(%ebp), %esp\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");
