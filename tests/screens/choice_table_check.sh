#!/bin/bash
# The compiler holds a choice table to one outcome per key: the whole table
# compiles; one short of an outcome or one over fails, and for that reason.
# Usage: choice_table_check.sh COMPILER SOURCE_DIR
set -u
cxx=$1
src=$2
fixture=$(dirname "$0")/fixtures/choice_table.cpp
compile() { "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$src/src" -DQZV_OUTCOMES="$1" "$fixture" 2>&1; }

failed=0
if ! out=$(compile 3); then
    echo "the whole table does not compile:"; echo "$out"; failed=1
fi
for outcomes in 2 4; do
    if out=$(compile "$outcomes"); then
        echo "a table of 3 keys with $outcomes outcomes compiled"; failed=1
    elif ! grep -q "every position of the choice string needs one outcome" <<<"$out"; then
        echo "a table of 3 keys with $outcomes outcomes failed for another reason:"; echo "$out"; failed=1
    fi
done
exit "$failed"
