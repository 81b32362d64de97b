# The native build runs the pure logic under the address and undefined-
# behaviour sanitizers. With clang its code also carries the coverage
# instrumentation that the libFuzzer targets in tests/native steer by.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link)
    set(RK50_CAN_FUZZ ON)
endif()
