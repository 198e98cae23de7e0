# bash completion for korvane                                      -*- shell-script -*-

_korvane()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
        --settings)
            _filedir json
            return
            ;;
        -platform | --platform)
            COMPREPLY=($(compgen -W 'xcb wayland offscreen' -- "$cur"))
            return
            ;;
        -style | --style | -display | --display | -stylesheet | --stylesheet)
            return
            ;;
    esac

    COMPREPLY=($(compgen -W '--help --version --settings -platform -style -display' -- "$cur"))
} &&
    complete -F _korvane korvane

# ex: filetype=sh
