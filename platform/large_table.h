// LARGE_TABLE: where a large zero-filled process-wide table goes.
//
// A table of tens of kilobytes or more, of which a run touches a page here
// and there if at all, is laid out after all the small process-wide
// records instead of among them. The small records, which every run
// touches, then share a few pages rather than sitting each on a page of
// its own between two tables; every page costs a fault the first time it
// is touched.
//
// With GCC on ELF targets such a table goes to the large-data zero
// section, which the linker places after the ordinary one; elsewhere the
// mark is empty (Clang would make that section part of the file).
// Only a table without an initializer (or with a zero one) may take it.
#pragma once

#if defined(__ELF__) && defined(__GNUC__) && !defined(__clang__)
#define LARGE_TABLE [[gnu::section(".lbss")]]
#else
#define LARGE_TABLE
#endif
