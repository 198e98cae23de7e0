# bash completion for korvane-cli                                  -*- shell-script -*-

_korvane_cli()
{
    local cur prev words cword
    _init_completion -s || return

    local command=""
    local i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            send | receive)
                command=${words[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'send receive --help --version' -- "$cur"))
        return
    fi

    case $prev in
        --settings | --payload-file)
            _filedir
            return
            ;;
        --interface)
            _available_interfaces
            return
            ;;
        --address | --bind | --port | --hex | --count | --seconds | --interval | \
            --per-tick | --ttl | --multicast-ttl | --sequence | --timestamp | --seed)
            return
            ;;
    esac

    local options
    if [[ $command == send ]]; then
        options='--settings --address --port --bind --hex --payload-file --fragments --count
            --seconds --interval --per-tick --ttl --multicast-ttl --no-loop --interface
            --sequence --timestamp --seed --json --quiet --help'
    else
        options='--port --address --interface --count --seconds --sequence --timestamp
            --json --quiet --help'
    fi
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
} &&
    complete -F _korvane_cli korvane-cli

# ex: filetype=sh
