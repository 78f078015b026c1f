# Bash completion for quorvane-cli: the commands, the options of each, the values of --to, and
# file names narrowed to the inputs that the batch's target takes. Plain bash, so that it works
# with or without the bash-completion package.

_quorvane_cli_convert_options='--to --out --keep-going --jobs --files-from --null --shard
    --skip-existing --report --ocr --layout --max-memory --page-timeout --help'
_quorvane_cli_extract_options='--layout --max-memory --page-timeout --help'

# Adds to COMPREPLY the folders and the files named like `cur` whose extension, in any case, is
# one of `extensions`. Before a "--" the program reads a word that begins with "-" as an option,
# so such names are offered only after one.
_quorvane_cli_inputs() { # cur extensions after_double_dash
    local cur=$1 extensions=" $2 " after_double_dash=$3 path base extension
    while IFS= read -r path; do
        [[ $path == -* && $after_double_dash == no ]] && continue
        base=${path##*/}
        extension=${base##*.}
        if [[ -d $path ]] ||
            [[ $base == ?*.* && $extensions == *" ${extension,,} "* ]]; then
            COMPREPLY+=("$path")
        fi
    done < <(compgen -f -- "$cur")
}

# The value of --to anywhere on the line but in the word being completed, in lower case.
_quorvane_cli_target() {
    local i word target=
    for ((i = 2; i < ${#COMP_WORDS[@]}; i++)); do
        ((i == COMP_CWORD)) && continue
        word=${COMP_WORDS[i]}
        if [[ $word == --to=* ]]; then
            target=${word#--to=}
        elif [[ $word == --to ]]; then
            if [[ ${COMP_WORDS[i + 1]-} == = ]]; then
                ((i + 2 == COMP_CWORD)) || target=${COMP_WORDS[i + 2]-}
            else
                ((i + 1 == COMP_CWORD)) || target=${COMP_WORDS[i + 1]-}
            fi
        fi
    done
    printf '%s' "${target,,}"
}

_quorvane_cli() {
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]} option= prefix= joined=yes i
    local prev=${COMP_WORDS[COMP_CWORD - 1]-}
    # A value given as --name=VALUE: bash splits it at the "=" (the usual COMP_WORDBREAKS), or
    # leaves it in one word, which the replies must then repeat.
    if [[ $cur == = ]]; then
        option=$prev
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD >= 3)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        prefix=$option=
        cur=${cur#*=}
    else
        option=$prev
        joined=no
    fi

    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W 'convert extract --help --version' -- "$cur")
        return
    fi
    local command=${COMP_WORDS[1]}
    [[ $command == convert || $command == extract ]] || return

    local after_double_dash=no
    for ((i = 2; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && after_double_dash=yes
    done

    if [[ $after_double_dash == no ]]; then
        case $option in
            --to)
                [[ $command == convert ]] &&
                    mapfile -t COMPREPLY < <(compgen -P "$prefix" -W 'pdf docx xlsx' -- "$cur")
                return
                ;;
            --out)
                [[ $command == convert ]] &&
                    mapfile -t COMPREPLY < <(compgen -P "$prefix" -d -- "$cur")
                compopt -o filenames 2>/dev/null
                return
                ;;
            --files-from | --report)
                [[ $command == convert ]] &&
                    mapfile -t COMPREPLY < <(compgen -P "$prefix" -f -- "$cur")
                compopt -o filenames 2>/dev/null
                return
                ;;
            --jobs | --shard | --max-memory | --page-timeout)
                return
                ;;
            --ocr)
                # Only --ocr=LANG takes a value: the languages whose data is installed, for the
                # name after the last "+".
                if [[ $joined == yes && $command == convert ]]; then
                    local folder=${TESSDATA_PREFIX:-/usr/share/tesseract-ocr/5/tessdata} names=
                    local head=${cur%"${cur##*+}"}
                    for i in "$folder"/*.traineddata; do
                        [[ -e $i ]] && names+=" $(basename "$i" .traineddata)"
                    done
                    mapfile -t COMPREPLY < <(compgen -P "$prefix$head" -W "$names" -- "${cur##*+}")
                    return
                fi
                ;;
        esac
        if [[ $cur == -* ]]; then
            local options=$_quorvane_cli_convert_options
            [[ $command == extract ]] && options=$_quorvane_cli_extract_options
            mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
            return
        fi
    fi

    local extensions
    case $command:$(_quorvane_cli_target) in
        extract:* | convert:docx | convert:xlsx) extensions='pdf' ;;
        convert:pdf) extensions='jpg jpeg png webp tif tiff bmp doc docx xls xlsx xlsm' ;;
        *) extensions='jpg jpeg png webp tif tiff bmp doc docx xls xlsx xlsm pdf' ;;
    esac
    _quorvane_cli_inputs "$cur" "$extensions" "$after_double_dash"
    compopt -o filenames 2>/dev/null
}

complete -F _quorvane_cli quorvane-cli
