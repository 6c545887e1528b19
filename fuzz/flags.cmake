# SPDX-License-Identifier: GPL-3.0-or-later
# Included before any target when VORLIX_FUZZ is on: the whole planner is
# built with coverage for libFuzzer and with AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the fuzz targets see inside it.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VORLIX_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()
set(VORLIX_FUZZ_SANITIZE address,undefined)
add_compile_options(-fsanitize=fuzzer-no-link,${VORLIX_FUZZ_SANITIZE} -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=${VORLIX_FUZZ_SANITIZE})
