// The same consumer compiled as C++: the header's declarations must keep C
// linkage for this to link.
#include "../consumer.c"
