// The scalers' hot loops are plain loops that the compiler makes vector
// code of. On x86-64 Linux each such function is built again for the wider
// vectors of newer processors (AVX2, AVX-512), and the loader picks the one
// the processor runs; elsewhere (the browser's WebAssembly) it is one build.
#pragma once

#if defined(__x86_64__) && defined(__linux__) && !defined(__EMSCRIPTEN__)
#define MODE13_VECTOR_LOOP __attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
#else
#define MODE13_VECTOR_LOOP
#endif
