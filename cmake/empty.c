/* The shared library is made of the core archive; CMake needs one source. */
