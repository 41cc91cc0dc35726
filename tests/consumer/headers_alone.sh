#!/bin/sh
# Compiles every installed header on its own, as strict C99 and as C++17:
# a user includes only the family header they need.
#   headers_alone.sh INCLUDE_DIR CC CXX
set -eu
inc=$1 cc=$2 cxx=$3
status=0 count=0
for header in $(cd "$inc" && find . -name '*.h' | sed 's#^\./##' | sort); do
    count=$((count + 1))
    for lang in c c++; do
        if [ $lang = c ]; then
            compiler=$cc std=-std=c99
        else
            compiler=$cxx std=-std=c++17
        fi
        if ! printf '#include <%s>\n' "$header" |
            "$compiler" -x $lang $std -pedantic-errors -Wall -Wextra -Werror -fsyntax-only \
                -I"$inc" -; then
            echo "$header does not compile alone as $lang" >&2
            status=1
        fi
    done
done
echo "$count installed headers compile alone as C99 and C++17"
exit $status
