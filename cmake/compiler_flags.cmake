# Every result of the signal path is pinned to the bit, so the floating-point
# rules are fixed here for every target: no contraction into fused
# multiply-adds, no fast-math, and SSE2 doubles on 32-bit x86 (the x87 unit's
# extended precision would round differently). The options are for the C and
# C++ compilers only; the Windows resource compiler takes none of them.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Wshadow;-ffp-contract=off;-fno-fast-math>")

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-msse2;-mfpmath=sse>")
endif()

if(AURELUNE_WARNINGS_AS_ERRORS)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Werror>")
endif()

# float-cast-overflow is not part of "undefined": a double out of an
# integer's range (infinity, NaN, 1e300) cast to it is undefined all the
# same, and is what a meter fed a broken filter or a broken file does first.
if(AURELUNE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(AURELUNE_FUZZ)
  # Coverage for libFuzzer on every target; the fuzz target links the fuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  # The vector kernels switch to AVX2 with GCC's target pragma, which clang
  # ignores: this build, which runs only where it is built, takes AVX2 for all
  # of its code instead (without FMA, so every result keeps its bits).
  add_compile_options(-mavx2 -Wno-unknown-pragmas)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(AURELUNE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
