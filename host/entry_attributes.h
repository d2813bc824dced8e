#pragma once
// Marks a function the host or the window system calls into. On 32-bit x86 the
// caller does not promise the 16-byte stack alignment that SSE code assumes,
// so such a function realigns the stack on entry.

#if defined(__i386__)
#define AURELUNE_ENTRY __attribute__((force_align_arg_pointer))
#else
#define AURELUNE_ENTRY
#endif
