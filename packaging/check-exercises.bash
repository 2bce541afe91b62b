# shellcheck shell=bash
# Bash completion for check-exercises, the checker of the course's exercises.
#
# The build writes the installed file from packaging/check-exercises.bash: the options are
# those that the built checker's --help and merge --help name, and the programs are the
# collection's own, which are all that --programs takes; so neither can drift from the checker
# it is installed with, and nothing is looked up at each Tab.

_check_exercises_options="@OPTIONS@"
_check_exercises_merge_options="@MERGE_OPTIONS@"
_check_exercises_programs="@PROGRAMS@"

# COMPREPLY: the lines that compgen prints, given these arguments.
_check_exercises_reply()
{
    mapfile -t COMPREPLY < <(compgen "$@")
}

# Names of files or folders, quoted as names and with a slash after a folder.
_check_exercises_paths()
{
    compopt -o filenames 2> /dev/null
    _check_exercises_reply "$@"
}

# --programs takes a list, NAME[,NAME...]: the name after the last comma is completed, what
# stands before it is kept, and no name is offered twice.
_check_exercises_program_list()
{
    local typed=$1 before="" name
    if [[ $typed == *,* ]]; then
        before=${typed%,*},
        typed=${typed##*,}
    fi
    COMPREPLY=()
    for name in $_check_exercises_programs; do
        if [[ $name == "$typed"* && ,$before != *",$name,"* ]]; then
            COMPREPLY+=("$before$name")
        fi
    done
    # A comma and another name may follow the one completed.
    compopt -o nospace 2> /dev/null
}

_check_exercises()
{
    local word=${COMP_WORDS[COMP_CWORD]} before="" merge=""
    if ((COMP_CWORD > 0)); then
        before=${COMP_WORDS[COMP_CWORD - 1]}
    fi
    # bash splits --option=value at the "=": the word is then the option's value.
    if [[ $word == "=" ]]; then
        word=""
    elif [[ $before == "=" ]] && ((COMP_CWORD > 1)); then
        before=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    if ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[1]} == merge ]]; then
        merge=yes
    fi

    case $before in
        --json | --junit | --csv | --html | --autograder-json | --assignment)
            _check_exercises_paths -f -- "$word"
            return
            ;;
        --feedback | --cases | --cache | --fill)
            _check_exercises_paths -d -- "$word"
            return
            ;;
        --color)
            _check_exercises_reply -W "auto always never" -- "$word"
            return
            ;;
        --open)
            _check_exercises_reply -W "run skip" -- "$word"
            return
            ;;
        --late)
            _check_exercises_reply -W "use ignore separate" -- "$word"
            return
            ;;
        --flat)
            # A pattern of the teacher's own, or the site's names that are read without one.
            _check_exercises_reply -W "default" -- "$word"
            return
            ;;
        --compiler)
            # A compiler by name, found on PATH, or by its path.
            if [[ $word == */* ]]; then
                _check_exercises_paths -f -- "$word"
            else
                _check_exercises_reply -c -- "$word"
            fi
            return
            ;;
        --programs)
            _check_exercises_program_list "$word"
            return
            ;;
        -j | --jobs | --shard | --ignore)
            COMPREPLY=()
            return
            ;;
    esac

    if [[ $word == -* && -n $merge ]]; then
        _check_exercises_reply -W "$_check_exercises_merge_options" -- "$word"
    elif [[ $word == -* ]]; then
        _check_exercises_reply -W "$_check_exercises_options" -- "$word"
    elif [[ -n $merge ]]; then
        # The JSON files that check-exercises --shard wrote, and the folders that may hold them.
        compopt -o filenames 2> /dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$word"; compgen -f -X '!*.json' -- "$word")
    else
        # The folder to grade, a submission or a class; first, the merge command too.
        _check_exercises_paths -d -- "$word"
        if ((COMP_CWORD == 1)) && [[ merge == "$word"* ]]; then
            COMPREPLY+=(merge)
        fi
    fi
}

complete -F _check_exercises check-exercises
