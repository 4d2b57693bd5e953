# bash completion for kestrune-fetch: its long options, and the products after --type (a
# comma-separated list, so each name after the last comma is completed).
_kestrune_fetch() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    local types="srtm1 ned1 ned13 nlcd2021 cop30 cop90"
    local options="--south= --north= --west= --east= --type= --list --output= --source=
        --proxy= --no-proxy --ca-file= --report= --mosaic= --resampling= --only-box --area= --bbox=
        --t-srs= --tr= --tap --like= --heights= --fill-voids --quiet --verbose --help --version"

    # "--type=ned1,n" and "--type ned1,n": complete the last name of the list.
    local value="" valueOf=""
    if [[ $cur == = && $prev == --* ]]; then
        valueOf=$prev # "--type=" split at "=": nothing typed yet
        cur=""
    elif [[ $cur == --*=* ]]; then
        valueOf=${cur%%=*}
        value=${cur#*=}
    elif [[ $prev == --* && $cur != -* ]]; then
        valueOf=$prev
        value=$cur
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        # bash splits "--type=x" at "=" when COMP_WORDBREAKS holds it.
        valueOf=${COMP_WORDS[COMP_CWORD - 2]}
        value=$cur
    fi
    case $valueOf in
    --type)
        local head="" last=$value
        if [[ $value == *,* ]]; then
            head=${value%,*},
            last=${value##*,}
        fi
        local name
        COMPREPLY=()
        for name in $types; do
            [[ $name == "$last"* ]] && COMPREPLY+=("$head$name")
        done
        if [[ $cur == --*=* && $COMP_WORDBREAKS != *=* ]]; then
            local i
            for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]="--type=${COMPREPLY[i]}"; done
        fi
        return
        ;;
    --resampling | --heights)
        local words="nearest bilinear cubic"
        [[ $valueOf == --heights ]] && words="orthometric ellipsoidal"
        mapfile -t COMPREPLY < <(compgen -W "$words" -- "$value")
        if [[ $cur == --*=* && $COMP_WORDBREAKS != *=* ]]; then
            local i
            for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]="$valueOf=${COMPREPLY[i]}"; done
        fi
        return
        ;;
    --output | --ca-file | --report | --mosaic | --area | --like)
        compopt -o filenames 2>/dev/null
        if [[ $valueOf == --output ]]; then
            mapfile -t COMPREPLY < <(compgen -d -- "$value")
        else
            mapfile -t COMPREPLY < <(compgen -f -- "$value")
        fi
        return
        ;;
    --south | --north | --west | --east | --source | --proxy | --bbox | --t-srs | --tr)
        COMPREPLY=()
        return
        ;;
    esac
    if [[ $cur == -* || -z $cur ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options -q -v -h -V" -- "$cur")
        # An option that takes a value is completed up to its "=", with no space after it.
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    fi
}
complete -F _kestrune_fetch kestrune-fetch
