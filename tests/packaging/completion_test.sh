#!/usr/bin/env bash
# The bash completion offers every long option kestrune-fetch's --help lists, and completes the
# product names after --type, also after a comma.
#   completion_test.sh COMPLETION_FILE KESTRUNE_FETCH
set -uo pipefail
source "$1"
failed=0
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kestrune_fetch
    echo "${COMPREPLY[*]}"
}
expect() {
    local want=$1
    shift
    local got
    got=$(complete_words "$@")
    if [ "$got" != "$want" ]; then
        echo "completing [$*]: got [$got], want [$want]" >&2
        failed=1
    fi
}
expect "--type=" kestrune-fetch --ty
expect "srtm1 ned1 ned13 nlcd2021 cop30 cop90" kestrune-fetch --type =
expect "ned1 ned13 nlcd2021" kestrune-fetch --type = n
expect "ned1,cop30 ned1,cop90" kestrune-fetch --type ned1,c
expect "srtm1,ned1 srtm1,ned13" kestrune-fetch --type = srtm1,ned
expect "" kestrune-fetch --south = 3

offered=" $(complete_words kestrune-fetch "") "
for option in $("$2" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    case $offered in
    *" $option "* | *" $option= "*) ;;
    *)
        echo "--help lists $option, the completion does not offer it" >&2
        failed=1
        ;;
    esac
done
exit $failed
