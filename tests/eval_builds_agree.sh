#!/bin/sh
# Every build of vesk-eval, with each evaluation variant, gives the same
# scores on the same positions. Usage: eval_builds_agree.sh FENS TOOL...
set -eu
fens=$1
shift
exec sh "$(dirname "$0")/builds_agree.sh" "$fens" ,--software-count "$@"
