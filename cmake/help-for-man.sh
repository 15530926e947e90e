#!/bin/sh
# help2man reads a synopsis only from a one-line "Usage: PROG ..." at the top
# of --help; a usage whose options run on over indented lines, as the
# programs print it for a terminal, is joined into that one line here. A
# usage whose lines also describe each form (two spaces before the words) is
# left as it is: help2man then keeps it as text.
prog=$1
shift
"$prog" "$@" | sed '1{/  /!{s/^usage:/Usage:/;tb;:b;N;s/\n  *\[/ [/;tb}}'
