# bash completion for zantor, zantor-convert, zantor-render and zantor-list: their options, the values
# of options that take a word, and the files each reads.

# Folders, and files whose extension (in any case) is one of the words in $2.
_zantor_files() {
    local cur=$1 re="\\.(${2// /|})\$" f IFS=$'\n'
    compopt -o filenames 2>/dev/null
    for f in $(compgen -f -- "$cur"); do
        if [[ -d $f || ${f,,} =~ $re ]]; then COMPREPLY+=("$f"); fi
    done
}

_zantor_sound_files() { _zantor_files "$1" "wav wave w64 rf64 aif aiff aifc flac ogg oga mp3"; }

_zantor_convert() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
        --channel) COMPREPLY=($(compgen -W "auto left right mix" -- "$cur")); return ;;
        --lang) COMPREPLY=($(compgen -W "hu en" -- "$cur")); return ;;
        -o | --output-dir)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --most-possible-lo-hi-len | --noise-max-len | --noise-max-diff | --min-lo-hi | \
            --max-lo-hi | --max-prg-size) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--most-possible-lo-hi-len --noise-max-len --noise-max-diff
            --min-lo-hi --max-lo-hi --max-prg-size --output-dir -o --channel --merge --strict
            --report --labels --log-utf8 --keep-damaged --all-headers --lang --progress --quiet -q --help -h
            --version -V" -- "$cur"))
        return
    fi
    _zantor_sound_files "$cur"
}

_zantor_render() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
        -o | --output) _zantor_files "$cur" "wav flac aiff aif"; return ;;
        --bits) COMPREPLY=($(compgen -W "8 16" -- "$cur")); return ;;
        --polarity) COMPREPLY=($(compgen -W "positive negative" -- "$cur")); return ;;
        --rate) COMPREPLY=($(compgen -W "44100 48000 22050" -- "$cur")); return ;;
        --lang) COMPREPLY=($(compgen -W "hu en" -- "$cur")); return ;;
        --pulse-us | --gap | --level) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--output -o --force --rate --bits --pulse-us --gap --level --polarity
            --lang --quiet --help --version" -- "$cur"))
        return
    fi
    _zantor_files "$cur" "htp"
}

_zantor_list() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
        --format) COMPREPLY=($(compgen -W "text bas json" -- "$cur")); return ;;
        --machine) COMPREPLY=($(compgen -W "auto 2 3" -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--format --machine --help --version" -- "$cur"))
        return
    fi
    _zantor_files "$cur" "htp"
}

_zantor_window() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--help -h --help-all --version" -- "$cur"))
        return
    fi
    _zantor_files "$cur" "wav wave w64 rf64 aif aiff aifc flac ogg oga mp3 htp"
}

complete -F _zantor_convert zantor-convert
complete -F _zantor_render zantor-render
complete -F _zantor_list zantor-list
complete -F _zantor_window zantor
